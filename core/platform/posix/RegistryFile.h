// SPDX-License-Identifier: MIT
// The text of the registry file that stands for the current user's registry on
// POSIX: a registry export in its 8-bit "REGEDIT4" form. A document keeps the
// text it read, comments and layout included, and changes only the lines of the
// keys and values that are written, so that everything else survives a write.
//
// The text is kept once, as read; beside it the document keeps only where each
// header, section and value line starts (8 bytes a line). What a line says is
// read from the text again when it is asked for, so that a document costs about
// the size of its file, however its values are laid out.
#ifndef QUELMAR_CORE_PLATFORM_POSIX_REGISTRYFILE_H
#define QUELMAR_CORE_PLATFORM_POSIX_REGISTRYFILE_H

#include <cstddef>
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
    bool Parse(std::string text);

    // A key exists when a section names it or one of its subkeys. The root ("")
    // always exists. Paths are normalized; names compare without regard to case.
    bool HasKey(const std::string& path) const;
    // The value's type and bytes; false when the key or the value is missing.
    bool FindValue(const std::string& path, const std::string& name, uint32_t* type,
                   std::string* bytes) const;
    // What FindValue gives for each of several names, in one walk of the
    // document; false, with nothing found, when the key does not exist (HasKey).
    struct FoundValue {
        bool found = false;
        uint32_t type = 0;
        std::string bytes;
    };
    bool FindValues(const std::string& path, const std::vector<std::string>& names,
                    std::vector<FoundValue>* values) const;

    // Adds a section for the key unless it exists. *changed tells whether the text
    // changed. False when the path or the name cannot be written.
    bool CreateKey(const std::string& path, bool* changed);
    // Sets a value of an existing or new key, keeping the case in which the key
    // and the value were first written.
    bool SetValue(const std::string& path, const std::string& name, uint32_t type,
                  const std::string& bytes);

    const std::string& Text() const { return text_; }

private:
    enum class Kind : uint8_t { Other, Header, Section, Value };
    // Where a header, section or value line starts in the text, with its kind.
    class Entry {
    public:
        Entry(size_t begin, Kind kind) : begin_(begin), kind_(static_cast<uint64_t>(kind)) {}
        size_t Begin() const { return static_cast<size_t>(begin_); }
        Kind GetKind() const { return static_cast<Kind>(kind_); }
        void Move(size_t begin) { begin_ = begin; }

    private:
        uint64_t begin_ : 62;
        uint64_t kind_ : 2;
    };
    // What one line says, as far as it was asked for.
    struct Line {
        Kind kind = Kind::Other;
        std::string key;   // Section: the key path as written
        std::string name;  // Value: the name as written ("" for the default value)
        uint32_t type = 0;
        std::string bytes;
    };
    enum class Want { Kind, Name, Bytes };

    // Reads the line that starts at `begin`; *end is where its last physical line
    // ends (its '\n', or the end of the text). False when it does not parse.
    bool ReadLine(size_t begin, Want want, bool seenHeader, bool inSection, Line* line, size_t* end) const;
    // The key of the section line that starts at `begin`.
    std::string SectionKey(size_t begin) const;
    // The end of the line that starts at `begin`.
    size_t LineEnd(size_t begin) const;

    std::string FormatValue(const std::string& name, uint32_t type, const std::string& bytes) const;
    // Puts `raw` in as a new line after the line that ends at `end` (at the end
    // of the text for npos), with an entry at `index` when it has a kind.
    void InsertLine(size_t end, const std::string& raw, size_t index, Kind kind);
    void AppendLine(const std::string& raw, Kind kind) { InsertLine(std::string::npos, raw, entries_.size(), kind); }
    // A section for the key `path` (normalized) at the end, after a blank line.
    void AppendSection(const std::string& path);
    bool LastLineIsBlank() const;
    // Replaces text_[begin, end) with `raw`, moving the entries after it.
    void Replace(size_t begin, size_t end, const std::string& raw);

    std::string text_;
    std::vector<Entry> entries_;
    bool crlf_ = false;
};

}  // namespace quelmar::platform::regfile

#endif
