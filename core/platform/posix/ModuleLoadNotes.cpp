// SPDX-License-Identifier: MIT
// POSIX notes of modules being loaded: ".<registry file>.loading-XXXXXX" beside
// the registry file, one per process, locked (flock) for as long as the process
// holds it. A note (ModuleLoadNote.h) holds the module file's device, inode,
// size and modification time as its identity. The file is only ever overwritten in place (a note padded to the length of the one
// before, a "-" over the "L" when the load returns): no truncation, which would
// cost far more than the write.
//
// The file is mapped shared, so that a note costs a copy into memory and no
// system call: what is stored in the mapping is the file's own page, which the
// system writes out also after the process has died. A note is written with its
// "L" last, so that one cut short never reads as a note.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/platform/ModuleLoadNote.h"
#include "core/platform/Modules.h"
#include "core/platform/Registry.h"
#include "core/platform/SystemErrorText.h"
#include "core/platform/posix/FileIdentity.h"
#include "core/platform/posix/SettingsFolder.h"

namespace quelmar::platform {

namespace {

// The identity of a module file, as a note's beginning; empty when it cannot be read.
std::string Identity(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? FileIdentity(st) : std::string();
}

// The mapped part of the file: room for a note of any path the loader takes.
constexpr size_t kMappedSize = 8192;

// The note file's beginning for the stop handler: the mapping, or the descriptor.
char* volatile g_noteView = nullptr;
volatile int g_noteFd = -1;

// SIGINT, SIGTERM and SIGHUP end the process while modules load only where the
// host left them at their default action. One sent from outside (the user's
// Ctrl-C, a kill) takes the note away first: what ended the process was not the
// module. One that the process raised itself (the module's own raise) leaves it.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_hostStop[3];
bool g_stopHandled[3] = {};

void OnStopSignal(int sig, siginfo_t* info, void*) {
    const bool raisedHere = info && info->si_code == SI_TKILL && info->si_pid == getpid();
    if (!raisedHere) {
        if (char* view = g_noteView) view[0] = '-';
        else if (g_noteFd >= 0) (void)!pwrite(g_noteFd, "-", 1, 0);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void HandleStopSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = OnStopSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < 3; ++i) {
        g_stopHandled[i] = sigaction(kStopSignals[i], nullptr, &g_hostStop[i]) == 0 &&
                           !(g_hostStop[i].sa_flags & SA_SIGINFO) && g_hostStop[i].sa_handler == SIG_DFL &&
                           sigaction(kStopSignals[i], &action, nullptr) == 0;
    }
}

void RestoreStopSignals() {
    for (size_t i = 0; i < 3; ++i) {
        if (!g_stopHandled[i]) continue;
        // Unless the host put in a handler of its own meanwhile.
        struct sigaction current;
        if (sigaction(kStopSignals[i], nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
            current.sa_sigaction == OnStopSignal)
            sigaction(kStopSignals[i], &g_hostStop[i], nullptr);
        g_stopHandled[i] = false;
    }
}

// The notes' file names: "<folder>/.<registry file name>.loading-".
std::string NotePrefix() {
    const std::string settings = RegistryStoreLocation();
    if (settings.empty()) return std::string();
    return FolderOf(settings) + "/." + settings.substr(settings.rfind('/') + 1) + ".loading-";
}

// Runs use(path, fd) for each note file of the user's that no live process holds,
// with the file open and locked.
template <class Use>
void EachDeadNote(const std::string& notePrefix, Use use) {
    const std::string folder = FolderOf(notePrefix);
    const std::string prefix = notePrefix.substr(folder.size() + 1);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = folder + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        // Notes of a live process stay locked; only the user's own count.
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0) use(path, fd);
        close(fd);
    }
    closedir(dir);
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

}  // namespace

ModuleLoadNotes::ModuleLoadNotes() {
    file_ = NotePrefix();
    if (file_.empty()) return;
    EachDeadNote(file_, [this](const std::string& path, int fd) {
        std::string identity, module;
        int stops = 0;
        if (!ParseLoadNote(ReadAll(fd), &identity, &module, &stops) || Identity(module) != identity) {
            unlink(path.c_str());  // no note, or its module has changed since
        } else if (stops >= kStopsBeforeSkipping) {
            stopped_.insert(module);  // kept: it marks the module for the runs to come
        } else {
            // Carried by this process's own note, should the module stop it too.
            int& earlier = earlier_[module];
            if (stops > earlier) earlier = stops;
            unlink(path.c_str());
        }
    });
}

bool ModuleLoadNotes::Forget(std::string* problem) {
    const std::string prefix = NotePrefix();
    bool ok = true;
    if (!prefix.empty()) {
        EachDeadNote(prefix, [&](const std::string& path, int) {
            if (unlink(path.c_str()) == 0 || errno == ENOENT) return;
            ok = false;
            std::string text;
            SystemErrorText(static_cast<uint32_t>(errno), &text);
            if (problem) *problem = "the note " + path + " cannot be removed: " + text;
        });
    }
    return ok;
}

ModuleLoadNotes::~ModuleLoadNotes() {
    if (fd_ < 0) return;
    RestoreStopSignals();
    g_noteView = nullptr;
    g_noteFd = -1;
    if (view_) munmap(view_, kMappedSize);
    unlink(file_.c_str());
    close(static_cast<int>(fd_));
}

void ModuleLoadNotes::Begin(const std::string& path, const std::string& identity) {
    if (file_.empty()) return;
    if (fd_ < 0) {
        if (!problem_.empty()) return;
        auto cannot = [this](const std::string& what) {
            std::string text;
            SystemErrorText(static_cast<uint32_t>(errno), &text);
            problem_ = "the notes of modules being loaded cannot be kept (" + what + ": " + text +
                       "): a module that stops the process is loaded again by the next one";
        };
        if (!MakeFolders(FolderOf(file_))) return cannot("no folder " + FolderOf(file_));
        std::string name = file_ + "XXXXXX";
        const int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return cannot("no file in " + FolderOf(file_));
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            unlink(name.c_str());
            close(fd);
            return;
        }
        fd_ = fd;
        file_ = name;
        // Without a mapping every note is written with pwrite.
        if (ftruncate(fd, static_cast<off_t>(kMappedSize)) == 0) {
            void* view = mmap(nullptr, kMappedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (view != MAP_FAILED) view_ = view;
        }
        g_noteView = static_cast<char*>(view_);
        g_noteFd = fd_;
        HandleStopSignals();
    }
    const auto earlier = earlier_.find(path);
    const int stops = earlier == earlier_.end() ? 1 : earlier->second + 1;
    const std::string note = LoadNoteText(identity.empty() ? Identity(path) : identity, path, written_, stops);
    if (view_ && note.size() <= kMappedSize) {
        char* text = static_cast<char*>(view_);
        text[0] = '-';
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::memcpy(text + 1, note.data() + 1, note.size() - 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        text[0] = note[0];
        written_ = note.size();
    } else {
        if (view_) static_cast<char*>(view_)[0] = '-';
        const int fd = static_cast<int>(fd_);
        if (pwrite(fd, note.data(), note.size(), 0) == static_cast<ssize_t>(note.size())) written_ = note.size();
    }
}

void ModuleLoadNotes::End() {
    if (view_) static_cast<char*>(view_)[0] = '-';
    else if (fd_ >= 0) (void)pwrite(static_cast<int>(fd_), "-", 1, 0);
}

}  // namespace quelmar::platform
