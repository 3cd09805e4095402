// Loading modules and finding their symbols. Part of the platform seam (Platform.h):
// posix/Modules.cpp and win32/Modules.cpp implement it.
#ifndef QUELMAR_CORE_PLATFORM_MODULES_H
#define QUELMAR_CORE_PLATFORM_MODULES_H

#include <string>

namespace quelmar::platform {

using ModuleHandle = void*;

// Loads the module at a full path (Win32: LoadLibraryExA with
// LOAD_WITH_ALTERED_SEARCH_PATH, so its own dependencies are found beside it).
// Null on failure, with the system's reason in *error when error is not null.
ModuleHandle LoadModule(const std::string& path, std::string* error);
void* FindSymbol(ModuleHandle module, const char* name);
void UnloadModule(ModuleHandle module);

// The suffix of plug-in module files: ".dll" or ".so".
const char* ModuleSuffix();

// The folder of the module (shared library, or the program it is linked into)
// that holds the library's own code, without a trailing separator; empty when
// the system cannot tell. Modules that ship with the library are found there.
std::string OwnModuleFolder();

}  // namespace quelmar::platform

#endif
