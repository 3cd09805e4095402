// SPDX-License-Identifier: MIT
// POSIX process environment: getenv, setenv and standard error.
#include "core/platform/Environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quelmar::platform {

void SetEnvironment(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

void WriteStandardError(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(STDERR_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

}  // namespace quelmar::platform
