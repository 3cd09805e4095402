// SPDX-License-Identifier: MIT
// The folder that holds the registry file, shared by the files kept beside it.
#ifndef QUELMAR_CORE_PLATFORM_POSIX_SETTINGSFOLDER_H
#define QUELMAR_CORE_PLATFORM_POSIX_SETTINGSFOLDER_H

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace quelmar::platform {

// The folder part of a file path: "." without one, "/" for a file in the root.
inline std::string FolderOf(const std::string& file) {
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

// mkdir -p
inline bool MakeFolders(const std::string& folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    return mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

}  // namespace quelmar::platform

#endif
