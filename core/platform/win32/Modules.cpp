// SPDX-License-Identifier: MIT
// Win32 modules: LoadLibraryExA, GetProcAddress and the library's own module.
#include "core/platform/Modules.h"

#include <windows.h>

#include "core/platform/SystemErrorText.h"

namespace quelmar::platform {

namespace {
// Must run before any other system call on this thread, since it reads the thread's last error; a
// number without a system text becomes, for example, "LoadLibraryExA: error 1234".
std::string LastErrorText(const char* what) {
    DWORD code = GetLastError();
    std::string text;
    if (!SystemErrorText(code, &text)) text = "error " + std::to_string(code);
    return std::string(what) + ": " + text;
}
}  // namespace

namespace {
// A module whose dependencies are missing or broken fails to load with a reason,
// never with a system dialog box. *loadError is the system's error then.
HMODULE LoadQuietly(const std::string& path, DWORD* loadError) {
    DWORD previousMode = 0;
    // The mode belongs to the calling thread, so loads on other threads keep theirs. If this call
    // fails, previousMode holds nothing worth restoring.
    const bool quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    *loadError = GetLastError();
    // Comes after the error is saved, because restoring the mode is a system call that could
    // replace it.
    if (quiet) SetThreadErrorMode(previousMode, nullptr);
    return module;
}
}  // namespace

ModuleHandle LoadModule(const std::string& path, std::string* error) {
    DWORD loadError = 0;
    HMODULE module = LoadQuietly(path, &loadError);
    // LastErrorText takes its number from the thread, so the saved one is put back first.
    SetLastError(loadError);
    if (!module && error) *error = LastErrorText("LoadLibraryExA");
    return module;
}

// Loads a module that stays until the process ends. Unlike LoadModule, it needs a non-null error,
// which is written on failure.
ModuleHandle LoadResidentModule(const std::string& path, std::string* error) {
    DWORD loadError = 0;
    HMODULE module = LoadQuietly(path, &loadError);
    if (!module) {
        *error = "cannot load " + path + ": " + SystemErrorMessage(loadError);
        return nullptr;
    }
    HMODULE pinned = nullptr;
    // Once pinned, the module stays mapped however often UnloadModule is called on it.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, path.c_str(), &pinned);
    return module;
}

void* FindSymbol(ModuleHandle module, const char* name) {
    return module ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name)) : nullptr;
}
void UnloadModule(ModuleHandle module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}
const char* ModuleSuffix() { return ".dll"; }

std::string OwnModuleFolder() {
    HMODULE self = nullptr;
    // The function's own address identifies the module containing this code, be it a DLL or the
    // executable. The reference count is unchanged, so self must not be freed.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&OwnModuleFolder), &self))
        return std::string();
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    // A path that doesn't fit is cut and reported as length MAX_PATH, so that counts as failure
    // too.
    if (length == 0 || length >= MAX_PATH) return std::string();
    std::string folder(path, length);
    const size_t separator = folder.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : folder.substr(0, separator);
}

}  // namespace quelmar::platform
