// SPDX-License-Identifier: MIT
// LibraryOnDemand: the module's own folder and the resident load of the support
// library.
#include "LibraryOnDemand.h"

#include "core/platform/Files.h"
#include "core/platform/Modules.h"

namespace quelmar::plugins {

LibraryOnDemand::LibraryOnDemand(const char* name) {
    // The support library is linked into the plug-in module: its own folder is
    // the module's.
    const std::string folder = platform::OwnModuleFolder();
    if (folder.empty()) {
        problem_ = std::string("cannot find the folder of the module to open ") + name;
        return;
    }
    path_ = platform::JoinPath(folder, std::string(name) + platform::ModuleSuffix());
    // A missing or broken dependency is reported here, never in a system dialog box.
    handle_ = platform::LoadResidentModule(path_, &problem_);
}

// Resident once opened: what it brings in (FFmpeg, libcurl and the libraries
// under them) keeps state that does not survive being unloaded.
LibraryOnDemand::~LibraryOnDemand() { platform::UnloadModule(handle_); }

void* LibraryOnDemand::FindAddress(const char* name, std::string* problem) const {
    if (!handle_) {
        if (problem) *problem = problem_;
        return nullptr;
    }
    void* address = platform::FindSymbol(handle_, name);
    if (!address && problem) *problem = path_ + " has no function " + name;
    return address;
}

}  // namespace quelmar::plugins
