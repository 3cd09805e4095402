// Download files on POSIX systems: folders made by mkdtemp (mode 0700), files
// created exclusively with mode 0600, never following a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <vector>

#include "DownloadFiles.h"
#include "SystemError.h"

namespace quelmar::curl {

std::string TemporaryFolder() {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

bool CreatePrivateFolder(const std::string& parent, const std::string& prefix, std::string* folder,
                         std::string* problem) {
    const std::string pattern = parent + "/" + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        *problem = plugins::SystemErrorText(plugins::LastSystemError());
        return false;
    }
    *folder = buffer.data();
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + "/" + name; }

std::string LocalFileName(const std::string& name) { return name; }

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

void RemoveFolder(const std::string& path) { ::rmdir(path.c_str()); }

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
    handle_ = -1;
    return closed;
}

}  // namespace quelmar::curl
