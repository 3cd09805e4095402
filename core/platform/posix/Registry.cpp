// POSIX settings: the registry file that stands for the current user's registry.
#include "core/platform/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "core/platform/Environment.h"
#include "core/platform/posix/RegistryFile.h"
#include "core/platform/posix/SettingsFolder.h"

namespace quelmar::platform {

// The registry file stands for HKEY_CURRENT_USER. Reads parse the file as it is
// (writes replace it by a rename, so a reader sees the old or the new text) and
// never create anything. Writes hold an advisory lock on "<file>.lock", parse the
// file afresh, change the lines concerned and replace the file atomically; a file
// that does not parse is left as it is and the write fails.

namespace {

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

// The file's text; a missing file is an empty text. False on a read error.
bool ReadWholeFile(const std::string& file, std::string* text) {
    text->clear();
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        text->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool LoadRegistry(regfile::Document* document) {
    const std::string file = RegistryFilePath();
    std::string text;
    if (file.empty() || !ReadWholeFile(file, &text)) return false;
    return document->Parse(text);
}

bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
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

// Runs change on the file's document under the lock and, when it reports a
// change, replaces the file with the new text.
template <class Change>
bool UpdateRegistry(Change change) {
    std::string file = RegistryFilePath();
    if (file.empty()) return false;
    // A symbolic link stays in place; the file it names is replaced.
    char resolved[PATH_MAX];
    if (realpath(file.c_str(), resolved)) file = resolved;
    const std::string folder = FolderOf(file);
    if (!MakeFolders(folder)) return false;

    const std::string lockPath = file + ".lock";
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return false;
    while (flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(lockFd);
            return false;
        }
    }
    RemoveLeftovers(file);
    bool ok = false;
    regfile::Document document;
    bool changed = false;
    if (LoadRegistry(&document) && change(document, &changed)) {
        if (!changed) {
            ok = true;
        } else {
            std::string temp = TemporaryPrefix(file) + "XXXXXX";
            int fd = mkstemp(temp.data());
            if (fd >= 0) {
                struct stat st;
                if (stat(file.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
                bool written = WriteAll(fd, document.Text()) && fsync(fd) == 0;
                written = close(fd) == 0 && written;
                if (written && rename(temp.c_str(), file.c_str()) == 0)
                    ok = true;
                else
                    unlink(temp.c_str());
            }
        }
    }
    flock(lockFd, LOCK_UN);
    close(lockFd);
    return ok;
}

PosixRegistryKey* NewKey(const std::string& path) {
    std::string normalized;
    if (!regfile::NormalizeKeyPath(path, &normalized)) return nullptr;
    return new (std::nothrow) PosixRegistryKey{normalized};
}

}  // namespace

std::string RegistryStoreLocation() { return RegistryFilePath(); }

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
