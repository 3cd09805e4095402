// SPDX-License-Identifier: MIT
#include "core/platform/posix/RegistryFile.h"

#include <cstdio>

#include "quelmar/Text.h"

namespace quelmar::platform::regfile {

namespace {

constexpr char kRoot[] = "HKEY_CURRENT_USER";
constexpr uint32_t kSz = 1;
constexpr uint32_t kBinary = 3;
constexpr uint32_t kDword = 4;

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

using text::EqualNoCase;
using text::StartsWithNoCase;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = text::LowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Parses a hex number of 1 to maxDigits digits.
bool ParseHex(const std::string& s, size_t maxDigits, uint32_t* value) {
    if (s.empty() || s.size() > maxDigits) return false;
    uint32_t v = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    *value = v;
    return true;
}

// A quoted text starting at s[pos] == '"', with \\ and \" escaped. On success pos
// is just past the closing quote.
bool ParseQuoted(const std::string& s, size_t& pos, std::string* out) {
    if (pos >= s.size() || s[pos] != '"') return false;
    out->clear();
    for (size_t i = pos + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return false;
            c = s[++i];
        }
        *out += c;
    }
    return false;
}

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// "01,ff,0a" (spaces allowed, a trailing comma tolerated) into bytes.
bool ParseHexList(const std::string& list, std::string* bytes) {
    bytes->clear();
    std::string rest = Trim(list);
    if (rest.empty()) return true;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t comma = rest.find(',', start);
        std::string token = Trim(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (token.empty()) {
            // Only a trailing comma may leave an empty token.
            return comma == std::string::npos && start == rest.size() && !bytes->empty();
        }
        uint32_t b = 0;
        if (!ParseHex(token, 2, &b)) return false;
        *bytes += static_cast<char>(b);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
    return true;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

bool IsBlank(std::string raw) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    return Trim(raw).empty();
}

}  // namespace

bool NormalizeKeyPath(const std::string& path, std::string* normalized) {
    if (HasLineBreak(path)) return false;
    std::string p = path;
    if (!p.empty() && p.back() == '\\') p.pop_back();
    if (!p.empty() && p.back() == '\\') return false;
    *normalized = p;
    return true;
}

bool Document::ParseLogicalLine(Line& line, const std::string& content, bool& seenHeader, bool& inSection) {
    const std::string text = Trim(content);
    if (text.empty() || text[0] == ';') return true;  // blank or comment
    if (!seenHeader) {
        if (text != "REGEDIT4") return false;
        seenHeader = true;
        line.kind = Kind::Header;
        return true;
    }
    if (text[0] == '[') {
        if (text.back() != ']') return false;
        std::string inner = text.substr(1, text.size() - 2);
        std::string key;
        if (EqualNoCase(inner, kRoot)) {
            key.clear();
        } else if (StartsWithNoCase(inner, kRoot) && inner.size() > sizeof kRoot - 1 && inner[sizeof kRoot - 1] == '\\') {
            key = inner.substr(sizeof kRoot);
        } else {
            return false;  // another root, or a key deletion
        }
        if (!NormalizeKeyPath(key, &line.key)) return false;
        line.kind = Kind::Section;
        inSection = true;
        return true;
    }
    if (text[0] != '"' && text[0] != '@') return false;
    if (!inSection) return false;
    size_t pos = 0;
    if (text[0] == '@') {
        line.name.clear();
        pos = 1;
    } else if (!ParseQuoted(text, pos, &line.name)) {
        return false;
    }
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    if (pos >= text.size() || text[pos] != '=') return false;
    ++pos;
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    const std::string data = text.substr(pos);
    if (!data.empty() && data[0] == '"') {
        size_t end = 0;
        std::string value;
        if (!ParseQuoted(data, end, &value) || !Trim(data.substr(end)).empty()) return false;
        line.type = kSz;
        line.bytes = value;
        line.bytes += '\0';
    } else if (StartsWithNoCase(data, "dword:")) {
        uint32_t v = 0;
        if (!ParseHex(Trim(data.substr(6)), 8, &v)) return false;
        line.type = kDword;
        line.bytes.clear();
        for (int i = 0; i < 4; ++i) line.bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    } else if (StartsWithNoCase(data, "hex:")) {
        line.type = kBinary;
        if (!ParseHexList(data.substr(4), &line.bytes)) return false;
    } else if (StartsWithNoCase(data, "hex(")) {
        size_t close = data.find(')');
        if (close == std::string::npos || close + 1 >= data.size() || data[close + 1] != ':') return false;
        if (!ParseHex(data.substr(4, close - 4), 8, &line.type)) return false;
        if (!ParseHexList(data.substr(close + 2), &line.bytes)) return false;
    } else {
        return false;  // a value deletion or something unknown
    }
    line.kind = Kind::Value;
    return true;
}

bool Document::Parse(const std::string& text) {
    lines_.clear();
    crlf_ = false;
    finalNewline_ = true;

    std::vector<std::string> physical;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            physical.push_back(text.substr(start));
            finalNewline_ = false;
            break;
        }
        physical.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    if (!physical.empty() && !physical[0].empty() && physical[0].back() == '\r') crlf_ = true;

