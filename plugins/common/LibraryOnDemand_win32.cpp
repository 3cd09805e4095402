// LibraryOnDemand on Windows: the module's own file name, then LoadLibraryExA
// with the altered search path, so that the library's own DLLs are found beside it.
#include <windows.h>

#include "LibraryOnDemand.h"
#include "SystemError.h"

namespace quelmar::plugins {

LibraryOnDemand::LibraryOnDemand(const char* name) {
    // This code is linked into the plug-in module, so its own address lies there.
    HMODULE module = nullptr;
    char file[MAX_PATH] = {0};
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<const char*>(&LastSystemError), &module)) {
        problem_ = std::string("cannot find the module that opens ") + name;
        return;
    }
    const DWORD length = GetModuleFileNameA(module, file, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        problem_ = std::string("cannot find the folder of the module to open ") + name;
        return;
    }
    const std::string own = file;
    const size_t slash = own.find_last_of("\\/");
    path_ = (slash == std::string::npos ? std::string(".") : own.substr(0, slash)) + "\\" + name + ".dll";
    // A missing or broken dependency is reported here, never in a system dialog box.
    DWORD previousMode = 0;
    const bool quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    handle_ = LoadLibraryExA(path_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD loadError = GetLastError();
    if (quiet) SetThreadErrorMode(previousMode, nullptr);
    if (!handle_) {
        problem_ = "cannot load " + path_ + ": " + SystemErrorText(loadError);
        return;
    }
    HMODULE pinned = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, path_.c_str(), &pinned);
}

// Pinned when opened: what it brings in (FFmpeg, libcurl and the libraries under
// them) keeps state that does not survive being unloaded.
LibraryOnDemand::~LibraryOnDemand() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* LibraryOnDemand::FindAddress(const char* name, std::string* problem) const {
    if (!handle_) {
        if (problem) *problem = problem_;
        return nullptr;
    }
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
    if (!address && problem) *problem = path_ + " has no function " + name;
    return address;
}

}  // namespace quelmar::plugins
