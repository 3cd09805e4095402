// SPDX-License-Identifier: MIT
// The shipped plug-ins' lock: the support library's (the Windows toolchain's
// thread model has no std::mutex).
#ifndef QUELMAR_PLUGINS_COMMON_LOCK_H
#define QUELMAR_PLUGINS_COMMON_LOCK_H

#include "core/platform/Threads.h"

namespace quelmar::plugins {

using Lock = platform::RecursiveLock;
using LockGuard = platform::LockGuard;

}  // namespace quelmar::plugins

#endif
