// SPDX-License-Identifier: MIT
// The download's file on POSIX systems: created exclusively with mode 0600,
// never following a link.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "DownloadFile.h"
#include "SystemError.h"

namespace quelmar::curl {

// Owns one file descriptor from Create to Close; the destructor drops Close's result, so a caller
// that needs it must call Close first.
DownloadFile::~DownloadFile() { Close(); }

bool DownloadFile::Create(const std::string& path, std::string* problem) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *problem = plugins::SystemErrorText(plugins::LastSystemError());
        return false;
    }
    handle_ = fd;
    return true;
}

bool DownloadFile::Write(const char* data, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        // write may take fewer bytes than asked: if 600 of 1000 are taken, the next pass starts at
        // data + 600 with 400 left.
        const ssize_t n = ::write(static_cast<int>(handle_), data + done, bytes - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool DownloadFile::Close() {
    if (handle_ < 0) return true;
    const bool closed = ::close(static_cast<int>(handle_)) == 0;
    // Reset even after a failed close, so the destructor cannot close a descriptor number that has
    // since been reused.
    handle_ = -1;
    return closed;
}

}  // namespace quelmar::curl
