// SPDX-License-Identifier: MIT
// Texts from outside (file names, URLs, tags, decoders' messages) as they may be
// printed on a terminal: a control character could move the cursor, clear the
// screen or retitle the window.
#ifndef QUELMAR_TOOLS_QUELMAR_PRINTABLE_H
#define QUELMAR_TOOLS_QUELMAR_PRINTABLE_H

#include <string>

namespace quelmar::tool {

// `text` with each control character (below 0x20, and 0x7F) but the line end
// written as \xNN; the rest passes unchanged.
std::string Printable(const std::string& text);

}  // namespace quelmar::tool

#endif
