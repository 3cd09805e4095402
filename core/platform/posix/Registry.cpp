// SPDX-License-Identifier: MIT
// POSIX settings: the registry file that stands for the current user's registry.
#include "core/platform/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>

#include "core/platform/Environment.h"
#include "core/platform/SystemErrorText.h"
#include "core/platform/posix/FileIdentity.h"
#include "core/platform/posix/RegistryFile.h"
#include "core/platform/posix/RegistrySystemCalls.h"
#include "core/platform/posix/SettingsFolder.h"

namespace quelmar::platform {

// The registry file stands for HKEY_CURRENT_USER. Reads parse the file as it is
// (writes replace it by a rename, so a reader sees the old or the new text) and
// never create anything. Writes hold an advisory lock on "<file>.lock", parse the
// file afresh, change the lines concerned and replace the file atomically; a file
// that does not parse is left as it is and the write fails. A symbolic link at the
// settings path stays a link: the file it names is read and replaced, or created.
// Whatever is not a regular file there (a device, a FIFO, a folder), and for
// writes a read-only file, is refused and left alone.

namespace {

const RegistrySystemCalls kSystemCalls = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](char* name, int flags) { return ::mkostemp(name, flags); },
    [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
    [](int fd) { return ::fsync(fd); },
    [](const char* from, const char* to) { return ::rename(from, to); },
    [](int fd, int operation) { return ::flock(fd, operation); },
};

RegistrySystemCalls g_calls = kSystemCalls;

thread_local std::string t_problem;

// Records why the operation failed, for RegistryLastProblem; returns false.
bool Fail(const std::string& text) {
    t_problem = text;
    return false;
}

// "<what>: <the system's text>" for the current errno.
bool FailWithErrno(const std::string& what) {
    const int number = errno;
    std::string text;
    if (!SystemErrorText(static_cast<uint32_t>(number), &text)) text = "error " + std::to_string(number);
    return Fail(what + ": " + text);
}

struct PosixRegistryKey {
    std::string path;
};

std::string RegistryFilePath() {
    std::string value;
    if (GetEnvironment("QUELMAR_REGISTRY", &value) && !value.empty()) return value;
    if (GetEnvironment("XDG_CONFIG_HOME", &value) && !value.empty() && value[0] == '/')
        return value + "/quelmar/registry.reg";
    if (GetEnvironment("HOME", &value) && !value.empty()) return value + "/.config/quelmar/registry.reg";
    return std::string();
}

// The file that a settings path stands for: the path itself, or the file its
// symbolic links lead to, which need not exist yet. *found (when given) says
// whether *seen holds what the walk found there (not when nothing is there).
bool ResolveSettingsFile(const std::string& path, std::string* file, struct stat* seen = nullptr,
                         bool* found = nullptr) {
    if (found) *found = false;
    std::string current = path;
    for (int links = 0; links < 40; ++links) {
        struct stat own;
        struct stat& st = seen ? *seen : own;
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) return FailWithErrno("the settings file " + current + " cannot be reached");
            *file = current;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            *file = current;
            if (found) *found = true;
            return true;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0) return FailWithErrno("the link " + current + " cannot be read");
        target[n] = '\0';
        current = target[0] == '/' ? std::string(target) : FolderOf(current) + "/" + target;
    }
    return Fail("the settings path " + path + " goes through too many symbolic links");
}

// What the settings file may be: absent, or a regular file (for a write, one
// that may be written).
bool CheckFileType(const std::string& file, const struct stat& st, bool forWriting) {
    if (S_ISDIR(st.st_mode)) return Fail("the settings path " + file + " is a folder, not a file; it is left alone");
    if (!S_ISREG(st.st_mode))
        return Fail("the settings path " + file +
                    " is a device, a FIFO or a socket, not a regular file; it is left alone");
    if (!forWriting) return true;
    // Root may write any file: the permission bits still say what its owner wants.
    const bool writable = geteuid() == 0 ? (st.st_mode & 0222) != 0 : access(file.c_str(), W_OK) == 0;
    if (!writable) return Fail("the settings file " + file + " is read-only; it is left as it is");
    return true;
}

