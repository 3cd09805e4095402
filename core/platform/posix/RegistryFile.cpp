// SPDX-License-Identifier: MIT
#include "core/platform/posix/RegistryFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "quelmar/Text.h"

namespace quelmar::platform::regfile {

namespace {

constexpr char kRoot[] = "HKEY_CURRENT_USER";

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

// A list of hex bytes, "01,ff, 0a" (blanks around each byte, a trailing comma
// allowed), read a piece at a time: a long value that goes on over many lines is
// checked, and its bytes collected when asked for, without its text being
// joined first.
class HexListReader {
public:
    explicit HexListReader(std::string* bytes = nullptr) : bytes_(bytes) {}

    bool Add(const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const char c = p[i];
            if (IsSpace(c)) {
                ended_ = digits_ > 0;
            } else if (c == ',') {
                if (digits_ == 0) return false;  // an empty byte before a comma
                Take();
            } else {
                const int d = HexDigit(c);
                if (d < 0 || ended_ || digits_ == 2) return false;
                value_ = (value_ << 4) | static_cast<unsigned>(d);
                ++digits_;
            }
        }
        return true;
    }
    // The last byte; nothing after a last comma is fine, as is an empty list.
    void Finish() {
        if (digits_ > 0) Take();
    }

private:
    void Take() {
        if (bytes_) *bytes_ += static_cast<char>(value_);
        value_ = 0;
        digits_ = 0;
        ended_ = false;
    }

    std::string* bytes_;
    unsigned value_ = 0;
    int digits_ = 0;
    bool ended_ = false;  // blanks after the current byte's digits
};

bool ParseHexList(const std::string& list, std::string* bytes) {
    bytes->clear();
    HexListReader reader(bytes);
    if (!reader.Add(list.data(), list.size())) return false;
    reader.Finish();
    return true;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

bool IsBlank(std::string raw) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    return Trim(raw).empty();
}


bool IsTailChar(char c) { return c == '\\' || IsSpace(c); }

// Where a line's content stops being known from its start: a value whose data
// is a list of hex bytes ("name"=hex:... or hex(N):...) is read as it comes.
enum class Head { Undecided, Plain, HexList };

Head FindHexList(const std::string& head, size_t* listStart) {
    size_t pos = head.find_first_not_of(" \t");
    if (pos == std::string::npos) return Head::Undecided;
    if (head[pos] == '@') {
        ++pos;
    } else if (head[pos] == '"') {
        std::string name;
        if (!ParseQuoted(head, pos, &name)) return Head::Undecided;
    } else {
        return Head::Plain;
    }
    while (pos < head.size() && IsSpace(head[pos])) ++pos;
    if (pos >= head.size()) return Head::Undecided;
    if (head[pos] != '=') return Head::Plain;
    ++pos;
    while (pos < head.size() && IsSpace(head[pos])) ++pos;
    const std::string_view data = std::string_view(head).substr(pos);
    for (const std::string_view prefix : {std::string_view("hex:"), std::string_view("hex(")})
        if (data.size() < prefix.size() && StartsWithNoCase(prefix, data)) return Head::Undecided;
    if (StartsWithNoCase(data, "hex:")) {
        *listStart = pos + 4;
        return Head::HexList;
    }
    if (!StartsWithNoCase(data, "hex(")) return Head::Plain;
    const size_t close = head.find(')', pos);
    if (close == std::string::npos || close + 1 >= head.size()) return Head::Undecided;
    if (head[close + 1] != ':') return Head::Plain;
    *listStart = close + 2;
    return Head::HexList;
}

// How the walk over a line ended.
enum class Walked { Whole, Stopped, Unfinished };

// Hands the content of the line that starts at `begin` to sink.Add(data, size)
// in pieces: its physical lines without their line ends, where a line that ends
// in a backslash goes on in the next, the backslash, the blanks after it and the
// blanks around the next line's text taken out. Comments, section headers and
// blank lines never go on. Stops when Add returns false; Unfinished when the
// last line of the text ends in a backslash. *end is where the last physical
// line ends (its '\n', or the end of the text).
template <class Sink>
Walked WalkLine(const std::string& text, size_t begin, Sink& sink, size_t* end) {
    const auto lineEnd = [&text](size_t from) {
        const void* nl = std::memchr(text.data() + from, '\n', text.size() - from);
        return nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
    };
    size_t e = lineEnd(begin);
    size_t from = begin;
    size_t to = e;
    if (to > from && text[to - 1] == '\r') --to;
    // A byte-order mark that an editor put before the header stays in the text.
    if (begin == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0 && to >= 3) from = 3;
    size_t lead = from;
    while (lead < to && IsSpace(text[lead])) ++lead;
    if (lead == to || text[lead] == ';' || text[lead] == '[') {
        *end = e;
        return sink.Add(text.data() + from, to - from) ? Walked::Whole : Walked::Stopped;
    }
    // The blanks and backslashes at the end of what was read so far are held
    // back until it is known whether the line goes on.
    std::string tail;
    const auto feed = [&](size_t a, size_t b) {
        size_t keep = b;
        while (keep > a && IsTailChar(text[keep - 1])) --keep;
        if (keep > a) {
            if (!tail.empty() && !sink.Add(tail.data(), tail.size())) return false;
            tail.clear();
            if (!sink.Add(text.data() + a, keep - a)) return false;
        }
        tail.append(text, keep, b - keep);
        return true;
    };
    if (!feed(from, to)) return Walked::Stopped;
    for (;;) {
        size_t t = tail.size();
        while (t > 0 && IsSpace(tail[t - 1])) --t;
        if (t == 0 || tail[t - 1] != '\\') break;
        if (e + 1 >= text.size()) return Walked::Unfinished;
        tail.resize(t - 1);
        size_t a = e + 1;
        e = lineEnd(a);
        size_t b = e;
        if (b > a && text[b - 1] == '\r') --b;
        while (a < b && IsSpace(text[a])) ++a;
        while (b > a && IsSpace(text[b - 1])) --b;
        if (!feed(a, b)) return Walked::Stopped;
    }
    *end = e;
    if (!tail.empty() && !sink.Add(tail.data(), tail.size())) return Walked::Stopped;
    return Walked::Whole;
}

// A sink that only finds where a line ends.
struct Skip {
    bool Add(const char*, size_t) { return true; }
};

}  // namespace

