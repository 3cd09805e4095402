// SPDX-License-Identifier: MIT
// The OpenMP runtime of the system's libsoxr, marked resident.
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

#include "OpenMpRuntime.h"

namespace quelmar::soxr {

namespace {

// The path of the loaded OpenMP runtime, or empty when none is loaded. Looked up
// among the loaded objects, so that the answer opens no file.
std::string LoadedOpenMpRuntime() {
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const char* name = info->dlpi_name;
            const char* base = name ? std::strrchr(name, '/') : nullptr;
            if (!base || std::strncmp(base + 1, "libgomp.so", 10) != 0) return 0;
            *static_cast<std::string*>(data) = name;
            return 1;
        },
        &found);
    return found;
}

}  // namespace

// libsoxr, when the module is linked with it, has brought the runtime in by now.
// When the module opens libsoxr on its first call (SoxrOnDemand_posix.cpp), it is
// not loaded yet, and needs no mark: that libsoxr stays open, and the runtime with it.
void KeepOpenMpRuntimeLoaded() {
    static void* handle = [] {
        const std::string path = LoadedOpenMpRuntime();
        return path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }();
    (void)handle;
}

}  // namespace quelmar::soxr
