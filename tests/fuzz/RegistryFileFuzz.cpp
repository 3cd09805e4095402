// SPDX-License-Identifier: MIT
// The settings-file reader and writer. Any text either parses or is refused; a
// text that parses comes back unchanged when nothing is written, and a value
// written into it (or into an empty file) reads back as written from the new
// text, which parses again.
//
// Input: the file's text. Its first bytes up to two zero bytes, when present,
// also give a key path and a value name; the rest are the value's bytes, and the
// first of them its type.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "core/platform/posix/RegistryFile.h"

using quelmar::platform::regfile::Document;

namespace {

void WriteAndReadBack(const Document& original, const std::string& path, const std::string& name,
                      uint32_t type, const std::string& bytes) {
    Document document = original;
    if (!document.SetValue(path, name, type, bytes)) return;
    const std::string text = document.Text();
    Document reread;
    FUZZ_CHECK(reread.Parse(text));
    FUZZ_CHECK(reread.Text() == text);
    uint32_t readType = 0;
    std::string readBytes;
    FUZZ_CHECK(reread.FindValue(path, name, &readType, &readBytes));
    FUZZ_CHECK(readType == type);
    FUZZ_CHECK(readBytes == bytes);
    FUZZ_CHECK(reread.HasKey(path));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    Document parsed;
    const bool parses = parsed.Parse(input);
    if (parses) FUZZ_CHECK(parsed.Text() == input);

    const size_t first = input.find('\0');
    const size_t second = first == std::string::npos ? first : input.find('\0', first + 1);
    if (second == std::string::npos) {
        if (parses) WriteAndReadBack(parsed, "Software\\Fuzz\\Quelmar\\", "Value", 4, std::string("\1\2\3\4", 4));
        return 0;
    }
    const std::string path = input.substr(0, first);
    const std::string name = input.substr(first + 1, second - first - 1);
    std::string bytes = input.substr(second + 1);
    uint32_t type = 1;
    if (!bytes.empty()) {
        type = static_cast<unsigned char>(bytes[0]) % 12;
        bytes.erase(0, 1);
    }
    WriteAndReadBack(Document(), path, name, type, bytes);
    // A few well-formed files to write into, whatever the input was.
    static const char* const kFiles[] = {
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"Keep\"=\"yes\"\n",
        "\xEF\xBB\xBFREGEDIT4\r\n\r\n[HKEY_CURRENT_USER]\r\n@=hex:01,02,\\\r\n  03\r\n",
        "; only a comment\n",
    };
    for (const char* file : kFiles) {
        Document document;
        FUZZ_CHECK(document.Parse(file));
        WriteAndReadBack(document, path, name, type, bytes);
    }
    return 0;
}