    bool seenHeader = false;
    bool inSection = false;
    for (size_t i = 0; i < physical.size(); ++i) {
        Line line;
        line.raw = physical[i];
        std::string content = physical[i];
        if (!content.empty() && content.back() == '\r') content.pop_back();
        // A byte-order mark that an editor put before the header stays in the
        // line as it was read.
        if (i == 0 && content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
        // A value whose data goes on: the line ends in a backslash. The pieces
        // are appended in place, so that a long value costs time in proportion
        // to its length.
        const size_t leadAt = content.find_first_not_of(" \t");
        const char lead = leadAt == std::string::npos ? '\0' : content[leadAt];
        while (lead != '\0' && lead != ';' && lead != '[') {
            size_t end = content.size();
            while (end > 0 && IsSpace(content[end - 1])) --end;
            if (end == 0 || content[end - 1] != '\\') break;
            if (i + 1 >= physical.size()) {
                lines_.clear();
                return false;
            }
            ++i;
            const std::string& next = physical[i];
            line.raw += '\n';
            line.raw += next;
            size_t from = 0, to = next.size();
            if (to > 0 && next[to - 1] == '\r') --to;
            while (from < to && IsSpace(next[from])) ++from;
            while (to > from && IsSpace(next[to - 1])) --to;
            content.resize(end - 1);
            content.append(next, from, to - from);
        }
        if (!ParseLogicalLine(line, content, seenHeader, inSection)) {
            lines_.clear();
            return false;
        }
        lines_.push_back(std::move(line));
    }
    if (!seenHeader && !lines_.empty()) {
        // Blank lines and comments only: nothing to lose, but no header either.
        for (const Line& l : lines_)
            if (l.kind != Kind::Other) {
                lines_.clear();
                return false;
            }
    }
    return true;
}

void Document::AppendSection(const std::string& path) {
    if (!lines_.empty() && !IsBlank(lines_.back().raw)) AppendLine("", Kind::Other);
    AppendLine("[" + std::string(kRoot) + (path.empty() ? "" : "\\" + path) + "]", Kind::Section);
    lines_.back().key = path;
}

bool Document::HasKey(const std::string& rawPath) const {
    std::string path;
    if (!NormalizeKeyPath(rawPath, &path)) return false;
    if (path.empty()) return true;
    for (const Line& line : lines_) {
        if (line.kind != Kind::Section) continue;
        if (EqualNoCase(line.key, path)) return true;
        if (line.key.size() > path.size() && line.key[path.size()] == '\\' && StartsWithNoCase(line.key, path))
            return true;
    }
    return false;
}

bool Document::FindValue(const std::string& rawPath, const std::string& name, uint32_t* type,
                         std::string* bytes) const {
    std::string path;
    if (!NormalizeKeyPath(rawPath, &path)) return false;
    bool inKey = false;
    const Line* found = nullptr;
    for (const Line& line : lines_) {
        if (line.kind == Kind::Section) inKey = EqualNoCase(line.key, path);
        else if (line.kind == Kind::Value && inKey && EqualNoCase(line.name, name)) found = &line;
    }
    if (!found) return false;
    *type = found->type;
    *bytes = found->bytes;
    return true;
}

std::string Document::FormatValue(const std::string& name, uint32_t type, const std::string& bytes) const {
    std::string text = name.empty() ? "@" : Quote(name);
    text += '=';
    const bool plainText = type == kSz && !bytes.empty() && bytes.back() == '\0' &&
                           bytes.find('\0') == bytes.size() - 1 && !HasLineBreak(bytes);
    char buffer[32];
    if (plainText) {
        text += Quote(bytes.substr(0, bytes.size() - 1));
    } else if (type == kDword && bytes.size() == 4) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
        std::snprintf(buffer, sizeof buffer, "dword:%08x", v);
        text += buffer;
    } else {
        if (type == kBinary) {
            text += "hex:";
        } else {
            std::snprintf(buffer, sizeof buffer, "hex(%x):", type);
            text += buffer;
        }
        // Long lists go on over several lines, each but the last ending in a
        // backslash, as the registry editor writes them.
        size_t lineLength = text.size();
        for (size_t i = 0; i < bytes.size(); ++i) {
            std::snprintf(buffer, sizeof buffer, "%02x", static_cast<unsigned char>(bytes[i]));
            text += buffer;
            lineLength += 2;
            if (i + 1 < bytes.size()) {
                text += ',';
                ++lineLength;
                if (lineLength > 74) {
                    text += crlf_ ? "\\\r\n  " : "\\\n  ";
                    lineLength = 2;
                }
            }
        }
    }
    return text;
}