bool NormalizeKeyPath(const std::string& path, std::string* normalized) {
    if (HasLineBreak(path)) return false;
    std::string p = path;
    if (!p.empty() && p.back() == '\\') p.pop_back();
    if (!p.empty() && p.back() == '\\') return false;
    *normalized = p;
    return true;
}

namespace {

constexpr uint32_t kTypeSz = 1;
constexpr uint32_t kTypeBinary = 3;
constexpr uint32_t kTypeDword = 4;

// What a logical line's whole content says, into *line: blank or comment, the
// header, a section header or a value. False when it is none of them, or when a
// value stands outside a section or anything stands before the header.
template <class Line, class Kind>
bool ParseContent(const std::string& content, bool seenHeader, bool inSection, Line* line) {
    const std::string text = Trim(content);
    if (text.empty() || text[0] == ';') return true;  // blank or comment
    if (!seenHeader) {
        if (text != "REGEDIT4") return false;
        line->kind = Kind::Header;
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
        if (!NormalizeKeyPath(key, &line->key)) return false;
        line->kind = Kind::Section;
        return true;
    }
    if (text[0] != '"' && text[0] != '@') return false;
    if (!inSection) return false;
    size_t pos = 0;
    if (text[0] == '@') {
        line->name.clear();
        pos = 1;
    } else if (!ParseQuoted(text, pos, &line->name)) {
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
        line->type = kTypeSz;
        line->bytes = value;
        line->bytes += '\0';
    } else if (StartsWithNoCase(data, "dword:")) {
        uint32_t v = 0;
        if (!ParseHex(Trim(data.substr(6)), 8, &v)) return false;
        line->type = kTypeDword;
        line->bytes.clear();
        for (int i = 0; i < 4; ++i) line->bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    } else if (StartsWithNoCase(data, "hex:")) {
        line->type = kTypeBinary;
        if (!ParseHexList(data.substr(4), &line->bytes)) return false;
    } else if (StartsWithNoCase(data, "hex(")) {
        size_t close = data.find(')');
        if (close == std::string::npos || close + 1 >= data.size() || data[close + 1] != ':') return false;
        if (!ParseHex(data.substr(4, close - 4), 8, &line->type)) return false;
        if (!ParseHexList(data.substr(close + 2), &line->bytes)) return false;
    } else {
        return false;  // a value deletion or something unknown
    }
    line->kind = Kind::Value;
    return true;
}

// The sink that parses a line as the walk hands it over. The content is
// collected and parsed whole, except a list of hex bytes, which is read as it
// comes once what stands before it has been parsed; a reader that wants only
// the name stops there.
template <class Line, class Kind>
class LineParser {
public:
    LineParser(bool wantName, bool wantBytes, bool seenHeader, bool inSection, Line* line)
        : nameOnly_(wantName), wantBytes_(wantBytes), seenHeader_(seenHeader), inSection_(inSection), line_(line) {}

