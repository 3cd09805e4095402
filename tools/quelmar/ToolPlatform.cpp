// SPDX-License-Identifier: MIT
// The parts of ToolPlatform.h that are the same on every platform.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "ToolPlatform.h"
#include "core/platform/Threads.h"

namespace quelmar::tool {

namespace {
FILE* g_out = stdout;
}  // namespace

FILE* Out() { return g_out; }

void TakeStandardOutput() {
    std::fflush(stdout);
    if (FILE* own = OwnStandardOutput()) g_out = own;
}

std::string TemporaryFolder() {
    std::error_code failure;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(failure);
    return failure ? std::string(".") : folder.string();
}

namespace {

// Copies `in` to its end into `out`; false when a read or a write failed.
bool CopyStream(FILE* in, FILE* out) {
    char buffer[64 * 1024];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        if (std::fwrite(buffer, 1, n, out) != n) return false;
    return !std::ferror(in);
}

}  // namespace

bool CopyFileTo(const std::string& path, FILE* out, std::string* error) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        *error = platform::RuntimeErrorMessage(errno);
        return false;
    }
    const bool ok = CopyStream(in, out) && std::fflush(out) == 0;
    if (!ok) *error = platform::RuntimeErrorMessage(errno);
    std::fclose(in);
    return ok;
}

bool CreateFolders(const std::string& path, std::string* error) {
    if (IsFolder(path)) return true;
    const std::string parent = FolderOf(path);
    if (parent.size() < path.size() && !CreateFolders(parent, error)) return false;
    std::string problem;
    // Another job may have made it meanwhile.
    if (MakeFolder(path, &problem) || IsFolder(path)) return true;
    *error = problem;
    return false;
}

bool WriteAll(FILE* out, const void* data, size_t size, std::string* error) {
    if (std::fwrite(data, 1, size, out) == size && std::fflush(out) == 0) return true;
    *error = platform::RuntimeErrorMessage(errno);
    return false;
}

bool CopyStandardInputTo(const std::string& path, std::string* error) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        *error = platform::RuntimeErrorMessage(errno);
        return false;
    }
    SetBinaryStandardInput();
    bool ok = CopyStream(stdin, out);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) *error = platform::RuntimeErrorMessage(errno);
    return ok;
}

namespace {

constexpr size_t kRandomLetters = 10;
constexpr char kPartSuffix[] = ".part";

// Whether a name is one that TemporaryFile gives with a prefix that begins with
// `start`: ".", at least one more character, ".", ten random letters and ".part".
bool NamedLikeTemporaryFile(const std::string& name, const std::string& start) {
    const size_t suffix = sizeof kPartSuffix - 1;
    if (name.size() < 2 + 1 + kRandomLetters + suffix || name[0] != '.' || name.rfind(start, 0) != 0 ||
        name.compare(name.size() - suffix, suffix, kPartSuffix) != 0 ||
        name[name.size() - suffix - kRandomLetters - 1] != '.')
        return false;
    for (size_t i = name.size() - suffix - kRandomLetters; i < name.size() - suffix; ++i)
        if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= '0' && name[i] <= '9'))) return false;
    return true;
}

// Once in each folder in a run (a batch writes many files into one): the
// temporary files there, named from `start` on, that no process holds any longer.
// The other jobs wait for it, so that it runs before this run has files there:
// where locks are the process's own (flock emulated on NFS), a file of another
// job of this run would look unheld.
void RemoveLeftoverTemporaryFiles(const std::string& folder, const std::string& start) {
    static platform::RecursiveLock lock;
    static std::set<std::pair<std::string, std::string>> done;
    platform::LockGuard guard(lock);
    if (!done.insert({folder, start}).second) return;
    for (const std::string& name : platform::FindFiles(folder, kPartSuffix))
        if (NamedLikeTemporaryFile(name, start)) platform::RemoveUnheldFile(JoinPath(folder, name));
}

}  // namespace

TemporaryFile::~TemporaryFile() { Remove(); }

bool TemporaryFile::Create(const std::string& folder, const std::string& prefix, const std::string& leftovers,
                           std::string* error, bool ownerOnly) {
    Remove();
    RemoveLeftoverTemporaryFiles(folder, leftovers);
    std::random_device seed;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (size_t i = 0; i < kRandomLetters; ++i) name += kLetters[seed() % (sizeof kLetters - 1)];
        const std::string path = JoinPath(folder, name + kPartSuffix);
        bool exists = false;
        std::string reason;
        held_ = platform::CreateHeldFile(path, ownerOnly, false, &exists, &reason);
        if (held_ != -1) {
            path_ = path;
            return true;
        }
        if (!exists) {
            *error = "cannot create a file in " + folder + ": " + reason;
            return false;
        }
    }
    *error = "cannot find a free temporary name in " + folder;
    return false;
}

void TemporaryFile::Placed() {
    platform::ReleaseHeldFile(held_);
    held_ = -1;
    path_.clear();
}

void TemporaryFile::Remove() {
    if (!path_.empty()) RemoveFile(path_);
    Placed();
}

}  // namespace quelmar::tool
