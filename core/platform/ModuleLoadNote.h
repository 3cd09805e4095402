// SPDX-License-Identifier: MIT
// The text of a note of a module being loaded (ModuleLoadNotes), the same on
// every system: "L", the number of processes in a row that stopped while they
// loaded this module when it is 2 or more, a space, the module file's identity
// (four words, each followed by a space: what tells this file from any other and
// from its own earlier contents), the module's path, and a new line. A text that
// begins otherwise is no note.
#ifndef QUELMAR_CORE_PLATFORM_MODULELOADNOTE_H
#define QUELMAR_CORE_PLATFORM_MODULELOADNOTE_H

#include <cstddef>
#include <string>

namespace quelmar::platform {

// A note, padded with spaces to at least `length` so that it covers the one
// before it when written over it.
inline std::string LoadNoteText(const std::string& identity, const std::string& path, size_t length,
                                int strikes = 1) {
    std::string note = "L" + (strikes > 1 ? std::to_string(strikes) : std::string()) + " " + identity + path + "\n";
    if (note.size() < length) note.append(length - note.size(), ' ');
    return note;
}

// The identity, the module's path and the count of a note, or false when the
// text holds none.
inline bool ParseLoadNote(const std::string& text, std::string* identity, std::string* module,
                          int* strikes = nullptr) {
    if (text.size() < 2 || text[0] != 'L') return false;
    size_t at = 1;
    int count = 0;
    while (at < text.size() && at < 4 && text[at] >= '0' && text[at] <= '9') count = count * 10 + (text[at++] - '0');
    if (at >= text.size() || text[at] != ' ') return false;
    if (strikes) *strikes = count > 1 ? count : 1;
    const size_t end = text.find('\n');
    if (end == std::string::npos || end < at) return false;
    const std::string note = text.substr(at + 1, end - at - 1);
    at = 0;
    for (int words = 0; words < 4; ++words) {
        at = note.find(' ', at);
        if (at == std::string::npos) return false;
        ++at;
    }
    *identity = note.substr(0, at);
    *module = note.substr(at);
    return !module->empty();
}

}  // namespace quelmar::platform

// A module is left out once this many processes in a row stopped while they
// loaded it: one stop may be the user's Ctrl-C or a kill that meant the host.
constexpr int kStopsBeforeSkipping = 2;

#endif
