// SPDX-License-Identifier: MIT
// The process environment and standard error. Part of the platform seam (Platform.h):
// posix/Environment.cpp and win32/Environment.cpp implement what differs; reading a
// variable is the C runtime's getenv on both.
#ifndef QUELMAR_CORE_PLATFORM_ENVIRONMENT_H
#define QUELMAR_CORE_PLATFORM_ENVIRONMENT_H

#include <cstddef>
#include <cstdlib>
#include <string>

namespace quelmar::platform {

// The value of an environment variable; false when it is not set. A null value
// pointer makes the call a presence test.
inline bool GetEnvironment(const char* name, std::string* value) {
    const char* v = std::getenv(name);
    if (!v) return false;
    if (value) *value = v;
    return true;
}
// Sets an environment variable of this process; a null value removes it.
void SetEnvironment(const char* name, const char* value);
// Writes bytes to standard error as they are, without line-end translation.
void WriteStandardError(const char* data, size_t size);

}  // namespace quelmar::platform

#endif
