// SPDX-License-Identifier: MIT
// The seam between the library and the operating system. Everything that differs
// between POSIX and Win32 sits behind the declarations of these headers, one per
// concern; the files of the same name in posix/ and win32/ implement them, and the
// build compiles the folder of the platform it builds for and no other.
#ifndef QUELMAR_CORE_PLATFORM_PLATFORM_H
#define QUELMAR_CORE_PLATFORM_PLATFORM_H

#include "core/platform/Environment.h"
#include "core/platform/FaultGuard.h"
#include "core/platform/Files.h"
#include "core/platform/Modules.h"
#include "core/platform/Registry.h"
#include "core/platform/SystemErrorText.h"
#include "core/platform/Threads.h"

#endif
