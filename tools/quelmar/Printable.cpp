// SPDX-License-Identifier: MIT
#include "Printable.h"

namespace quelmar::tool {

// Copies the text byte by byte and replaces control bytes with four visible characters, so that
// 0x1B becomes \x1b; line ends stay.
std::string Printable(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8, do not compare as negative and get
        // escaped.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n') || u == 0x7f) {
            shown += "\\x";
            shown += kHex[u >> 4];
            shown += kHex[u & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace quelmar::tool
