// SPDX-License-Identifier: MIT
// The text of the registry file that stands for the current user's registry on
// POSIX: a registry export in its 8-bit "REGEDIT4" form. A document keeps every
// line it read, comments and layout included, and changes only the lines of the
// keys and values that are written, so that everything else survives a write.
#ifndef QUELMAR_CORE_PLATFORM_POSIX_REGISTRYFILE_H
#define QUELMAR_CORE_PLATFORM_POSIX_REGISTRYFILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace quelmar::platform::regfile {

// A key path below the root with the empty element that a trailing backslash
// leaves dropped ("Software\A\B\Quelmar\" is "Software\A\B\Quelmar"). False when
// the path cannot stand in a section header (a line break, or an empty last
// element that would remain).
bool NormalizeKeyPath(const std::string& path, std::string* normalized);

class Document {
public:
    // False when the text is not a registry file this reader understands; the
    // document is then empty. An empty or blank text is an empty registry.
    bool Parse(const std::string& text);

    // A key exists when a section names it or one of its subkeys. The root ("")
    // always exists. Paths are normalized; names compare without regard to case.
    bool HasKey(const std::string& path) const;
    // The value's type and bytes; false when the key or the value is missing.
    bool FindValue(const std::string& path, const std::string& name, uint32_t* type,
                   std::string* bytes) const;

    // Adds a section for the key unless it exists. *changed tells whether the text
    // changed. False when the path or the name cannot be written.
    bool CreateKey(const std::string& path, bool* changed);
    // Sets a value of an existing or new key, keeping the case in which the key
    // and the value were first written.
    bool SetValue(const std::string& path, const std::string& name, uint32_t type,
                  const std::string& bytes);

    std::string Text() const;

private:
    enum class Kind { Other, Header, Section, Value };
    struct Line {
        std::string raw;   // the physical lines as read, joined by "\n"
        Kind kind = Kind::Other;
        std::string key;   // Section: the key path as written
        std::string name;  // Value: the name as written ("" for the default value)
        uint32_t type = 0;
        std::string bytes;
    };

    bool ParseLogicalLine(Line& line, const std::string& content, bool& seenHeader, bool& inSection);
    std::string FormatValue(const std::string& name, uint32_t type, const std::string& bytes) const;
    void AppendLine(std::string content, Kind kind);
    // A section for the key `path` (normalized) at the end, after a blank line.
    void AppendSection(const std::string& path);

    std::vector<Line> lines_;
    bool crlf_ = false;
    bool finalNewline_ = true;
};

}  // namespace quelmar::platform::regfile

#endif
