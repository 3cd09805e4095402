// ANSI paths to UTF-8 through UTF-16.
#include <windows.h>

#include "Utf8Path.h"

namespace quelmar::plugins {

// Converts in two steps, each measured by a first call and filled by a second; when either
// measurement fails, the path comes back as it was given.
std::string Utf8Path(const std::string& path) {
    const int wide = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (wide <= 0) return path;
    std::wstring text(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, text.data(), wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return path;
    std::string result(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, result.data(), bytes, nullptr, nullptr);
    // Both counts include the terminating zero: "Café" measures 5, then 6, and 5 bytes stay.
    result.resize(static_cast<size_t>(bytes - 1));
    return result;
}

}  // namespace quelmar::plugins
