// SPDX-License-Identifier: MIT
// Win32 notes of the modules a process calls into. The settings live in the
// registry, so the notes go to the user's local application data folder:
// "loading-*.note" files in %LOCALAPPDATA%\Quelmar, one per process, held open
// without sharing for as long as the process lives (the system closes it when the
// process ends, however it ends). A module's note (ModuleLoadNote.h) holds the
// module file's volume serial number, file index, size and last write time as its
// identity. The file is mapped, so that notes and marks are stores into memory;
// the system writes the pages out also after the process has ended.
#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "core/platform/Environment.h"
#include "core/platform/Files.h"
#include "core/platform/ModuleLoadNote.h"
#include "core/platform/Modules.h"
#include "core/platform/NotedCall.h"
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

bool WriteAt(HANDLE file, size_t offset, const char* bytes, DWORD size) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    DWORD written = 0;
    return WriteFile(file, bytes, size, &written, &at) && written == size;
}

// A fault that no guard caught (on a thread of a module's own) goes into the
// notes before the process ends, when it lies in a module's code; then to the
// host's filter, or the system's.
LPTOP_LEVEL_EXCEPTION_FILTER g_hostFilter = nullptr;
bool g_filtering = false;

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pointers) {
    if (pointers && pointers->ExceptionRecord) {
        char how[kEndedHowSize];
        std::snprintf(how, sizeof how, "exception 0x%08lX outside any guarded call",
                      static_cast<unsigned long>(pointers->ExceptionRecord->ExceptionCode));
        TellFaultEndedProcess(reinterpret_cast<uintptr_t>(pointers->ExceptionRecord->ExceptionAddress), how);
    }
    return g_hostFilter ? g_hostFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

// exit() inside a call into a module is that module ending the process (the
// system runs this when the process ends by ExitProcess, on the thread that
// ended it); an end anywhere else (the host's own, or Ctrl-C's handler thread)
// is no call's fault.
void OnExit() {
    if (!TellCallEndedProcess("it ended the process (exit)")) ClearCallMarks();
}

}  // namespace

ModuleLoadNotes::ModuleLoadNotes(const std::string& scannedFolder) {
    const std::string scanned = FolderOf(JoinPath(scannedFolder, "m"));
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
        std::vector<size_t> taken;  // the marks of the stops this process carries on
        const bool kept = TakeNotedStops(ReadNotedStops(ReadAll(file)), scanned, Identity, &stopped_, &earlier_, &taken);
        CloseHandle(file);
        if (!kept) {
            DeleteFileA(path.c_str());  // or no note, or its modules have changed since
            continue;
        }
        // A file that stays keeps only what skips modules.
        const HANDLE writable =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (writable == INVALID_HANDLE_VALUE) continue;
        for (const size_t mark : taken) WriteAt(writable, mark, "-", 1);
        CloseHandle(writable);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

ModuleLoadNotes::~ModuleLoadNotes() {
    if (fd_ < 0) return;
    if (g_filtering) {
        // Unless the host put in a filter of its own meanwhile.
        const LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(g_hostFilter);
        if (current != OnUnhandledException) SetUnhandledExceptionFilter(current);
        g_filtering = false;
    }
    // A thread inside a call as the notes close (the process ends inside it):
    // the file stays, open and mapped, for the next process to read.
    if (AnyCallMarked()) return;
    SetNotesView(nullptr);
    UnmapViewOfFile(view_);
    CloseHandle(static_cast<HANDLE>(mapping_));
    CloseHandle(reinterpret_cast<HANDLE>(fd_));
    DeleteFileA(file_.c_str());
}

std::uint64_t ModuleLoadNotes::Add(const std::string& path, const std::string& identity) {
    if (file_.empty()) return 0;
    if (fd_ < 0) {
        CreateDirectoryA(file_.c_str(), nullptr);
        char name[96];
        std::snprintf(name, sizeof name, "\\loading-%lu-%lu.note", static_cast<unsigned long>(GetCurrentProcessId()),
                      static_cast<unsigned long>(GetTickCount()));
        const std::string note = file_ + name;
        auto cannot = [this](const std::string& what) {
            std::string text;
            SystemErrorText(GetLastError(), &text);
            problem_ = "the notes of modules being loaded cannot be kept (" + what + ": " + text +
                       "): a module that stops the process is loaded again by the next one";
            file_.clear();  // no notes for this process
            return 0;
        };
        const HANDLE file = CreateFileA(note.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return cannot("no file in " + file_);
        const HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, kNotesFileSize, nullptr);
        void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kNotesFileSize) : nullptr;
        if (!view) {
            const DWORD error = GetLastError();
            if (mapping) CloseHandle(mapping);
            CloseHandle(file);
            DeleteFileA(note.c_str());
            SetLastError(error);
            return cannot("no mapping of " + note);
        }
        // Handles are multiples of 4 and far below INT_MAX on 32- and 64-bit Windows.
        fd_ = reinterpret_cast<intptr_t>(file);
        mapping_ = mapping;
        view_ = view;
        file_ = note;
        SetNotesView(static_cast<char*>(view));
        static bool exitHandler = false;
        if (!exitHandler) exitHandler = std::atexit(OnExit) == 0;
        if (!g_filtering) {
            g_hostFilter = SetUnhandledExceptionFilter(OnUnhandledException);
            g_filtering = true;
        }
    }
    const auto earlier = earlier_.find(path);
    const int stops = earlier == earlier_.end() ? 1 : earlier->second + 1;
    return AddModuleNote(LoadNoteText(identity.empty() ? Identity(path) : identity, path, stops));
}

void ModuleLoadNotes::Loaded(std::uint64_t note, ModuleHandle module, const std::string&) {
    // A module's handle is its image's base; the image's size is in its headers.
    if (!note || !module) return;
    const auto* base = static_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(base);
    AddModuleCode(note, begin, begin + nt->OptionalHeader.SizeOfImage);
}

void ModuleLoadNotes::FindCode() {}

StopSignalsToHost::StopSignalsToHost() {}
StopSignalsToHost::~StopSignalsToHost() {}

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
