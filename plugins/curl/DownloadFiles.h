// SPDX-License-Identifier: MIT
// Where downloads are kept while they are needed, and how they go away. Each
// process keeps its downloads in a private folder of its own in the user's
// temporary folder, which holds a lock file for as long as the process uses it;
// a folder whose lock nobody holds belongs to a process that has died (kill -9
// included) and is removed by the next process that makes its own. A stop
// signal (POSIX) or the end of the process (Windows) removes a transfer's
// partial file first (TransferInProgress). Only the user can enter the folders
// (mode 0700; on Windows an access list that grants the user alone).
#ifndef QUELMAR_PLUGINS_CURL_DOWNLOADFILES_H
#define QUELMAR_PLUGINS_CURL_DOWNLOADFILES_H

#include <cstdint>
#include <string>

namespace quelmar::curl {

// The prefix of private folders' names, in the system's temporary folder.
constexpr char kPrivateFolderPrefix[] = "quelmar-downloads-";

// The user's temporary folder, without a trailing separator.
std::string TemporaryFolder();

// Makes a private folder (unpredictable name) in `base` and holds its lock in
// *lock; first removes the folders of dead processes there. False with the
// reason in *problem.
bool MakePrivateFolder(const std::string& base, std::string* folder, intptr_t* lock, std::string* problem);
// Removes the folder with everything in it, then lets its lock go.
void RemovePrivateFolder(const std::string& folder, intptr_t lock);
// Removes every private folder in `base` of this user whose lock nobody holds.
void RemoveLeftoverFolders(const std::string& base);

// Makes a folder for one download inside `parent`, with an unpredictable name,
// that only the user can enter. False with the reason in *problem.
bool MakeDownloadFolder(const std::string& parent, std::string* folder, std::string* problem);

// `folder` and `name` joined with the platform's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// `name` made usable as a file name of this platform (FileNameForUrl has already
// removed separators and control characters).
std::string LocalFileName(const std::string& name);

// Remove a file or an empty folder, quietly.
void RemoveFile(const std::string& path);
void RemoveFolder(const std::string& path);

// Marks a file (and the folder made for it) as a transfer in progress, for as
// long as the object lives, from before the file exists. On POSIX systems a
// SIGINT, SIGTERM or SIGHUP whose action is the default one removes both before
// the process ends; the host's own handlers are called as they were, and an
// ignored signal stays ignored. On Windows both go when the process ends while
// the transfer runs (a Ctrl-C that the host leaves to the system or that makes
// it exit, a closed console, ExitProcess); a process killed outright leaves them
// to the next process.
class TransferInProgress {
public:
    TransferInProgress(const std::string& file, const std::string& folder);
    ~TransferInProgress();
    // The file is open with this handle (Windows closes it before removing the
    // file at the process's end).
    void Opened(intptr_t handle);
    TransferInProgress(const TransferInProgress&) = delete;
    TransferInProgress& operator=(const TransferInProgress&) = delete;

private:
    int slot_ = -1;
};

}  // namespace quelmar::curl

#endif