    bool Add(const char* p, size_t n) {
        if (streaming_) {
            failed_ = !list_.Add(p, n);
            return !failed_;
        }
        head_.append(p, n);
        return decided_ || Decide();
    }
    // After the whole line: whether it parses.
    bool Finish() {
        if (failed_) return false;
        if (!streaming_) return ParseContent<Line, Kind>(head_, seenHeader_, inSection_, line_);
        list_.Finish();
        return true;
    }
    bool Failed() const { return failed_; }

private:
    bool Decide() {
        size_t start = 0;
        const Head head = FindHexList(head_, &start);
        if (head == Head::Undecided) return true;
        decided_ = true;
        if (head == Head::Plain) return true;
        const std::string list = head_.substr(start);
        head_.resize(start);
        if (!ParseContent<Line, Kind>(head_, seenHeader_, inSection_, line_)) {
            failed_ = true;
            return false;
        }
        if (nameOnly_) return false;
        streaming_ = true;
        list_ = HexListReader(wantBytes_ ? &line_->bytes : nullptr);
        failed_ = !list_.Add(list.data(), list.size());
        return !failed_;
    }

    bool nameOnly_;
    bool wantBytes_;
    bool seenHeader_;
    bool inSection_;
    Line* line_;
    std::string head_;
    bool decided_ = false;
    bool streaming_ = false;
    bool failed_ = false;
    HexListReader list_;
};

}  // namespace

bool Document::ReadLine(size_t begin, Want want, bool seenHeader, bool inSection, Line* line, size_t* end) const {
    LineParser<Line, Kind> parser(want == Want::Name, want == Want::Bytes, seenHeader, inSection, line);
    size_t stop = std::string::npos;
    const Walked walked = WalkLine(text_, begin, parser, &stop);
    if (end) *end = stop;
    if (walked == Walked::Unfinished) return false;
    if (walked == Walked::Stopped) return !parser.Failed();  // the name is known
    return parser.Finish();
}

size_t Document::LineEnd(size_t begin) const {
    Skip skip;
    size_t end = text_.size();
    WalkLine(text_, begin, skip, &end);
    return end;
}

std::string Document::SectionKey(size_t begin) const {
    Line line;
    ReadLine(begin, Want::Name, true, true, &line, nullptr);
    return line.key;
}

