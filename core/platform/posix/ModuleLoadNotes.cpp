// POSIX notes of modules being loaded: ".<registry file>.loading-XXXXXX" beside
// the registry file, one per process, locked (flock) for as long as the process
// holds it. A note (ModuleLoadNote.h) holds the module file's device, inode,
// size and modification time as its identity. The file is only ever overwritten in place (a note padded to the length of the one
// before, a "-" over the "L" when the load returns): no truncation, which would
// cost far more than the write.
//
// The file is mapped shared, so that a note costs a copy into memory and no
// system call: what is stored in the mapping is the file's own page, which the
// system writes out also after the process has died. A note is written with its
// "L" last, so that one cut short never reads as a note.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "core/platform/ModuleLoadNote.h"
#include "core/platform/Modules.h"
#include "core/platform/Registry.h"
#include "core/platform/posix/FileIdentity.h"
#include "core/platform/posix/SettingsFolder.h"

namespace quelmar::platform {

namespace {

// The identity of a module file, as a note's beginning; empty when it cannot be read.
std::string Identity(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? FileIdentity(st) : std::string();
}

// The mapped part of the file: room for a note of any path the loader takes.
constexpr size_t kMappedSize = 8192;

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

}  // namespace

ModuleLoadNotes::ModuleLoadNotes() {
    const std::string settings = RegistryStoreLocation();
    if (settings.empty()) return;
    const std::string folder = FolderOf(settings);
    file_ = folder + "/." + settings.substr(settings.rfind('/') + 1) + ".loading-";
    const std::string prefix = file_.substr(folder.size() + 1);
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
        if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        std::string identity, module;
        if (ParseLoadNote(ReadAll(fd), &identity, &module) && Identity(module) == identity)
            stopped_.insert(module);
        else
            unlink(path.c_str());  // no note, or its module has changed since
        close(fd);
    }
    closedir(dir);
}

ModuleLoadNotes::~ModuleLoadNotes() {
    if (fd_ < 0) return;
    if (view_) munmap(view_, kMappedSize);
    unlink(file_.c_str());
    close(static_cast<int>(fd_));
}

void ModuleLoadNotes::Begin(const std::string& path, const std::string& identity) {
    if (file_.empty()) return;
    if (fd_ < 0) {
        if (!MakeFolders(FolderOf(file_))) return;
        std::string name = file_ + "XXXXXX";
        const int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            unlink(name.c_str());
            close(fd);
            return;
        }
        fd_ = fd;
        file_ = name;
        // Without a mapping every note is written with pwrite.
        if (ftruncate(fd, static_cast<off_t>(kMappedSize)) == 0) {
            void* view = mmap(nullptr, kMappedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (view != MAP_FAILED) view_ = view;
        }
    }
    const std::string note = LoadNoteText(identity.empty() ? Identity(path) : identity, path, written_);
    if (view_ && note.size() <= kMappedSize) {
        char* text = static_cast<char*>(view_);
        text[0] = '-';
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::memcpy(text + 1, note.data() + 1, note.size() - 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        text[0] = note[0];
        written_ = note.size();
    } else {
        if (view_) static_cast<char*>(view_)[0] = '-';
        const int fd = static_cast<int>(fd_);
        if (pwrite(fd, note.data(), note.size(), 0) == static_cast<ssize_t>(note.size())) written_ = note.size();
    }
}

void ModuleLoadNotes::End() {
    if (view_) static_cast<char*>(view_)[0] = '-';
    else if (fd_ >= 0) (void)pwrite(static_cast<int>(fd_), "-", 1, 0);
}

}  // namespace quelmar::platform
