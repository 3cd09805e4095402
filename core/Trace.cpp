// SPDX-License-Identifier: MIT
#include "core/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/platform/Platform.h"

namespace quelmar::core {

// Only presence counts: a variable set to an empty text turns tracing on too.
bool TraceOn() {
    std::string value;
    return platform::GetEnvironment("QUELMAR_TRACE", &value);
}

void Trace(const char* text) {
    if (text && TraceOn()) platform::WriteStandardError(text, std::strlen(text));
}

void TraceFormat(const char* format, ...) {
    if (!TraceOn()) return;
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so the copy for a second pass is made before it.
    va_copy(again, args);
    // Long texts (a component's name has no limit) are written whole.
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // n leaves out the terminating zero: 511 characters still fit, 512 need the second pass, and a
    // negative n (formatting failed) writes nothing.
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        platform::WriteStandardError(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        std::string text(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        platform::WriteStandardError(text.data(), static_cast<size_t>(n));
    }
    va_end(again);
}

}  // namespace quelmar::core
