// SPDX-License-Identifier: MIT
// Download folders on Windows: access lists that grant the current user alone,
// paths with backslashes only, and a lock file held open without sharing
// (platform::CreateHeldFile), which nobody can delete while its process lives.
#include <windows.h>
#include <bcrypt.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <vector>

#include "DownloadFiles.h"
#include "PrivateAccess_win32.h"
#include "SystemError.h"
#include "core/platform/Files.h"
#include "quelmar/Types.h"

namespace quelmar::curl {

namespace {

constexpr char kLockName[] = ".lock";

std::string LastErrorText() { return plugins::SystemErrorText(plugins::LastSystemError()); }

// The names that Windows keeps for devices, whatever follows the first dot:
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, and COM and LPT with a digit, 0 and the
// superscripts 1, 2 and 3 included (in the ANSI code page or in UTF-8).
bool IsReservedName(const std::string& name) {
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (base == device) return true;
    if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
    const std::string number = base.substr(3);
    if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
    for (const char* superscript : {"\xB9", "\xB2", "\xB3", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"})
        if (number == superscript) return true;
    return false;
}

// A new folder `prefix` + random letters in `parent`, private to the user.
bool MakeFolder(const std::string& parent, const std::string& prefix, std::string* folder, std::string* problem) {
    PrivateAccess access;
    if (!access.Attributes()) {
        *problem = "cannot make an access list for the current user: " + LastErrorText();
        return false;
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[8];
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            *problem = "no random numbers from the system";
            return false;
        }
        std::string path = JoinPath(parent, prefix);
        for (unsigned char r : random) path += kLetters[r % (sizeof kLetters - 1)];
        if (CreateDirectoryA(path.c_str(), access.Attributes())) {
            *folder = path;
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            *problem = LastErrorText();
            return false;
        }
    }
    *problem = "no unused folder name";
    return false;
}

void RemoveTree(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// ---- Partial files of a process that ends during a transfer ----------------------
// A fixed table of the transfers in progress (wide paths: the removal converts
// nothing and allocates nothing). A process that ends while transfers run (the
// system's default handler of a Ctrl-C or of a closed console, a host's own
// ExitProcess, a return from main) first ends its other threads, then runs this
// DLL's static destructors, of which the last one here removes what the table
// holds; the transfer's thread is gone by then, so its file's handle is closed
// here first. A console control handler of our own would be called before the
// host's, which may keep the process (and the transfer) going. A process that is
// killed outright (TerminateProcess; SIGTERM or SIGKILL under Wine) runs nothing:
// the next process removes its folder (RemoveLeftoverFolders).

constexpr int kSlots = 64;

struct Slot {
    std::atomic<bool> used{false};
    std::atomic<bool> ready{false};
    std::atomic<intptr_t> handle{-1};
    wchar_t file[kMaxPath] = {};
    wchar_t folder[kMaxPath] = {};
};
Slot g_slots[kSlots];

bool Widen(const std::string& path, wchar_t (&out)[kMaxPath]) {
    const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, out, kMaxPath);
    return n > 0;
}

struct RemoveAtProcessEnd {
    ~RemoveAtProcessEnd() {
        for (Slot& slot : g_slots) {
            if (!slot.ready.load(std::memory_order_acquire)) continue;
            const intptr_t handle = slot.handle.exchange(-1);
            if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
            DeleteFileW(slot.file);
            RemoveDirectoryW(slot.folder);
        }
    }
} g_removeAtProcessEnd;

}  // namespace

std::string TemporaryFolder() {
    char buffer[MAX_PATH + 1] = {0};
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    std::string folder = length && length < sizeof buffer ? std::string(buffer, length) : std::string("C:\\Windows\\Temp");
    for (char& c : folder)
        if (c == '/') c = '\\';
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();  // "C:\" joins as "C:" + "\"
    return folder;
}

void RemoveLeftoverFolders(const std::string& base) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPath(base, std::string(kPrivateFolderPrefix) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> abandoned;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const std::string folder = JoinPath(base, found.cFileName);
        // The lock file can be removed only once its process has closed it.
        if (platform::RemoveUnheldFile(JoinPath(folder, kLockName))) abandoned.push_back(folder);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const std::string& folder : abandoned) RemoveTree(folder);
}

bool MakePrivateFolder(const std::string& base, std::string* folder, intptr_t* lock, std::string* problem) {
    RemoveLeftoverFolders(base);
    std::string made, why;
    if (!MakeFolder(base, kPrivateFolderPrefix, &made, &why)) {
        *problem = "cannot create a private folder in " + base + ": " + why;
        return false;
    }
    bool exists = false;
    std::string reason;
    const intptr_t held = platform::CreateHeldFile(JoinPath(made, kLockName), true, true, &exists, &reason);
    if (held == -1) {
        *problem = "cannot lock the private folder " + made + ": " + reason;
        RemoveTree(made);
        return false;
    }
    *folder = made;
    *lock = held;
    return true;
}

void RemovePrivateFolder(const std::string& folder, intptr_t lock) {
    platform::ReleaseHeldFile(lock);  // an open file cannot be removed
    RemoveTree(folder);
}

bool MakeDownloadFolder(const std::string& parent, std::string* folder, std::string* problem) {
    return MakeFolder(parent, "", folder, problem);
}

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

std::string LocalFileName(const std::string& name) {
    std::string result = name;
    for (char& c : result)
        if (c != '\0' && std::strchr("<>:\"|?*", c)) c = '_';
    // Windows drops trailing dots and spaces, and keeps device names for devices.
    while (!result.empty() && (result.back() == '.' || result.back() == ' ')) result.pop_back();
    if (result.empty()) return "download";
    if (IsReservedName(result)) result = "_" + result;
    return result;
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

void RemoveFolder(const std::string& path) { RemoveDirectoryA(path.c_str()); }

TransferInProgress::TransferInProgress(const std::string& file, const std::string& folder) {
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (!g_slots[i].used.compare_exchange_strong(expected, true)) continue;
        if (!Widen(file, g_slots[i].file) || !Widen(folder, g_slots[i].folder)) {
            g_slots[i].used.store(false, std::memory_order_release);
            return;
        }
        g_slots[i].handle.store(-1);
        g_slots[i].ready.store(true, std::memory_order_release);
        slot_ = i;
        return;
    }
}

void TransferInProgress::Opened(intptr_t handle) {
    if (slot_ >= 0) g_slots[slot_].handle.store(handle);
}

TransferInProgress::~TransferInProgress() {
    if (slot_ < 0) return;
    g_slots[slot_].ready.store(false, std::memory_order_release);
    g_slots[slot_].handle.store(-1);
    g_slots[slot_].used.store(false, std::memory_order_release);
}

}  // namespace quelmar::curl