void Document::AppendLine(std::string content, Kind kind) {
    finalNewline_ = true;
    Line line;
    line.raw = std::move(content);
    if (crlf_) line.raw += '\r';
    line.kind = kind;
    lines_.push_back(std::move(line));
}

bool Document::CreateKey(const std::string& rawPath, bool* changed) {
    *changed = false;
    std::string path;
    if (!NormalizeKeyPath(rawPath, &path)) return false;
    bool hasHeader = false;
    for (const Line& line : lines_) hasHeader = hasHeader || line.kind == Kind::Header;
    // The root always exists, but a file without its header needs one first.
    if (hasHeader && HasKey(path)) return true;
    if (!hasHeader) {
        lines_.clear();  // blank lines and comments only
        AppendLine("REGEDIT4", Kind::Header);
    }
    AppendSection(path);
    *changed = true;
    return true;
}

bool Document::SetValue(const std::string& rawPath, const std::string& name, uint32_t type,
                        const std::string& bytes) {
    std::string path;
    if (!NormalizeKeyPath(rawPath, &path) || HasLineBreak(name)) return false;

    // An existing value keeps its line, its place and the case of its name.
    bool inKey = false;
    Line* existing = nullptr;
    size_t lastSection = lines_.size();
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        if (line.kind == Kind::Section) {
            inKey = EqualNoCase(line.key, path);
            if (inKey) lastSection = i;
        } else if (line.kind == Kind::Value && inKey && EqualNoCase(line.name, name)) {
            existing = &line;
        }
    }
    if (existing) {
        existing->raw = FormatValue(existing->name, type, bytes);
        if (crlf_) existing->raw += '\r';
        existing->type = type;
        existing->bytes = bytes;
        return true;
    }

    if (lastSection == lines_.size()) {
        bool changed = false;
        if (!CreateKey(path, &changed)) return false;
        // The key may have existed only as the parent of other keys.
        if (!changed) {
            AppendSection(path);
        }
        lastSection = lines_.size() - 1;
    }
    // After the section's last value, or right after its header.
    size_t at = lastSection + 1;
    for (size_t i = lastSection + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
        if (lines_[i].kind == Kind::Value) at = i + 1;
    Line line;
    line.raw = FormatValue(name, type, bytes);
    if (crlf_) line.raw += '\r';
    line.kind = Kind::Value;
    line.name = name;
    line.type = type;
    line.bytes = bytes;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    return true;
}

std::string Document::Text() const {
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i].raw;
        if (i + 1 < lines_.size() || finalNewline_) text += '\n';
    }
    return text;
}

}  // namespace quelmar::platform::regfile
