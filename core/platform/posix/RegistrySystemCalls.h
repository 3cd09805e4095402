// SPDX-License-Identifier: MIT
// The system calls through which the registry file is read, written and locked,
// in a table that tests may change to make any of them fail; everything else
// uses the system's own.
#ifndef QUELMAR_CORE_PLATFORM_POSIX_REGISTRYSYSTEMCALLS_H
#define QUELMAR_CORE_PLATFORM_POSIX_REGISTRYSYSTEMCALLS_H

#include <sys/types.h>

namespace quelmar::platform {

struct RegistrySystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*mkostemp)(char* name, int flags);  // the temporary copy of a write
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*flock)(int fd, int operation);
};

// The table in use. Threads: change it only while no settings are read or written.
RegistrySystemCalls& RegistryCalls();
// The system's own calls, to put back.
const RegistrySystemCalls& SystemRegistryCalls();

}  // namespace quelmar::platform

#endif
