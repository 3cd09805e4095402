// System error texts from FormatMessage.
#include <windows.h>

#include <cstdio>

#include "SystemError.h"

namespace quelmar::plugins {

// Turns Windows error codes into text for messages. The code has to be fetched straight after the
// failed call, because a later API call may replace it.
unsigned long LastSystemError() { return GetLastError(); }

std::string SystemErrorText(unsigned long code) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // The text is copied before LocalFree releases the buffer that FormatMessageA allocated.
    std::string result = length && text ? std::string(text, length) : std::string();
    if (text) LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ' ||
                               result.back() == '.'))
        result.pop_back();
    // A code without a system message still gives text: 0x20000001 would read "error 0x20000001".
    if (result.empty()) {
        char number[32];
        std::snprintf(number, sizeof number, "error 0x%08lX", code);
        result = number;
    }
    return result;
}

}  // namespace quelmar::plugins
