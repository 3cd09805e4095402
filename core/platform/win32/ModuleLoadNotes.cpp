// SPDX-License-Identifier: MIT
// Win32 notes of modules being loaded. The settings live in the registry, so the
// notes go to the user's local application data folder: "loading-*.note" files
// in %LOCALAPPDATA%\Quelmar, one per process, held open without sharing for as
// long as the process lives (the system closes it when the process ends, however
// it ends). A note (ModuleLoadNote.h) holds the module file's volume serial
// number, file index, size and last write time as its identity; it is only ever
// overwritten in place, and "-" over its "L" when the load returns.
#include <windows.h>

#include <cinttypes>
#include <cstdio>

#include "core/platform/Environment.h"
#include "core/platform/ModuleLoadNote.h"
#include "core/platform/Modules.h"
#include "core/platform/SystemErrorText.h"

namespace quelmar::platform {

namespace {

const char kNotePattern[] = "loading-*.note";

// The identity of a module file, as a note's beginning; empty when it cannot be read.
std::string Identity(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    BY_HANDLE_FILE_INFORMATION info;
    const bool read = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!read) return std::string();
    const auto join = [](DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; };
    char text[96];
    std::snprintf(text, sizeof text, "%lu %" PRIu64 " %" PRIu64 " %" PRIu64 " ",
                  static_cast<unsigned long>(info.dwVolumeSerialNumber), join(info.nFileIndexHigh, info.nFileIndexLow),
                  join(info.nFileSizeHigh, info.nFileSizeLow),
                  join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    return text;
}

// The folder of the notes, without a trailing separator; empty when the user has
// no local application data folder.
std::string NotesFolder() {
    std::string folder;
    if (!GetEnvironment("LOCALAPPDATA", &folder) || folder.empty()) return std::string();
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder + "\\Quelmar";
}

std::string ReadAll(HANDLE file) {
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    return text;
}

bool WriteAt0(HANDLE file, const std::string& bytes) {
    OVERLAPPED at = {};
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at) && written == bytes.size();
}

}  // namespace

ModuleLoadNotes::ModuleLoadNotes() {
    const std::string folder = NotesFolder();
    if (folder.empty()) return;
    file_ = folder;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "\\" + kNotePattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const std::string path = folder + "\\" + found.cFileName;
        // The notes of a live process are open without sharing: this open fails.
        const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        std::string identity, module;
        int stops = 0;
        const bool marks = ParseLoadNote(ReadAll(file), &identity, &module, &stops) && Identity(module) == identity;
        CloseHandle(file);
        if (marks && stops >= kStopsBeforeSkipping) {
            stopped_.insert(module);  // kept: it marks the module for the runs to come
        } else {
            // Carried by this process's own note, should the module stop it too.
            if (marks && stops > earlier_[module]) earlier_[module] = stops;
            DeleteFileA(path.c_str());  // or no note, or its module has changed since
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

ModuleLoadNotes::~ModuleLoadNotes() {
    if (fd_ < 0) return;
    const HANDLE file = reinterpret_cast<HANDLE>(fd_);
    CloseHandle(file);
    DeleteFileA(file_.c_str());
}

void ModuleLoadNotes::Begin(const std::string& path, const std::string& identity) {
    if (file_.empty()) return;
    if (fd_ < 0) {
        CreateDirectoryA(file_.c_str(), nullptr);
        char name[96];
        std::snprintf(name, sizeof name, "\\loading-%lu-%lu.note", static_cast<unsigned long>(GetCurrentProcessId()),
                      static_cast<unsigned long>(GetTickCount()));
        const std::string note = file_ + name;
        const HANDLE file =
            CreateFileA(note.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::string text;
            SystemErrorText(GetLastError(), &text);
            problem_ = "the notes of modules being loaded cannot be kept (no file in " + file_ + ": " + text +
                       "): a module that stops the process is loaded again by the next one";
            file_.clear();  // no notes for this process
            return;
        }
        // Handles are multiples of 4 and far below INT_MAX on 32- and 64-bit Windows.
        fd_ = reinterpret_cast<intptr_t>(file);
        file_ = note;
    }
    const auto earlier = earlier_.find(path);
    const int stops = earlier == earlier_.end() ? 1 : earlier->second + 1;
    const std::string note = LoadNoteText(identity.empty() ? Identity(path) : identity, path, written_, stops);
    if (WriteAt0(reinterpret_cast<HANDLE>(fd_), note)) written_ = note.size();
}

void ModuleLoadNotes::End() {
    if (fd_ >= 0) (void)WriteAt0(reinterpret_cast<HANDLE>(fd_), "-");
}

bool ModuleLoadNotes::Forget(std::string* problem) {
    const std::string folder = NotesFolder();
    if (folder.empty()) return true;
    bool ok = true;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "\\" + kNotePattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const std::string path = folder + "\\" + found.cFileName;
        if (DeleteFileA(path.c_str())) continue;
        const DWORD error = GetLastError();
        // The notes of a live process are open without sharing: they stay.
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_FILE_NOT_FOUND) continue;
        ok = false;
        std::string text;
        SystemErrorText(error, &text);
        if (problem) *problem = "the note " + path + " cannot be removed: " + text;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return ok;
}

}  // namespace quelmar::platform
