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

bool CopyToStandardOutput(const std::string& path, std::string* error) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        *error = platform::RuntimeErrorMessage(errno);
        return false;
    }
    SetBinaryStandardOutput();
    char buffer[64 * 1024];
    bool ok = true;
    size_t n = 0;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = std::fwrite(buffer, 1, n, Out()) == n;
    ok = ok && !std::ferror(in) && std::fflush(Out()) == 0;
    if (!ok) *error = platform::RuntimeErrorMessage(errno);
    std::fclose(in);
    return ok;
}

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix, std::string* error) {
    std::random_device seed;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 10; ++i) name += kLetters[seed() % (sizeof kLetters - 1)];
        const std::string path = JoinPath(folder, name + ".part");
        bool exists = false;
        std::string reason;
        if (CreateNewFile(path, &exists, &reason)) return path;
        if (!exists) {
            *error = "cannot create a file in " + folder + ": " + reason;
            return std::string();
        }
    }
    *error = "cannot find a free temporary name in " + folder;
    return std::string();
}

}  // namespace quelmar::tool
