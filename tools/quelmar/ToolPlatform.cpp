// SPDX-License-Identifier: MIT
// The parts of ToolPlatform.h that are the same on every platform.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "ToolPlatform.h"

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

bool CopyToStandardOutput(const std::string& path, std::string* error) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        *error = platform::RuntimeErrorMessage(errno);
        return false;
    }
    SetBinaryStandardOutput();
    const bool ok = CopyStream(in, Out()) && std::fflush(Out()) == 0;
    if (!ok) *error = platform::RuntimeErrorMessage(errno);
    std::fclose(in);
    return ok;
}

bool CreateFolders(const std::string& path, std::string* error) {
    std::error_code failure;
    std::filesystem::create_directories(path, failure);
    // Another job may have made it meanwhile.
    if (IsFolder(path)) return true;
    *error = failure ? failure.message() : "not a folder";
    return false;
}

bool WriteToStandardOutput(const void* data, size_t size, std::string* error) {
    static const bool binary = (SetBinaryStandardOutput(), true);
    (void)binary;
    if (std::fwrite(data, 1, size, Out()) == size && std::fflush(Out()) == 0) return true;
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

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix, std::string* error,
                             bool ownerOnly) {
    std::random_device seed;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 10; ++i) name += kLetters[seed() % (sizeof kLetters - 1)];
        const std::string path = JoinPath(folder, name + ".part");
        bool exists = false;
        std::string reason;
        if (CreateNewFile(path, &exists, &reason, ownerOnly)) return path;
        if (!exists) {
            *error = "cannot create a file in " + folder + ": " + reason;
            return std::string();
        }
    }
    *error = "cannot find a free temporary name in " + folder;
    return std::string();
}

}  // namespace quelmar::tool
