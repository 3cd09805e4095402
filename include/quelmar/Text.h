// SPDX-License-Identifier: MIT
// Small text helpers that the library, the shipped plug-ins and hosts share:
// comparison without regard to ASCII case, and the file name that a URL names.
// Header only; letters outside ASCII compare as they are, whatever the locale.
#ifndef QUELMAR_TEXT_H
#define QUELMAR_TEXT_H

#include <string>
#include <string_view>

namespace quelmar::text {

constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string LowerAscii(std::string text) {
    for (char& c : text) c = LowerAscii(c);
    return text;
}

inline bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// `text` with its "%xx" escapes decoded.
inline std::string DecodePercent(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        c = LowerAscii(c);
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            c = static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        }
        decoded += c;
    }
    return decoded;
}

// The file name that a URL's path element stands for: "%xx" escapes decoded;
// control characters, DEL, '/', '\' and the characters of `alsoReplaced` turned
// into '_'; leading dots and spaces removed.
inline std::string DecodeUrlName(std::string_view element, std::string_view alsoReplaced = {}) {
    std::string name = DecodePercent(element);
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '/' || c == '\\' || alsoReplaced.find(c) != std::string_view::npos)
            c = '_';
    }
    const size_t start = name.find_first_not_of(". ");
    return start == std::string::npos ? std::string() : name.substr(start);
}

}  // namespace quelmar::text

#endif