bool Document::Parse(std::string text) {
    text_ = std::move(text);
    entries_.clear();
    const size_t firstEnd = text_.find('\n');
    const size_t firstLast = firstEnd == std::string::npos ? text_.size() : firstEnd;
    crlf_ = firstLast > 0 && text_[firstLast - 1] == '\r';
    // Room for an entry a line; what is not used is never touched.
    entries_.reserve(static_cast<size_t>(std::count(text_.begin(), text_.end(), '\n')) + 1);

    bool seenHeader = false;
    bool inSection = false;
    size_t begin = 0;
    while (begin < text_.size()) {
        Line line;
        size_t end = 0;
        if (!ReadLine(begin, Want::Kind, seenHeader, inSection, &line, &end)) {
            text_.clear();
            entries_.clear();
            return false;
        }
        seenHeader = seenHeader || line.kind == Kind::Header;
        inSection = inSection || line.kind == Kind::Section;
        if (line.kind != Kind::Other) entries_.emplace_back(begin, line.kind);
        begin = end + 1;
    }
    return true;
}

namespace {
// Whether a section's key is `path` (normalized) or one of its subkeys: either
// makes the key exist.
bool IsKeyOrBelow(const std::string& key, const std::string& path) {
    return EqualNoCase(key, path) ||
           (key.size() > path.size() && key[path.size()] == '\\' && StartsWithNoCase(key, path));
}
}  // namespace

bool Document::HasKey(const std::string& rawPath) const {
    std::string path;
    if (!NormalizeKeyPath(rawPath, &path)) return false;
    if (path.empty()) return true;
    for (const Entry& entry : entries_) {
        if (entry.GetKind() == Kind::Section && IsKeyOrBelow(SectionKey(entry.Begin()), path)) return true;
    }
    return false;
}

bool Document::FindValue(const std::string& path, const std::string& name, uint32_t* type,
                         std::string* bytes) const {
    std::vector<FoundValue> values;
    if (!FindValues(path, {name}, &values) || !values[0].found) return false;
    *type = values[0].type;
    *bytes = std::move(values[0].bytes);
    return true;
}

bool Document::FindValues(const std::string& rawPath, const std::vector<std::string>& names,
                          std::vector<FoundValue>* values) const {
    values->assign(names.size(), FoundValue());
    std::string path;
    if (!NormalizeKeyPath(rawPath, &path)) return false;
    bool exists = path.empty();  // the root always does
    bool inKey = false;
    std::vector<size_t> found(names.size(), std::string::npos);  // the last line of each name
    for (const Entry& entry : entries_) {
        if (entry.GetKind() == Kind::Section) {
            const std::string key = SectionKey(entry.Begin());
            inKey = EqualNoCase(key, path);
            exists = exists || inKey || IsKeyOrBelow(key, path);
        } else if (entry.GetKind() == Kind::Value && inKey) {
            Line line;
            if (!ReadLine(entry.Begin(), Want::Name, true, true, &line, nullptr)) continue;
            for (size_t i = 0; i < names.size(); ++i)
                if (EqualNoCase(line.name, names[i])) found[i] = entry.Begin();
        }
    }
    if (!exists) return false;
    for (size_t i = 0; i < names.size(); ++i) {
        Line line;
        if (found[i] == std::string::npos || !ReadLine(found[i], Want::Bytes, true, true, &line, nullptr)) continue;
        FoundValue& value = (*values)[i];
        value.found = true;
        value.type = line.type;
        value.bytes = std::move(line.bytes);
    }
    return true;
}