// `seen`, when given, is what stands at `file` as just looked at.
bool CheckSettingsFile(const std::string& file, bool forWriting, const struct stat* seen = nullptr) {
    if (seen) return CheckFileType(file, *seen, forWriting);
    struct stat st;
    if (stat(file.c_str(), &st) != 0)
        return errno == ENOENT || FailWithErrno("the settings file " + file + " cannot be reached");
    return CheckFileType(file, st, forWriting);
}

// The version of the file `file` that stands as `st` (RegistryStoreVersion).
std::string StoreVersion(const std::string& file, const struct stat& st) {
    return file + '\n' + FileIdentity(st) + std::to_string(st.st_ctim.tv_sec) + '.' +
           std::to_string(st.st_ctim.tv_nsec);
}

// The file's text; a missing file is an empty text. False on a read error, and
// for anything but a regular file, which is never read (a FIFO would block).
// *version, when given, is that of the file read (empty for a missing one).
// `spare` bytes are reserved beyond the text, for the lines that a change adds.
bool ReadWholeFile(const std::string& file, size_t spare, std::string* text, std::string* version,
                   const struct stat* seen) {
    text->clear();
    if (version) version->clear();
    if (!CheckSettingsFile(file, false, seen)) return false;
    int fd = g_calls.open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) return errno == ENOENT || FailWithErrno("the settings file " + file + " cannot be opened");
    struct stat st;
    if (fstat(fd, &st) != 0 || !CheckFileType(file, st, false)) {
        close(fd);
        return false;
    }
    if (version) *version = StoreVersion(file, st);
    // Read into the text itself, sized by the file; a file that grows meanwhile
    // is read to its end all the same. The read that finds the end goes into a
    // small buffer of its own, so that the spare room is never written (its
    // pages are never touched).
    const size_t size = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    text->reserve(size + spare);
    text->resize(size);
    size_t have = 0;
    char probe[4096];
    for (;;) {
        const bool atEnd = have == text->size();
        const ssize_t n = atEnd ? read(fd, probe, sizeof probe) : read(fd, &(*text)[have], text->size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            FailWithErrno("the settings file " + file + " cannot be read");
            close(fd);
            text->clear();
            return false;
        }
        if (n == 0) break;
        if (atEnd) {
            // It grew: what came is kept, and the rest is read into the text itself.
            text->append(probe, static_cast<size_t>(n));
            text->resize(std::max(text->capacity(), text->size() + 65536));
        }
        have += static_cast<size_t>(n);
    }
    text->resize(have);
    close(fd);
    return true;
}

// The document of the file, to look at, or (`forChange`) to change and write.
bool LoadFile(const std::string& file, regfile::Document* document, bool forChange, std::string* version = nullptr,
              const struct stat* seen = nullptr) {
    std::string text;
    if (!ReadWholeFile(file, forChange ? 65536 : 0, &text, version, seen)) return false;
    if (!document->Parse(std::move(text)))
        return Fail("the settings file " + file + " is not a registry file this library reads; it is left as it is");
    return true;
}

bool LoadRegistry(regfile::Document* document, std::string* version = nullptr) {
    t_problem.clear();
    const std::string path = RegistryFilePath();
    if (path.empty()) return Fail("no settings location: neither QUELMAR_REGISTRY, XDG_CONFIG_HOME nor HOME is set");
    std::string file;
    struct stat st;
    bool found = false;
    // What the walk found is what is checked before the file is opened.
    return ResolveSettingsFile(path, &file, &st, &found) && LoadFile(file, document, false, version, found ? &st : nullptr);
}

bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = g_calls.write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// The temporary copies of a file being written are "<folder>/.<name>.XXXXXX".
std::string TemporaryPrefix(const std::string& file) {
    const size_t slash = file.rfind('/');
    return file.substr(0, slash + 1) + "." + file.substr(slash + 1) + ".";
}

