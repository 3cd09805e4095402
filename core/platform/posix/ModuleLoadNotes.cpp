// SPDX-License-Identifier: MIT
// POSIX notes of the modules a process calls into: ".<registry file>.loading-XXXXXX"
// beside the registry file, one per process, locked (flock) for as long as the
// process holds it. A module's note (ModuleLoadNote.h) holds the module file's
// device, inode, size and modification time as its identity.
//
// The file is mapped shared, so that a note or a call's mark costs stores into
// memory and no system call: what is stored in the mapping is the file's own
// page, which the system writes out also after the process has died.
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/platform/Files.h"
#include "core/platform/ModuleLoadNote.h"
#include "core/platform/Modules.h"
#include "core/platform/NotedCall.h"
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

// SIGINT, SIGTERM and SIGHUP end the process while modules are loaded only where
// the host left them at their default action. One sent from outside (the user's
// Ctrl-C, a kill) makes every call's mark idle first: what ended the process was
// not a module. One that the process sent itself, from inside a call, is that
// call's module ending it.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_hostStop[3];
bool g_stopHandled[3] = {};
std::mutex g_stopLock;   // for the handlers' going in and out
int g_leftToHost = 0;    // StopSignalsToHost alive
bool g_retakeStop = false;  // the handlers go in again when the last one goes

// "it raised signal 15 (Terminated)", without allocation.
void TellRaised(int sig) {
    char how[kEndedHowSize] = "it raised signal ";
    size_t at = std::strlen(how);
    if (sig >= 10) how[at++] = static_cast<char>('0' + sig / 10);
    how[at++] = static_cast<char>('0' + sig % 10);
    const char* name = sigdescr_np(sig);
    if (name && at + 3 < sizeof how) {
        how[at++] = ' ';
        how[at++] = '(';
        while (*name && at + 2 < sizeof how) how[at++] = *name++;
        how[at++] = ')';
    }
    how[at] = '\0';
    TellCallEndedProcess(how);
}

void OnStopSignal(int sig, siginfo_t* info, void*) {
    // si_code <= 0: sent by kill, raise or sigqueue.
    const bool sentHere = info && info->si_code <= 0 && info->si_pid == getpid();
    if (sentHere) TellRaised(sig);
    else ClearCallMarks();
    signal(sig, SIG_DFL);
    raise(sig);
}

// exit() inside a call into a module is that module ending the process; an
// exit anywhere else is the host's own, and no call is to blame.
void OnExit() {
    if (!TellCallEndedProcess("it called exit")) ClearCallMarks();
}

void HandleStopSignals() {
    if (g_leftToHost > 0) return;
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

ModuleLoadNotes::ModuleLoadNotes(const std::string& scannedFolder) {
    const std::string scanned = FolderOf(JoinPath(scannedFolder, "m"));
    file_ = NotePrefix();
    if (file_.empty()) return;
    EachDeadNote(file_, [this, &scanned](const std::string& path, int fd) {
        std::vector<size_t> taken;
        if (!TakeNotedStops(ReadNotedStops(ReadAll(fd)), scanned, Identity, &stopped_, &earlier_, &taken)) {
            unlink(path.c_str());
            return;
        }
        // A file that stays keeps only what skips modules.
        if (taken.empty()) return;
        const int writable = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (writable < 0) return;
        for (const size_t mark : taken) (void)!pwrite(writable, "-", 1, static_cast<off_t>(mark));
        close(writable);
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
    {
        std::lock_guard<std::mutex> lock(g_stopLock);
        RestoreStopSignals();
    }
    // A thread inside a call as the notes close (the process ends inside it):
    // the file stays, locked and mapped, for the next process to read.
    if (AnyCallMarked()) return;
    SetNotesView(nullptr);
    munmap(view_, kNotesFileSize);
    unlink(file_.c_str());
    close(static_cast<int>(fd_));
}

std::uint64_t ModuleLoadNotes::Add(const std::string& path, const std::string& identity) {
    if (file_.empty()) return 0;
    if (fd_ < 0) {
        if (!problem_.empty()) return 0;
        auto cannot = [this](const std::string& what) {
            std::string text;
            SystemErrorText(static_cast<uint32_t>(errno), &text);
            problem_ = "the notes of modules being loaded cannot be kept (" + what + ": " + text +
                       "): a module that stops the process is loaded again by the next one";
            return 0;
        };
        if (!MakeFolders(FolderOf(file_))) return cannot("no folder " + FolderOf(file_));
        std::string name = file_ + "XXXXXX";
        const int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return cannot("no file in " + FolderOf(file_));
        void* view = MAP_FAILED;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ftruncate(fd, static_cast<off_t>(kNotesFileSize)) != 0 ||
            (view = mmap(nullptr, kNotesFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) == MAP_FAILED) {
            const int error = errno;
            unlink(name.c_str());
            close(fd);
            errno = error;
            return cannot("no mapping of " + name);
        }
        // Its pages are touched one at a time, where the marks and the notes go:
        // no read-ahead, which would fill the whole file's pages at the first.
        madvise(view, kNotesFileSize, MADV_RANDOM);
        fd_ = fd;
        file_ = name;
        view_ = view;
        SetNotesView(static_cast<char*>(view));
        static std::once_flag exitHandler;
        std::call_once(exitHandler, [] { std::atexit(OnExit); });
        std::lock_guard<std::mutex> lock(g_stopLock);
        HandleStopSignals();
    }
    const auto earlier = earlier_.find(path);
    const int stops = earlier == earlier_.end() ? 1 : earlier->second + 1;
    return AddModuleNote(LoadNoteText(identity.empty() ? Identity(path) : identity, path, stops));
}

void ModuleLoadNotes::Loaded(std::uint64_t note, ModuleHandle module, const std::string&) {
    link_map* map = nullptr;
    if (note && module && dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map)
        loaded_.push_back({static_cast<std::uint64_t>(map->l_addr), note});
}

void ModuleLoadNotes::FindCode() {
    if (loaded_.empty()) return;
    std::sort(loaded_.begin(), loaded_.end());
    // One walk of the loaded objects for all the modules, found by where they
    // were loaded: their executable segments.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* context) {
            const auto& loaded = *static_cast<const std::vector<std::pair<std::uint64_t, std::uint64_t>>*>(context);
            const auto found = std::lower_bound(loaded.begin(), loaded.end(),
                                                std::make_pair(static_cast<std::uint64_t>(info->dlpi_addr), std::uint64_t(0)));
            if (found == loaded.end() || found->first != info->dlpi_addr) return 0;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
                const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                AddModuleCode(found->second, begin, begin + segment.p_memsz);
            }
            return 0;
        },
        &loaded_);
    loaded_.clear();
}

StopSignalsToHost::StopSignalsToHost() {
    std::lock_guard<std::mutex> lock(g_stopLock);
    if (g_leftToHost++ == 0) {
        bool any = false;
        for (bool handled : g_stopHandled) any = any || handled;
        if (!any) return;
        RestoreStopSignals();
        g_retakeStop = true;
    }
}

StopSignalsToHost::~StopSignalsToHost() {
    std::lock_guard<std::mutex> lock(g_stopLock);
    if (--g_leftToHost == 0 && g_retakeStop) {
        g_retakeStop = false;
        HandleStopSignals();
    }
}

}  // namespace quelmar::platform
