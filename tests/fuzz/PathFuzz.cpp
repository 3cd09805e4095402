// SPDX-License-Identifier: MIT
// Paths and URLs as source resolution classifies them. A text is an http URL, an
// ftp URL, a local file or nothing, by its prefix and length alone; with no
// plug-in loaded, one of no kind fails as a bad path name and any other as a file
// that nothing opens. The file-name part lies after the last separator.
//
// Input: the path (up to its first zero byte).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "FuzzCheck.h"
#include "core/platform/Platform.h"
#include "quelmar/Quelmar.h"

namespace {

using namespace quelmar;

IComponentManager* g_manager = nullptr;

bool StartsNoCase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The kinds, written out once more from their rules.
bool HasKind(const std::string& path) {
    if (StartsNoCase(path, "http://") && path.size() >= 8) return true;
    if (StartsNoCase(path, "ftp://") && path.size() >= 7) return true;
    return path.size() >= 2 && path[0] == '/';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // An empty plug-in folder and settings of the run's own.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quelmar-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    platform::SetEnvironment("QUELMAR_REGISTRY", (folder / "registry.reg").string().c_str());
    GetQuelmar(&g_manager);
    g_manager->SetPluginFolder(folder.string().c_str());
    g_manager->Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = std::string(reinterpret_cast<const char*>(data), size).c_str();

    const char* name = platform::FileNamePart(path.c_str());
    FUZZ_CHECK(name >= path.c_str() && name <= path.c_str() + path.size());
    FUZZ_CHECK(std::strchr(name, '/') == nullptr);
    FUZZ_CHECK(platform::IsLocalFilePath(path.c_str()) == (path.size() >= 2 && path[0] == '/'));

    void* out = reinterpret_cast<void*>(1);
    IErrorObject* error = nullptr;
    FUZZ_CHECK(!g_manager->OpenSource(path.c_str(), nullptr, &out, -1, 0, 0, &error));
    FUZZ_CHECK(error != nullptr);
    FUZZ_CHECK(error->GetCode() == (HasKind(path) ? err::FileInvalid : err::BadPathName));
    FUZZ_CHECK(HasKind(path) ? out == nullptr : out == reinterpret_cast<void*>(1));
    error->Release();
    return 0;
}