bool MadeByMkstemp(const char* suffix) {
    for (int i = 0; i < 6; ++i) {
        const char c = suffix[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return suffix[6] == '\0';
}

// Removes the temporary copies that writers killed before their rename left.
// Called with the lock held: a writer makes its copy only while it holds the
// lock, so every copy seen now is a dead writer's. Copies of the older name
// ".registry.XXXXXX", which writers of other files of the folder used too, go
// only once they are a minute old.
void RemoveLeftovers(const std::string& file) {
    const std::string folder = FolderOf(file);
    const std::string prefix = "." + file.substr(file.rfind('/') + 1) + ".";
    const std::string older = ".registry.";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const time_t now = time(nullptr);
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const bool ours = name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
                          MadeByMkstemp(name.c_str() + prefix.size());
        const bool old = name.size() == older.size() + 6 && name.compare(0, older.size(), older) == 0 &&
                         MadeByMkstemp(name.c_str() + older.size());
        if (!ours && !old) continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        if (!ours && now - st.st_mtime < 60) continue;
        unlink(path.c_str());
    }
    closedir(dir);
}

// The lock that writers of one settings file take turns on: "<file>.lock". One
// that another user made may not open for writing; a descriptor open for reading
// locks it as well.
int OpenLock(const std::string& file) {
    const std::string lockPath = file + ".lock";
    int fd = g_calls.open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = g_calls.open(lockPath.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        FailWithErrno("the lock file " + lockPath + " cannot be opened");
        return -1;
    }
    while (g_calls.flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            FailWithErrno("the lock file " + lockPath + " cannot be locked");
            close(fd);
            return -1;
        }
    }
    return fd;
}

