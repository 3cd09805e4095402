// The bytes that libsndfile reads and writes through its virtual I/O: a file
// (libsndfile refuses paths of 1024 bytes or more when it opens a file itself,
// while the standard library takes any path the system does), or a host's
// forward-only output stream.
#ifndef QUELMAR_PLUGINS_SNDFILE_FILESTREAM_H
#define QUELMAR_PLUGINS_SNDFILE_FILESTREAM_H

#include <sndfile.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "quelmar/Extensions.h"
#include "quelmar/Ptr.h"

namespace quelmar::sndfile {

class FileStream {
public:
    // Creates (or empties) the file at `path` for reading and writing.
    bool Create(const std::string& path) {
        return file_.open(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary) != nullptr;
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
    bool Failed() const { return failed_; }
    // Opens the file through libsndfile (SFM_READ or SFM_WRITE); null when
    // libsndfile refuses. OpenSndfile calls it under the lock of opening.
    SNDFILE* Open(int mode, SF_INFO* info) { return sf_open_virtual(&kCalls, mode, info, this); }

private:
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
    static sf_count_t Seek(sf_count_t offset, int whence, void* data) {
        FileStream& s = Of(data);
        if (s.output_) {
            const sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_END ? s.sent_ + offset
                                                                                   : s.position_ + offset;
            if (to < 0 || to > s.sent_) return -1;
            return s.position_ = to;
        }
        const auto dir = whence == SEEK_SET ? std::ios::beg : whence == SEEK_END ? std::ios::end : std::ios::cur;
        return static_cast<sf_count_t>(s.file_.pubseekoff(offset, dir));
    }
    static sf_count_t Read(void* to, sf_count_t count, void* data) {
        FileStream& s = Of(data);
        if (s.output_) return 0;
        return static_cast<sf_count_t>(s.file_.sgetn(static_cast<char*>(to), count));
    }
    static sf_count_t Write(const void* from, sf_count_t count, void* data) {
        FileStream& s = Of(data);
        if (!s.output_) return static_cast<sf_count_t>(s.file_.sputn(static_cast<const char*>(from), count));
        // Only bytes at the end of what was sent can leave.
        const char* bytes = static_cast<const char*>(from);
        sf_count_t skip = s.sent_ - s.position_;
        if (skip >= count) {
            s.position_ += count;
            return count;
        }
        for (sf_count_t at = skip; at < count;) {
            const int32_t piece = static_cast<int32_t>(std::min<sf_count_t>(count - at, 1 << 30));
            if (s.failed_ || !s.output_->WriteBytes(bytes + at, piece)) {
                s.failed_ = true;
                return at;
            }
            at += piece;
        }
        s.sent_ += count - skip;
        s.position_ = s.sent_;
        return count;
    }
    static sf_count_t Tell(void* data) {
        FileStream& s = Of(data);
        if (s.output_) return s.position_;
        return static_cast<sf_count_t>(s.file_.pubseekoff(0, std::ios::cur));
    }

    static inline SF_VIRTUAL_IO kCalls = {Length, Seek, Read, Write, Tell};
    std::filebuf file_;
    Ptr<IByteOutput> output_;
    sf_count_t sent_ = 0;      // bytes the host's stream took
    sf_count_t position_ = 0;  // where libsndfile writes next
    bool failed_ = false;
};

}  // namespace quelmar::sndfile

#endif
