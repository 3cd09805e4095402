// SPDX-License-Identifier: MIT
// Win32 files, folders and local paths: FindFirstFileA and the current directory.
#include "core/platform/Files.h"

#include <windows.h>

#include <direct.h>

namespace quelmar::platform {

// ---- Files and the current directory -----------------------------------------

std::vector<std::string> FindFiles(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(JoinPath(folder.empty() ? "." : folder, "*" + suffix).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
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
    // "C:\x" keeps the root of its drive, "\x" the root of the current one.
    if (end == std::string::npos) return path.substr(0, 1);
    if (end == 1 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, end + 1);
}

namespace {

// The path as the wide functions take it: they, unlike the ANSI ones, take the
// "\\?\" form of paths of MAX_PATH characters or more.
std::wstring WidePath(const std::string& path) {
    const int count = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (count <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), count);
    wide.resize(static_cast<size_t>(count) - 1);
    return wide;
}

}  // namespace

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
