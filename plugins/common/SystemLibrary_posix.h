// SPDX-License-Identifier: MIT
// A system library opened by its SONAME the first time a plug-in calls it, so
// that loading the plug-in loads neither the library nor what comes with it. The
// plug-in is linked without the library: QUELMAR_FORWARD defines each function it
// calls with the library's own declaration, going on to the library's function.
#ifndef QUELMAR_PLUGINS_COMMON_SYSTEM_LIBRARY_POSIX_H
#define QUELMAR_PLUGINS_COMMON_SYSTEM_LIBRARY_POSIX_H

#include <dlfcn.h>

#include <string>

namespace quelmar::plugins {

class SystemLibrary {
public:
    // Opens `soname` from the system's library path, as the loader would; `name`
    // is the library's name in the text of a failure. It stays open for the rest
    // of the process.
    SystemLibrary(const char* soname, const char* name) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) {
            const char* reason = dlerror();
            problem_ = std::string(name) + " cannot be loaded: " + (reason ? reason : soname);
        }
    }

    void* Find(const char* function) const { return handle_ ? dlsym(handle_, function) : nullptr; }
    // Why the library could not be opened; empty when it was.
    const std::string& Problem() const { return problem_; }

private:
    void* handle_;
    std::string problem_;
};

}  // namespace quelmar::plugins

// Defines `name` with its library's declaration, going to the library's function
// that `library` (a function returning the SystemLibrary) finds, or answering
// `fallback` when the library or the function is missing.
#define QUELMAR_FORWARD(library, result, name, params, args, fallback)               \
    extern "C" result name params {                                                  \
        static const auto real = reinterpret_cast<decltype(&name)>(library().Find(#name)); \
        return real ? real args : fallback;                                           \
    }

#endif