std::string Document::FormatValue(const std::string& name, uint32_t type, const std::string& bytes) const {
    std::string text = name.empty() ? "@" : Quote(name);
    text += '=';
    const bool plainText = type == kTypeSz && !bytes.empty() && bytes.back() == '\0' &&
                           bytes.find('\0') == bytes.size() - 1 && !HasLineBreak(bytes);
    char buffer[32];
    if (plainText) {
        text += Quote(bytes.substr(0, bytes.size() - 1));
    } else if (type == kTypeDword && bytes.size() == 4) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
        std::snprintf(buffer, sizeof buffer, "dword:%08x", v);
        text += buffer;
    } else {
        if (type == kTypeBinary) {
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
    if (crlf_) text += '\r';
    return text;
}

void Document::Replace(size_t begin, size_t end, const std::string& raw) {
    text_.replace(begin, end - begin, raw);
    for (Entry& entry : entries_)
        if (entry.Begin() > begin) entry.Move(entry.Begin() - (end - begin) + raw.size());
}

void Document::InsertLine(size_t end, const std::string& raw, size_t index, Kind kind) {
    size_t at = 0;
    size_t inserted = 0;
    if (end == std::string::npos) {
        // A new last line, which ends in a line break.
        if (!text_.empty() && text_.back() != '\n') text_ += '\n';
        at = text_.size();
        text_ += raw;
        text_ += '\n';
    } else if (end < text_.size()) {
        at = end + 1;
        text_.insert(at, raw + '\n');
        inserted = raw.size() + 1;
    } else {
        // After a last line without a line break, which the text keeps doing without.
        at = end + 1;
        text_.insert(end, '\n' + raw);
        inserted = raw.size() + 1;
    }
    if (inserted > 0)
        for (Entry& entry : entries_)
            if (entry.Begin() >= at) entry.Move(entry.Begin() + inserted);
    if (kind != Kind::Other) entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), Entry(at, kind));
}

bool Document::LastLineIsBlank() const {
    // The last line as a whole: what follows the last entry is walked line by
    // line (a line may go on into the next, blank or not).
    size_t begin = entries_.empty() ? 0 : entries_.back().Begin();
    size_t end = LineEnd(begin);
    while (end + 1 < text_.size()) {
        begin = end + 1;
        end = LineEnd(begin);
    }
    return IsBlank(text_.substr(begin, end - begin));
}

void Document::AppendSection(const std::string& path) {
    const std::string cr = crlf_ ? "\r" : "";
    if (!text_.empty() && !LastLineIsBlank()) AppendLine(cr, Kind::Other);
    AppendLine("[" + std::string(kRoot) + (path.empty() ? "" : "\\" + path) + "]" + cr, Kind::Section);
}

bool Document::CreateKey(const std::string& rawPath, bool* changed) {
    *changed = false;
    std::string path;
    if (!NormalizeKeyPath(rawPath, &path)) return false;
    const bool hasHeader = !entries_.empty() && entries_.front().GetKind() == Kind::Header;
    // The root always exists, but a file without its header needs one first.
    if (hasHeader && HasKey(path)) return true;
    if (!hasHeader) {
        text_.clear();  // blank lines and comments only
        entries_.clear();
        AppendLine(crlf_ ? "REGEDIT4\r" : "REGEDIT4", Kind::Header);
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
    size_t existing = std::string::npos;
    std::string existingName;
    size_t lastSection = entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (entry.GetKind() == Kind::Section) {
            inKey = EqualNoCase(SectionKey(entry.Begin()), path);
            if (inKey) lastSection = i;
        } else if (entry.GetKind() == Kind::Value && inKey) {
            Line line;
            if (ReadLine(entry.Begin(), Want::Name, true, true, &line, nullptr) && EqualNoCase(line.name, name)) {
                existing = entry.Begin();
                existingName = line.name;
            }
        }
    }
    if (existing != std::string::npos) {
        Replace(existing, LineEnd(existing), FormatValue(existingName, type, bytes));
        return true;
    }

    if (lastSection == entries_.size()) {
        bool changed = false;
        if (!CreateKey(path, &changed)) return false;
        // The key may have existed only as the parent of other keys.
        if (!changed) AppendSection(path);
        lastSection = entries_.size() - 1;
    }
    // After the section's last value, or right after its header.
    size_t after = lastSection;
    for (size_t i = lastSection + 1; i < entries_.size() && entries_[i].GetKind() != Kind::Section; ++i)
        if (entries_[i].GetKind() == Kind::Value) after = i;
    InsertLine(LineEnd(entries_[after].Begin()), FormatValue(name, type, bytes), after + 1, Kind::Value);
    return true;
}

}  // namespace quelmar::platform::regfile
