// The system's own text for an error code: errno on POSIX systems, GetLastError()
// on Windows.
#ifndef QUELMAR_PLUGINS_COMMON_SYSTEMERROR_H
#define QUELMAR_PLUGINS_COMMON_SYSTEMERROR_H

#include <string>

namespace quelmar::plugins {

// The error of the last failed system call of this thread.
unsigned long LastSystemError();
// The text for `code`, without a trailing full stop or line break.
std::string SystemErrorText(unsigned long code);

}  // namespace quelmar::plugins

#endif
