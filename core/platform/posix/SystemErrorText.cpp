// SPDX-License-Identifier: MIT
// POSIX system error texts: strerror_r.
#include "core/platform/SystemErrorText.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace quelmar::platform {

namespace {
// strerror_r comes in two shapes; these overloads take whichever the C library has.
[[maybe_unused]] const char* ErrorResult(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* ErrorResult(const char* result, const char*) { return result; }
}  // namespace

bool SystemErrorText(uint32_t number, std::string* text) {
    if (number > static_cast<uint32_t>(INT_MAX)) return false;
    char buffer[512] = {};
    const char* message = ErrorResult(strerror_r(static_cast<int>(number), buffer, sizeof buffer), buffer);
    if (!message || !*message) return false;
    // glibc answers every unknown number with "Unknown error N": that is no message.
    if (std::strncmp(message, "Unknown error", 13) == 0) return false;
    *text = message;
    return true;
}

uint32_t LastSystemError() { return static_cast<uint32_t>(errno); }

std::string SystemErrorMessage(uint32_t number) {
    std::string text;
    if (!SystemErrorText(number, &text)) text = "Unknown error " + std::to_string(number);
    return text;
}

std::string RuntimeErrorMessage(int number) { return SystemErrorMessage(static_cast<uint32_t>(number)); }

}  // namespace quelmar::platform
