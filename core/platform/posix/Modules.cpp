// SPDX-License-Identifier: MIT
// POSIX modules: dlopen, dlsym and dladdr.
#include "core/platform/Modules.h"

#include <dlfcn.h>

namespace quelmar::platform {

ModuleHandle LoadModule(const std::string& path, std::string* error) {
    // RTLD_NOW makes a module with an unresolved function fail here, with a reason, instead of at
    // its first call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        // dlerror clears its message once read, so it is called a single time and the pointer
        // kept.
        const char* reason = dlerror();
        *error = reason ? reason : "dlopen failed";
    }
    return handle;
}

ModuleHandle LoadResidentModule(const std::string& path, std::string* error) {
    // RTLD_NODELETE keeps the module mapped even after UnloadModule, so pointers into it stay
    // valid.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* reason = dlerror();  // names the file
        *error = reason ? reason : "cannot load " + path;
    }
    return handle;
}

void* FindSymbol(ModuleHandle module, const char* name) { return module ? dlsym(module, name) : nullptr; }
void UnloadModule(ModuleHandle module) {
    if (module) dlclose(module);
}
const char* ModuleSuffix() { return ".so"; }

std::string OwnModuleFolder() {
    Dl_info info = {};
    // Looks up this function's own address, which gives the library or program holding it:
    // "/opt/a/b.so" yields "/opt/a".
    if (!dladdr(reinterpret_cast<void*>(&OwnModuleFolder), &info) || !info.dli_fname) return std::string();
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace quelmar::platform
