// SPDX-License-Identifier: MIT
// Download folders on POSIX systems: mkdtemp (mode 0700), a lock file held
// (platform::CreateHeldFile), and handlers for SIGINT, SIGTERM and SIGHUP while
// transfers run.
#include "DownloadFiles.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "SystemError.h"
#include "core/platform/Files.h"
#include "quelmar/Types.h"

namespace quelmar::curl {

namespace {

constexpr char kLockName[] = ".lock";

// ---- Leftovers of dead processes -----------------------------------------------

// True when `folder` is a private folder of this user whose lock file nobody
// held, which is then gone. A folder without a lock file is left alone: it may
// be one that another process has just made.
bool Abandoned(const std::string& folder) {
    struct stat info{};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    return platform::RemoveUnheldFile(folder + "/" + kLockName);
}

// ---- Partial files on SIGINT, SIGTERM and SIGHUP ---------------------------------
// A fixed table of the transfers in progress, read by the signal handler without
// locks or allocation. The handlers are this file's while at least one transfer
// runs; the host's are put back when the last one ends.

constexpr int kSlots = 64;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

struct Slot {
    std::atomic<bool> used{false};
    std::atomic<bool> ready{false};
    char file[kMaxPath] = {};
    char folder[kMaxPath] = {};
};
Slot g_slots[kSlots];

std::mutex g_handlersMutex;
int g_transfers = 0;
struct sigaction g_hostActions[kSignalCount];

void RemovePartialFiles() {
    for (Slot& slot : g_slots) {
        if (!slot.ready.load(std::memory_order_acquire)) continue;
        ::unlink(slot.file);
        ::rmdir(slot.folder);
    }
}

void OnStopSignal(int sig, siginfo_t* info, void* context) {
    int i = 0;
    while (i < kSignalCount - 1 && kSignals[i] != sig) ++i;
    const struct sigaction& host = g_hostActions[i];
    if (host.sa_flags & SA_SIGINFO) {
        if (host.sa_sigaction) host.sa_sigaction(sig, info, context);
        return;
    }
    if (host.sa_handler == SIG_IGN) return;
    if (host.sa_handler != SIG_DFL) {
        host.sa_handler(sig);
        return;
    }
    // The process ends: its partial downloads go first.
    const int saved = errno;
    RemovePartialFiles();
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    errno = saved;
    ::raise(sig);
}

void InstallStopHandlers() {
    std::lock_guard<std::mutex> lock(g_handlersMutex);
    if (g_transfers++ != 0) return;
    struct sigaction action{};
    action.sa_sigaction = OnStopSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], nullptr, &g_hostActions[i]);
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &action, nullptr);
}

void RemoveStopHandlers() {
    std::lock_guard<std::mutex> lock(g_handlersMutex);
    if (--g_transfers != 0) return;
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_hostActions[i], nullptr);
}

}  // namespace

void RemoveLeftoverFolders(const std::string& base) {
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return;
    std::vector<std::string> abandoned;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, sizeof kPrivateFolderPrefix - 1, kPrivateFolderPrefix) != 0) continue;
        const std::string folder = base + "/" + name;
        if (Abandoned(folder)) abandoned.push_back(folder);
    }
    ::closedir(dir);
    for (const std::string& folder : abandoned) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
}

bool MakePrivateFolder(const std::string& base, std::string* folder, intptr_t* lock, std::string* problem) {
    RemoveLeftoverFolders(base);
    std::string pattern = base + "/" + kPrivateFolderPrefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the folder with mode 0700 under a random name.
    if (!::mkdtemp(buffer.data())) {
        *problem = "cannot create a private folder in " + base + ": " + plugins::SystemErrorText(plugins::LastSystemError());
        return false;
    }
    const std::string made = buffer.data();
    bool exists = false;
    std::string reason;
    const intptr_t held = platform::CreateHeldFile(made + "/" + kLockName, true, true, &exists, &reason);
    if (held == -1) {
        *problem = "cannot lock the private folder " + made + ": " + reason;
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
        return false;
    }
    *folder = made;
    *lock = held;
    return true;
}

void RemovePrivateFolder(const std::string& folder, intptr_t lock) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    platform::ReleaseHeldFile(lock);
}

std::string TemporaryFolder() {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

bool MakeDownloadFolder(const std::string& parent, std::string* folder, std::string* problem) {
    const std::string pattern = parent + "/XXXXXX";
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

TransferInProgress::TransferInProgress(const std::string& file, const std::string& folder) {
    if (file.size() >= kMaxPath || folder.size() >= kMaxPath) return;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (!g_slots[i].used.compare_exchange_strong(expected, true)) continue;
        std::memcpy(g_slots[i].file, file.c_str(), file.size() + 1);
        std::memcpy(g_slots[i].folder, folder.c_str(), folder.size() + 1);
        g_slots[i].ready.store(true, std::memory_order_release);
        slot_ = i;
        break;
    }
    InstallStopHandlers();
}

void TransferInProgress::Opened(intptr_t) {}  // an open file can be unlinked

TransferInProgress::~TransferInProgress() {
    RemoveStopHandlers();
    if (slot_ < 0) return;
    g_slots[slot_].ready.store(false, std::memory_order_release);
    g_slots[slot_].used.store(false, std::memory_order_release);
}

}  // namespace quelmar::curl
