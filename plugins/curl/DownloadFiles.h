// Where downloads are kept while they are needed, and how they go away. Each
// process keeps its downloads in a private folder of its own, which holds a lock
// file for as long as the process uses it; a folder whose lock nobody holds
// belongs to a process that has died (kill -9 included) and is removed by the
// next process that makes its own. While a transfer runs, SIGTERM and SIGHUP
// remove its partial file before the process takes their default action.
#ifndef QUELMAR_PLUGINS_CURL_DOWNLOADFILES_H
#define QUELMAR_PLUGINS_CURL_DOWNLOADFILES_H

#include <string>

namespace quelmar::curl {

// The prefix of private folders' names, in the system's temporary folder.
constexpr char kPrivateFolderPrefix[] = "quelmar-downloads-";

// Makes a private folder (mode 0700, unpredictable name) in `base` and holds its
// lock; first removes the folders of dead processes there. False with the
// reason in *problem.
bool MakePrivateFolder(const std::string& base, std::string* folder, int* lockFd, std::string* problem);
// Removes the folder with everything in it, then lets its lock go.
void RemovePrivateFolder(const std::string& folder, int lockFd);
// Removes every private folder in `base` of this user whose lock nobody holds.
void RemoveLeftoverFolders(const std::string& base);

// Marks a file (and the folder made for it) as a transfer in progress, for as
// long as the object lives: a SIGTERM or SIGHUP whose action is the default one
// removes both before the process ends. The host's own handlers are called as
// they were, and an ignored signal stays ignored.
class TransferInProgress {
public:
    TransferInProgress(const std::string& file, const std::string& folder);
    ~TransferInProgress();
    TransferInProgress(const TransferInProgress&) = delete;
    TransferInProgress& operator=(const TransferInProgress&) = delete;

private:
    int slot_ = -1;
};

}  // namespace quelmar::curl

#endif
