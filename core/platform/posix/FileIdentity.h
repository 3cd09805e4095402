// SPDX-License-Identifier: MIT
// The identity of a file as a load note holds it (ModuleLoadNote.h): device,
// inode, size and modification time, each followed by a space.
#ifndef QUELMAR_CORE_PLATFORM_POSIX_FILEIDENTITY_H
#define QUELMAR_CORE_PLATFORM_POSIX_FILEIDENTITY_H

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <string>

namespace quelmar::platform {

inline std::string FileIdentity(const struct stat& st) {
    char text[128];
    std::snprintf(text, sizeof text, "%" PRIuMAX " %" PRIuMAX " %" PRIdMAX " %" PRIdMAX ".%09ld ",
                  static_cast<uintmax_t>(st.st_dev), static_cast<uintmax_t>(st.st_ino),
                  static_cast<intmax_t>(st.st_size), static_cast<intmax_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
    return text;
}

}  // namespace quelmar::platform

#endif
