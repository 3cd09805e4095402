// SPDX-License-Identifier: MIT
// The file a download is written to: created new (never an existing file or a
// link), readable and writable by the current user only.
#ifndef QUELMAR_PLUGINS_CURL_DOWNLOADFILE_H
#define QUELMAR_PLUGINS_CURL_DOWNLOADFILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace quelmar::curl {

class DownloadFile {
public:
    DownloadFile() = default;
    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    bool Create(const std::string& path, std::string* problem);
    // Writes every byte; false when that failed.
    bool Write(const char* data, size_t bytes);
    // Closes the file; false when the last data could not be written.
    bool Close();
    // The file descriptor or HANDLE while the file is open, else -1.
    intptr_t Handle() const { return handle_; }

private:
    intptr_t handle_ = -1;  // a file descriptor or a HANDLE; -1 when closed
};

}  // namespace quelmar::curl

#endif
