// The OpenMP runtime of the system's libsoxr, marked resident.
#include <dlfcn.h>

#include "OpenMpRuntime.h"

namespace quelmar::soxr {

void KeepOpenMpRuntimeLoaded() {
    static void* handle = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    (void)handle;
}

}  // namespace quelmar::soxr