// Writes the document's text to a temporary copy beside the file and renames it
// over the file; the copy goes again when anything fails.
bool ReplaceFile(const std::string& file, const regfile::Document& document) {
    std::string temp = TemporaryPrefix(file) + "XXXXXX";
    const int fd = g_calls.mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return FailWithErrno("no temporary file can be made beside " + file);
    struct stat st;
    if (stat(file.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    bool written = WriteAll(fd, document.Text()) || FailWithErrno("the settings cannot be written to " + temp);
    written = written && (g_calls.fsync(fd) == 0 || FailWithErrno("the settings cannot be written to " + temp));
    written = (close(fd) == 0 || FailWithErrno("the settings cannot be written to " + temp)) && written;
    if (written && (g_calls.rename(temp.c_str(), file.c_str()) == 0 ||
                    FailWithErrno("the settings file " + file + " cannot be replaced")))
        return true;
    unlink(temp.c_str());
    return false;
}

// Runs change on the file's document under the lock and, when it reports a
// change, replaces the file with the new text.
template <class Change>
bool UpdateRegistry(Change change) {
    t_problem.clear();
    const std::string path = RegistryFilePath();
    if (path.empty()) return Fail("no settings location: neither QUELMAR_REGISTRY, XDG_CONFIG_HOME nor HOME is set");
    std::string file;
    if (!ResolveSettingsFile(path, &file) || !CheckSettingsFile(file, true)) return false;
    const std::string folder = FolderOf(file);
    if (!MakeFolders(folder)) return FailWithErrno("the settings folder " + folder + " cannot be made");

    const int lockFd = OpenLock(file);
    if (lockFd < 0) return false;
    RemoveLeftovers(file);
    bool ok = false;
    regfile::Document document;
    bool changed = false;
    // Checked again under the lock: what stands there now is what is replaced.
    if (CheckSettingsFile(file, true) && LoadFile(file, &document, true)) {
        if (!change(document, &changed)) Fail("the value cannot be written to the settings file " + file);
        else ok = !changed || ReplaceFile(file, document);
    }
    g_calls.flock(lockFd, LOCK_UN);
    close(lockFd);
    if (ok) t_problem.clear();
    return ok;
}

PosixRegistryKey* NewKey(const std::string& path) {
    std::string normalized;
    if (!regfile::NormalizeKeyPath(path, &normalized)) return nullptr;
    return new (std::nothrow) PosixRegistryKey{normalized};
}

}  // namespace

std::string RegistryStoreLocation() { return RegistryFilePath(); }

std::string RegistryLastProblem() { return t_problem; }

RegistrySystemCalls& RegistryCalls() { return g_calls; }

const RegistrySystemCalls& SystemRegistryCalls() { return kSystemCalls; }

bool RegistryWriteValues(const std::string& path, const std::vector<RegistryValueWrite>& writes) {
    std::string normalized;
    if (!regfile::NormalizeKeyPath(path, &normalized)) return false;
    return UpdateRegistry([&](regfile::Document& d, bool* changed) {
        for (const RegistryValueWrite& w : writes) {
            if (w.keepStoredOfSameForm) {
                uint32_t type = 0;
                std::string stored;
                if (d.FindValue(normalized, w.name, &type, &stored) && type == w.type &&
                    (type != kRegDword || stored.size() == 4))
                    continue;
            }
            if (!d.SetValue(normalized, w.name, w.type, w.bytes)) return false;
            *changed = true;
        }
        return true;
    });
}

std::string RegistryStoreVersion() {
    const std::string problem = t_problem;  // a look, not a read or write: the last problem stays
    const std::string path = RegistryFilePath();
    std::string file;
    struct stat st;
    bool seen = false;
    const bool found = !path.empty() && ResolveSettingsFile(path, &file, &st, &seen) && seen && S_ISREG(st.st_mode);
    t_problem = problem;
    return found ? StoreVersion(file, st) : std::string();
}

bool RegistryReadValues(const std::string& path, std::vector<RegistryValueRead>* reads, std::string* version) {
    if (version) version->clear();
    regfile::Document document;
    if (!reads || !LoadRegistry(&document, version)) return false;
    std::vector<std::string> names;
    names.reserve(reads->size());
    for (const RegistryValueRead& r : *reads) names.push_back(r.name);
    std::vector<regfile::Document::FoundValue> values;
    if (!document.FindValues(path, names, &values)) return false;
    for (size_t i = 0; i < reads->size(); ++i) {
        RegistryValueRead& r = (*reads)[i];
        if (values[i].found) {
            r.type = values[i].type;
            r.bytes = std::move(values[i].bytes);
        }
        r.found = values[i].found && r.bytes.size() <= r.maxSize;
        if (!r.found) r.bytes.clear();
    }
    return true;
}

bool RegistryOpenKey(const std::string& path, RegistryKey* key) {
    regfile::Document document;
    if (!LoadRegistry(&document) || !document.HasKey(path)) return false;
    PosixRegistryKey* k = NewKey(path);
    if (!k) return false;
    *key = k;
    return true;
}

bool RegistryCreateKey(const std::string& path, RegistryKey* key) {
    PosixRegistryKey* k = NewKey(path);
    if (!k) return false;
    if (!UpdateRegistry([&](regfile::Document& d, bool* changed) { return d.CreateKey(k->path, changed); })) {
        delete k;
        return false;
    }
    *key = k;
    return true;
}

void RegistryCloseKey(RegistryKey key) { delete static_cast<PosixRegistryKey*>(key); }

bool RegistryQueryValue(RegistryKey key, const char* name, uint32_t* type, void* data, uint32_t* size) {
    if (!key || !name || !type || !size) return false;
    regfile::Document document;
    if (!LoadRegistry(&document)) return false;
    uint32_t valueType = 0;
    std::string bytes;
    if (!document.FindValue(static_cast<PosixRegistryKey*>(key)->path, name, &valueType, &bytes)) return false;
    if (bytes.size() > *size || (!data && !bytes.empty())) return false;
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    *type = valueType;
    *size = static_cast<uint32_t>(bytes.size());
    return true;
}

bool RegistrySetValue(RegistryKey key, const char* name, uint32_t type, const void* data, uint32_t size) {
    if (!key || !name || (!data && size)) return false;
    const std::string& path = static_cast<PosixRegistryKey*>(key)->path;
    const std::string bytes(static_cast<const char*>(data), size);
    return UpdateRegistry([&](regfile::Document& d, bool* changed) {
        *changed = true;
        return d.SetValue(path, name, type, bytes);
    });
}

}  // namespace quelmar::platform
