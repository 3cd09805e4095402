// SPDX-License-Identifier: MIT
// The bytes that libsndfile reads and writes through its virtual I/O: a file
// (libsndfile refuses paths of 1024 bytes or more when it opens a file itself,
// and on Windows opens it by its 8-bit name, which stops at MAX_PATH; the
// standard library takes any path the system does), or a host's forward-only
// output stream.
#ifndef QUELMAR_PLUGINS_SNDFILE_FILESTREAM_H
#define QUELMAR_PLUGINS_SNDFILE_FILESTREAM_H

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include "core/platform/Files.h"
#include "quelmar/Extensions.h"
#include "quelmar/Ptr.h"

namespace quelmar::sndfile {

class FileStream {
public:
    // Creates (or empties) the file at `path` for reading and writing.
    bool Create(const std::string& path) {
        return file_.open(platform::NativePath(path), std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary) !=
               nullptr;
    }
    // Writes to `output` instead, front to back. libsndfile goes back to finish
    // the headers it wrote first (sizes, FLAC's totals, the MP3 info frame):
    // what it writes below the bytes already sent is dropped, which leaves the
    // forms that mean "unknown" that it wrote at the start.
    void Attach(IByteOutput* output) { output_ = Ptr<IByteOutput>::Retain(output); }
    // Sends bytes of the host's stream before libsndfile's (a tag in front).
    bool Send(const std::string& bytes) {
        if (bytes.empty()) return true;
        if (!output_->WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()))) return false;
        sent_ += static_cast<sf_count_t>(bytes.size());
        position_ = sent_;
        return true;
    }
    // True when the host's stream refused bytes.
    bool Failed() const { return failed_; }
    // Opens the file through libsndfile (SFM_READ or SFM_WRITE); null when
    // libsndfile refuses. OpenSndfile calls it under the lock of opening.
    SNDFILE* Open(int mode, SF_INFO* info) { return sf_open_virtual(&kCalls, mode, info, this); }
    // Writes out what is buffered and closes the file; false when that fails.
    bool Close() {
        if (output_) return !failed_;
        if (!file_.is_open()) return error_ == 0;
        errno = 0;
        if (!file_.close()) Note();
        return error_ == 0;
    }

    // Why a write, seek or the closing failed, in the system's words ("no space
    // left on the device"); empty while nothing failed. libsndfile's own text
    // for such a failure says nothing of the cause.
    std::string Problem() const {
        if (failed_) return "the output stream took no more";
        if (error_ == 0) return std::string();
        if (error_ == ENOSPC) return "no space left on the device";
        return std::generic_category().message(error_);
    }

private:
    // Keeps the first failure's cause.
    void Note() {
        if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    }
    static FileStream& Of(void* data) { return *static_cast<FileStream*>(data); }
    static sf_count_t Length(void* data) {
        FileStream& s = Of(data);
        if (s.output_) return s.sent_;
        std::filebuf& f = s.file_;
        const auto here = f.pubseekoff(0, std::ios::cur);
        const auto end = f.pubseekoff(0, std::ios::end);
        f.pubseekpos(here);
        return static_cast<sf_count_t>(end);
    }
    // Seeking writes out what is buffered, so a write may fail here.
    static sf_count_t Seek(sf_count_t offset, int whence, void* data) {
        FileStream& s = Of(data);
        if (s.output_) {
            const sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_END ? s.sent_ + offset
                                                                                   : s.position_ + offset;
            if (to < 0 || to > s.sent_) return -1;
            return s.position_ = to;
        }
        const auto dir = whence == SEEK_SET ? std::ios::beg : whence == SEEK_END ? std::ios::end : std::ios::cur;
        errno = 0;
        const auto at = static_cast<sf_count_t>(s.file_.pubseekoff(offset, dir));
        if (at < 0) s.Note();
        return at;
    }
    static sf_count_t Read(void* to, sf_count_t count, void* data) {
        FileStream& s = Of(data);
        if (s.output_) return 0;
        return static_cast<sf_count_t>(s.file_.sgetn(static_cast<char*>(to), count));
    }
    static sf_count_t Write(const void* from, sf_count_t count, void* data) {
        FileStream& s = Of(data);
        if (s.output_) return s.Forward(static_cast<const char*>(from), count);
        errno = 0;
        const auto written = static_cast<sf_count_t>(s.file_.sputn(static_cast<const char*>(from), count));
        if (written < count) s.Note();
        return written;
    }
    static sf_count_t Tell(void* data) {
        FileStream& s = Of(data);
        if (s.output_) return s.position_;
        return static_cast<sf_count_t>(s.file_.pubseekoff(0, std::ios::cur));
    }

    // A write at position_ to the host's stream: only bytes past what was sent
    // can leave.
    sf_count_t Forward(const char* bytes, sf_count_t count) {
        const sf_count_t skip = sent_ - position_;
        if (skip >= count) {
            position_ += count;
            return count;
        }
        for (sf_count_t at = skip; at < count;) {
            const int32_t piece = static_cast<int32_t>(std::min<sf_count_t>(count - at, 1 << 30));
            if (failed_ || !output_->WriteBytes(bytes + at, piece)) {
                failed_ = true;
                return at;
            }
            at += piece;
        }
        sent_ += count - skip;
        position_ = sent_;
        return count;
    }

    static inline SF_VIRTUAL_IO kCalls = {Length, Seek, Read, Write, Tell};
    std::filebuf file_;
    int error_ = 0;  // errno of the first failure
    Ptr<IByteOutput> output_;
    sf_count_t sent_ = 0;      // bytes the host's stream took
    sf_count_t position_ = 0;  // where libsndfile writes next
    bool failed_ = false;
};

}  // namespace quelmar::sndfile

#endif
