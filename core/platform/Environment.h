// The process environment and standard error. Part of the platform seam (Platform.h):
// posix/Environment.cpp and win32/Environment.cpp implement it.
#ifndef QUELMAR_CORE_PLATFORM_ENVIRONMENT_H
#define QUELMAR_CORE_PLATFORM_ENVIRONMENT_H

#include <cstddef>
#include <string>

namespace quelmar::platform {

// The value of an environment variable; false when it is not set. A null value
// pointer makes the call a presence test.
bool GetEnvironment(const char* name, std::string* value);
// Sets an environment variable of this process; a null value removes it.
void SetEnvironment(const char* name, const char* value);
// Writes bytes to standard error as they are, without line-end translation.
void WriteStandardError(const char* data, size_t size);

}  // namespace quelmar::platform

#endif
