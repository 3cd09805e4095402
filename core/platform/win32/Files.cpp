// SPDX-License-Identifier: MIT
// Win32 files, folders and local paths: the wide file functions on paths in the
// ANSI code page, the current directory, and files held by open handles.
#include "core/platform/Files.h"

#include <windows.h>

#include <direct.h>

#include "core/platform/SystemErrorText.h"

namespace quelmar::platform {

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* start) { return text.rfind(start, 0) == 0; }

// The path as the wide functions take it: they, unlike the ANSI ones, take the
// "\\?\" form of paths of MAX_PATH characters or more, which is made here for
// such paths (absolute and with backslashes only, as that form must be).
std::wstring WidePath(const std::string& path) {
    const int count = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (count <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), count);
    wide.resize(static_cast<size_t>(count) - 1);
    if (wide.size() < MAX_PATH || StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\")) return wide;
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return wide;
    std::wstring full(needed, L'\0');
    const DWORD n = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (n == 0 || n >= needed) return wide;
    full.resize(n);
    if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
    return L"\\\\?\\" + full;
}

// A name the system gives in UTF-16, in the ANSI code page (as the ANSI
// functions give it).
std::string AnsiName(const wchar_t* name) {
    const int bytes = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string result(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, name, -1, result.data(), bytes, nullptr, nullptr);
    result.resize(static_cast<size_t>(bytes) - 1);
    return result;
}

}  // namespace

// ---- Files and the current directory -----------------------------------------

std::vector<std::string> FindFiles(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(WidePath(JoinPath(folder.empty() ? "." : folder, "*" + suffix)).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        names.push_back(AnsiName(data.cFileName));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

std::string CurrentDirectory() {
    char buffer[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(MAX_PATH, buffer);
    return (n > 0 && n < MAX_PATH) ? std::string(buffer, n) : std::string();
}

bool ChangeDirectory(const std::string& path) { return _chdir(path.c_str()) == 0; }

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    char last = folder.back();
    return (last == '\\' || last == '/') ? folder + name : folder + "\\" + name;
}

std::string FolderOf(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) return ".";
    const size_t end = path.find_last_not_of("\\/", separator);
    // "C:\x" keeps the root of its drive, "\x" the root of the current one,
    // and "\\?\C:\x" its root in that form.
    if (end == std::string::npos) return path.substr(0, 1);
    if (end == 1 && path[1] == ':') return path.substr(0, 3);
    if (end == 5 && path[5] == ':' && path.rfind("\\\\?\\", 0) == 0) return path.substr(0, 7);
    return path.substr(0, end + 1);
}


FileKind KindOfFile(const std::string& path) {
    const std::wstring wide = WidePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        // Devices and pipes have no attributes to read; they open.
        HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE) return FileKind::kMissing;
        CloseHandle(file);
        return FileKind::kOther;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::kFolder;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return FileKind::kOther;
    return FileKind::kRegular;
}

long long SizeOfFile(const std::string& path) {
    const std::wstring wide = WidePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return -1;
    return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

std::string Utf8Path(const std::string& path) {
    const int wide = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (wide <= 0) return path;
    std::wstring text(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, text.data(), wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return path;
    std::string result(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, result.data(), bytes, nullptr, nullptr);
    result.resize(static_cast<size_t>(bytes - 1));
    return result;
}

std::filesystem::path NativePath(const std::string& path) { return std::filesystem::path(WidePath(path)); }

namespace {

// The volume's serial number and the file index, read through a handle that
// asks for no access (and so is refused by no sharing); false when the path
// names nothing.
bool IdentityOf(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return false;
    HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(file, info) != 0;
    CloseHandle(file);
    return ok;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return IdentityOf(a, &first) && IdentityOf(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// ---- Reading a few bytes of a file ---------------------------------------------

ReadOnlyFile::ReadOnlyFile(const std::string& path) {
    // Others may go on reading, writing, renaming and removing it, as with the
    // runtime's own file streams.
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    handle_ = file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(file);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

int64_t ReadOnlyFile::Length() const {
    LARGE_INTEGER size{};
    if (handle_ == -1 || !GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return -1;
    return size.QuadPart;
}

bool ReadOnlyFile::ReadAt(int64_t offset, void* to, size_t size) const {
    if (handle_ == -1 || offset < 0) return false;
    auto* bytes = static_cast<char*>(to);
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
        at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
        const DWORD ask = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        DWORD got = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(handle_), bytes, ask, &got, &at) || got == 0) return false;
        bytes += got;
        offset += got;
        size -= got;
    }
    return true;
}

// ---- Files held while their process lives ----------------------------------
// The holder's handle reads and writes; an open that shares nothing (the one
// that removes an unheld file) is refused while it is open.

intptr_t CreateHeldFile(const std::string& path, bool, bool alone, bool* exists, std::string* reason) {
    *exists = false;
    const DWORD sharing = alone ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Shared, it only reads: an open that lets others read but not write (as
    // some libraries write a file) would be refused next to a handle that writes.
    HANDLE file = CreateFileW(WidePath(path).c_str(), alone ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, sharing,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        *exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        *reason = SystemErrorMessage(code);
        return -1;
    }
    return reinterpret_cast<intptr_t>(file);
}

void ReleaseHeldFile(intptr_t held) {
    if (held != -1) CloseHandle(reinterpret_cast<HANDLE>(held));
}

bool RemoveUnheldFile(const std::string& path) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return false;
    // Alone, or not at all: while its holder lives, this open is refused.
    HANDLE file = CreateFileW(wide.c_str(), DELETE | GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_DISPOSITION_INFO remove{TRUE};
    const bool removed = GetFileInformationByHandle(file, &info) &&
                         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                         SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
    CloseHandle(file);  // the file goes with its last handle
    return removed;
}

// ---- Paths of local files ----------------------------------------------------

bool IsLocalFilePath(const char* path) {
    if (!path) return false;
    if (path[0] == '\\' && path[1] == '\\' && path[2] != '\0') return true;  // UNC
    // Drive letters are ASCII only, whatever the locale.
    const char c = path[0];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return letter && path[1] == ':' && path[2] == '\\' && path[3] != '\0';
}

const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || (*p == ':' && p == path + 1)) name = p + 1;
    return name;
}

bool OthersCanWrite(const std::string&, std::string*, std::string* identity) {
    if (identity) identity->clear();
    return false;
}

size_t FileNameCharacterLength(const char*, size_t) { return 1; }

}  // namespace quelmar::platform
