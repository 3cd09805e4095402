// The downloader's files on the platform's terms: private folders in the user's
// temporary folder, and download files in them that only the user can read.
#ifndef QUELMAR_PLUGINS_CURL_DOWNLOADFILES_H
#define QUELMAR_PLUGINS_CURL_DOWNLOADFILES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace quelmar::curl {

// The user's temporary folder, without a trailing separator.
std::string TemporaryFolder();

// Creates a new folder inside `parent`, named `prefix` followed by unpredictable
// characters, that only the current user can enter. Sets *folder to its path,
// or *problem to why it failed.
bool CreatePrivateFolder(const std::string& parent, const std::string& prefix, std::string* folder,
                         std::string* problem);

// `folder` and `name` joined with the platform's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// `name` made usable as a file name of this platform (FileNameForUrl has already
// removed separators and control characters).
std::string LocalFileName(const std::string& name);

// Remove a file or an empty folder, quietly.
void RemoveFile(const std::string& path);
void RemoveFolder(const std::string& path);

// The file a download is written to: created new (never an existing file or a
// link), readable and writable by the current user only.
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

private:
    intptr_t handle_ = -1;  // a file descriptor or a HANDLE; -1 when closed
};

}  // namespace quelmar::curl

#endif
