// The text of a note of a module being loaded (ModuleLoadNotes), the same on
// every system: "L ", the module file's identity (four words, each followed by a
// space: what tells this file from any other and from its own earlier contents),
// the module's path, and a new line. A text that begins otherwise is no note.
#ifndef QUELMAR_CORE_PLATFORM_MODULELOADNOTE_H
#define QUELMAR_CORE_PLATFORM_MODULELOADNOTE_H

#include <cstddef>
#include <string>

namespace quelmar::platform {

// A note, padded with spaces to at least `length` so that it covers the one
// before it when written over it.
inline std::string LoadNoteText(const std::string& identity, const std::string& path, size_t length) {
    std::string note = "L " + identity + path + "\n";
    if (note.size() < length) note.append(length - note.size(), ' ');
    return note;
}

// The identity and the module's path of a note, or false when the text holds none.
inline bool ParseLoadNote(const std::string& text, std::string* identity, std::string* module) {
    if (text.size() < 2 || text[0] != 'L' || text[1] != ' ') return false;
    const size_t end = text.find('\n');
    if (end == std::string::npos) return false;
    const std::string note = text.substr(2, end - 2);
    size_t at = 0;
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

#endif
