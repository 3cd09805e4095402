// LibraryOnDemand on POSIX systems: dladdr finds the module, dlopen the library.
#include <dlfcn.h>

#include "LibraryOnDemand.h"

namespace quelmar::plugins {

namespace {

// A function of this file, which is linked into the plug-in module: its address
// lies in the module.
void Anchor() {}

}  // namespace

LibraryOnDemand::LibraryOnDemand(const char* name) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&Anchor), &info) || !info.dli_fname) {
        problem_ = std::string("cannot find the folder of the module to open ") + name;
        return;
    }
    const std::string module = info.dli_fname;
    const size_t slash = module.find_last_of('/');
    path_ = (slash == std::string::npos ? std::string(".") : module.substr(0, slash)) + "/" + name + ".so";
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
        const char* reason = dlerror();  // names the file
        problem_ = reason ? reason : "cannot load " + path_;
    }
}

// Marked resident when opened: what it brings in (FFmpeg, libcurl and the
// libraries under them) keeps state that does not survive being unloaded.
LibraryOnDemand::~LibraryOnDemand() {
    if (handle_) dlclose(handle_);
}

void* LibraryOnDemand::FindAddress(const char* name, std::string* problem) const {
    if (!handle_) {
        if (problem) *problem = problem_;
        return nullptr;
    }
    void* address = dlsym(handle_, name);
    if (!address && problem) *problem = path_ + " has no function " + name;
    return address;
}

}  // namespace quelmar::plugins
