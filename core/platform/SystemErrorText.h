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

}  // namespace quelmar::platform

#endif
