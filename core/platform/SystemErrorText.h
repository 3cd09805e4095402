// SPDX-License-Identifier: MIT
// The system's own texts for its error numbers. Part of the platform seam
// (Platform.h): posix/SystemErrorText.cpp and win32/SystemErrorText.cpp implement it.
#ifndef QUELMAR_CORE_PLATFORM_SYSTEM_ERROR_TEXT_H
#define QUELMAR_CORE_PLATFORM_SYSTEM_ERROR_TEXT_H

#include <cstdint>
#include <string>

namespace quelmar::platform {

// The system's message for an error number, as the system gives it (Win32:
// FormatMessageA with FROM_SYSTEM | IGNORE_INSERTS | ALLOCATE_BUFFER, language
// 0x400; POSIX: strerror_r). False when the system has no message for it.
bool SystemErrorText(uint32_t number, std::string* text);

// The error number that the last failed system call of this thread left (POSIX:
// errno; Win32: GetLastError()).
uint32_t LastSystemError();
// The system's message for an error number as one line to show: without a
// trailing full stop, space or line break; when the system has none, a text
// with the number (POSIX: "Unknown error N"; Win32: "error 0xXXXXXXXX").
std::string SystemErrorMessage(uint32_t number);
// The C runtime's message for an errno value, as strerror gives it but safe on
// any thread: what fopen, fwrite and the like report. On POSIX errno is the
// system's own number, so this is SystemErrorMessage.
std::string RuntimeErrorMessage(int number);

}  // namespace quelmar::platform

#endif
