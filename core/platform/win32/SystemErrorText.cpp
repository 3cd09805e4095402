// SPDX-License-Identifier: MIT
// Win32 system error texts: FormatMessageA.
#include "core/platform/SystemErrorText.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace quelmar::platform {

// Leaves *text untouched on failure. On success the text keeps the line break that system messages
// end with; SystemErrorMessage strips it.
bool SystemErrorText(uint32_t number, std::string* text) {
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own block in buffer, hence the cast
    // and the LocalFree.
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, number, 0x400, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    if (length == 0 || !buffer) return false;
    text->assign(buffer, length);
    LocalFree(buffer);
    return true;
}

uint32_t LastSystemError() { return GetLastError(); }

// Never returns an empty string: "Access is denied.\r\n" becomes "Access is denied", and number 5
// without a text would give "error 0x00000005".
std::string SystemErrorMessage(uint32_t number) {
    std::string text;
    SystemErrorText(number, &text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "error 0x%08lX", static_cast<unsigned long>(number));
        text = digits;
    }
    return text;
}

// Takes C runtime errno values, which are numbered differently from system errors.
std::string RuntimeErrorMessage(int number) {
    char buffer[256] = {};
    if (strerror_s(buffer, sizeof buffer, number) != 0 || !buffer[0]) return "error " + std::to_string(number);
    return buffer;
}

}  // namespace quelmar::platform
