// SPDX-License-Identifier: MIT
// POSIX files, folders and local paths: dirent, getcwd and chdir; files held
// with flock.
#include "core/platform/Files.h"

#include "core/platform/SystemErrorText.h"
#include "core/platform/posix/FileIdentity.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace quelmar::platform {

// ---- Files and the current directory -----------------------------------------

std::vector<std::string> FindFiles(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        if (entry->d_type == DT_DIR) continue;
        names.push_back(name);
    }
    closedir(dir);
    // readdir's order depends on the file system; sorted by name, the scan (and
    // so the default decoder order) is the same on every machine.
    std::sort(names.begin(), names.end());
    return names;
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool ChangeDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    const size_t end = path.find_last_not_of('/', slash);
    return end == std::string::npos ? std::string("/") : path.substr(0, end + 1);
}

FileKind KindOfFile(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return FileKind::kMissing;
    if (S_ISREG(info.st_mode)) return FileKind::kRegular;
    if (S_ISDIR(info.st_mode)) return FileKind::kFolder;
    return FileKind::kOther;
}

long long SizeOfFile(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : -1;
}

std::string Utf8Path(const std::string& path) { return path; }

std::filesystem::path NativePath(const std::string& path) { return std::filesystem::path(path); }

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first{}, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// ---- Reading a few bytes of a file ---------------------------------------------

ReadOnlyFile::ReadOnlyFile(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd == -1 && errno == EINTR);
    handle_ = fd;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
}

int64_t ReadOnlyFile::Length() const {
    struct stat info{};
    if (handle_ == -1 || ::fstat(static_cast<int>(handle_), &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

bool ReadOnlyFile::ReadAt(int64_t offset, void* to, size_t size) const {
    if (handle_ == -1 || offset < 0) return false;
    auto* bytes = static_cast<char*>(to);
    while (size > 0) {
        const ssize_t got = ::pread(static_cast<int>(handle_), bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        offset += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// ---- Files held while their process lives ----------------------------------

intptr_t CreateHeldFile(const std::string& path, bool ownerOnly, bool, bool* exists, std::string* reason) {
    *exists = false;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (fd < 0) {
        *exists = errno == EEXIST;
        *reason = SystemErrorMessage(LastSystemError());
        return -1;
    }
    // Between the creation and the lock another process may have found the file
    // unheld and removed it (holding the lock while it did): the lock then comes
    // on a file without a name, which counts as a name that was taken. A file
    // system without locks holds nothing, and removes nothing either.
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat info{};
    if (locked == 0 && ::fstat(fd, &info) == 0 && info.st_nlink == 0) {
        ::close(fd);
        *exists = true;
        *reason = "the file was removed as it was made";
        return -1;
    }
    return fd;
}

void ReleaseHeldFile(intptr_t held) {
    if (held >= 0) ::close(static_cast<int>(held));
}

bool RemoveUnheldFile(const std::string& path) {
    // Only a regular file is opened: opening a device can do something.
    struct stat held{}, named{};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    // The lock is kept until the name is gone, so that no process takes the file
    // up meanwhile; the name must still be the file that was locked.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

// ---- Paths of local files ----------------------------------------------------

bool IsLocalFilePath(const char* path) { return path && path[0] == '/' && path[1] != '\0'; }

const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/') name = p + 1;
    return name;
}

bool OthersCanWrite(const std::string& path, std::string* real, std::string* identity) {
    if (identity) identity->clear();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    *real = path;
    if (S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved) || stat(resolved, &st) != 0) return false;
        *real = resolved;
    }
    if (identity) *identity = FileIdentity(st);
    if (st.st_mode & S_IWOTH) return true;
    if (!(st.st_mode & S_IWGRP)) return false;
    // A group-writable file is safe only when the group is the owner's own: no
    // members listed, and the owner's primary group.
    const struct group* group = getgrgid(st.st_gid);
    if (!group || (group->gr_mem && group->gr_mem[0])) return true;
    const struct passwd* owner = getpwuid(st.st_uid);
    return !owner || owner->pw_gid != st.st_gid;
}

size_t FileNameCharacterLength(const char* text, size_t left) {
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    size_t length = 1;
    uint32_t lowest = 0;  // the smallest code point of that length: shorter forms are invalid
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, lowest = 0x10000;
    }
    if (length == 1 || length > left) return 1;
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) return 1;
        code = (code << 6) | (c & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 1;
    return length;
}

}  // namespace quelmar::platform
