// SPDX-License-Identifier: MIT
// The identity of a file as a load note holds it (ModuleLoadNote.h): device,
// inode, size and modification time, each followed by a space.
#ifndef QUELMAR_CORE_PLATFORM_POSIX_FILEIDENTITY_H
#define QUELMAR_CORE_PLATFORM_POSIX_FILEIDENTITY_H

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <string>

namespace quelmar::platform {

// "<device> <inode> <size> <seconds>.<nanoseconds, nine digits> ", in decimal;
// made once per module loaded, so without printf's parsing of a format.
inline std::string FileIdentity(const struct stat& st) {
    std::string text;
    text.reserve(96);
    // A number with at least `width` digits (leading zeros), then `after`.
    const auto put = [&text](auto value, size_t width, char after) {
        char digits[24];
        const char* last = std::to_chars(digits, digits + sizeof digits, value).ptr;
        const size_t length = static_cast<size_t>(last - digits);
        if (length < width) text.append(width - length, '0');
        text.append(digits, length);
        text += after;
    };
    put(static_cast<uintmax_t>(st.st_dev), 0, ' ');
    put(static_cast<uintmax_t>(st.st_ino), 0, ' ');
    put(static_cast<intmax_t>(st.st_size), 0, ' ');
    put(static_cast<intmax_t>(st.st_mtim.tv_sec), 0, '.');
    put(st.st_mtim.tv_nsec < 0 ? 0L : static_cast<long>(st.st_mtim.tv_nsec), 9, ' ');  // never negative
    return text;
}

}  // namespace quelmar::platform

#endif
