// A file that libsndfile reads and writes through its virtual I/O: libsndfile
// refuses paths of 1024 bytes or more when it opens a file itself, while the
// standard library takes any path the system does.
#ifndef QUELMAR_PLUGINS_SNDFILE_FILESTREAM_H
#define QUELMAR_PLUGINS_SNDFILE_FILESTREAM_H

#include <sndfile.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

namespace quelmar::sndfile {

class FileStream {
public:
    // Creates (or empties) the file at `path` for reading and writing.
    bool Create(const std::string& path) {
        return file_.open(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary) != nullptr;
    }
    // Opens the file through libsndfile (SFM_READ or SFM_WRITE); null when
    // libsndfile refuses. OpenSndfile calls it under the lock of opening.
    SNDFILE* Open(int mode, SF_INFO* info) { return sf_open_virtual(&kCalls, mode, info, this); }
    // Writes out what is buffered and closes the file; false when that fails.
    bool Close() {
        if (!file_.is_open()) return error_ == 0;
        errno = 0;
        if (!file_.close()) Note();
        return error_ == 0;
    }

    // Why a write, seek or the closing failed, in the system's words ("no space
    // left on the device"); empty while nothing failed. libsndfile's own text
    // for such a failure says nothing of the cause.
    std::string Problem() const {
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
        std::filebuf& f = Of(data).file_;
        const auto here = f.pubseekoff(0, std::ios::cur);
        const auto end = f.pubseekoff(0, std::ios::end);
        f.pubseekpos(here);
        return static_cast<sf_count_t>(end);
    }
    // Seeking writes out what is buffered, so a write may fail here.
    static sf_count_t Seek(sf_count_t offset, int whence, void* data) {
        const auto dir = whence == SEEK_SET ? std::ios::beg : whence == SEEK_END ? std::ios::end : std::ios::cur;
        errno = 0;
        const auto at = static_cast<sf_count_t>(Of(data).file_.pubseekoff(offset, dir));
        if (at < 0) Of(data).Note();
        return at;
    }
    static sf_count_t Read(void* to, sf_count_t count, void* data) {
        return static_cast<sf_count_t>(Of(data).file_.sgetn(static_cast<char*>(to), count));
    }
    static sf_count_t Write(const void* from, sf_count_t count, void* data) {
        errno = 0;
        const auto written = static_cast<sf_count_t>(Of(data).file_.sputn(static_cast<const char*>(from), count));
        if (written < count) Of(data).Note();
        return written;
    }
    static sf_count_t Tell(void* data) { return static_cast<sf_count_t>(Of(data).file_.pubseekoff(0, std::ios::cur)); }

    static inline SF_VIRTUAL_IO kCalls = {Length, Seek, Read, Write, Tell};
    std::filebuf file_;
    int error_ = 0;  // errno of the first failure
};

}  // namespace quelmar::sndfile

#endif
