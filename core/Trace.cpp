#include "core/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/platform/Platform.h"

namespace quelmar::core {

namespace {
bool TraceEnabled() {
    std::string value;
    return platform::GetEnvironment("QUELMAR_TRACE", &value);
}
}  // namespace

void Trace(const char* text) {
    if (text && TraceEnabled()) platform::WriteStandardError(text, std::strlen(text));
}

void TraceFormat(const char* format, ...) {
    if (!TraceEnabled()) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    platform::WriteStandardError(buffer, std::strlen(buffer));
}

}  // namespace quelmar::core
