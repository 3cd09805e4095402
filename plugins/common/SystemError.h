// SPDX-License-Identifier: MIT
// The system's own text for an error code (errno on POSIX systems, GetLastError()
// on Windows), from the support library.
#ifndef QUELMAR_PLUGINS_COMMON_SYSTEMERROR_H
#define QUELMAR_PLUGINS_COMMON_SYSTEMERROR_H

#include <string>

#include "core/platform/SystemErrorText.h"

namespace quelmar::plugins {

// The error of the last failed system call of this thread.
inline unsigned long LastSystemError() { return platform::LastSystemError(); }
// The text for `code`, without a trailing full stop or line break.
inline std::string SystemErrorText(unsigned long code) {
    return platform::SystemErrorMessage(static_cast<uint32_t>(code));
}

}  // namespace quelmar::plugins

#endif
