// SPDX-License-Identifier: MIT
// Win32 process environment: the C runtime's and the process's variables, and standard
// error.
#include "core/platform/Environment.h"

#include <windows.h>

#include <cstdlib>

namespace quelmar::platform {

void SetEnvironment(const char* name, const char* value) {
    // The C runtime's copy is what getenv reads; the process block is what
    // child processes and other runtimes see.
    _putenv_s(name, value ? value : "");
    SetEnvironmentVariableA(name, value);
}

void WriteStandardError(const char* data, size_t size) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(err, data, static_cast<DWORD>(size), &written, nullptr) || written == 0) return;
        data += written;
        size -= written;
    }
}

}  // namespace quelmar::platform
