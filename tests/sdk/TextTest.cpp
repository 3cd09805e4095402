// SPDX-License-Identifier: MIT
// The shared text helpers: comparison without ASCII case and the file name that
// a URL's path element stands for.
#include <gtest/gtest.h>

#include "quelmar/Text.h"

namespace quelmar::test {
namespace {

TEST(Text, ComparesWithoutAsciiCaseOnly) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
        bool starts;  // a starts with b
    } cases[] = {
        {"FLAC", "flac", true, true},
        {"Http://x", "http://", false, true},
        {"ht", "http://", false, false},    // shorter than the prefix
        {"", "", true, true},
        {"\xC4", "\xE4", false, false},     // letters outside ASCII keep their case
        {"[", "{", false, false},           // '[' is not 'Z' + 1 folded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(text::EqualNoCase(c.a, c.b), c.equal);
        EXPECT_EQ(text::StartsWithNoCase(c.a, c.b), c.starts);
    }
    EXPECT_EQ(text::LowerAscii(std::string("MiXeD 1.WAV")), "mixed 1.wav");
}

TEST(Text, DecodesTheFileNameOfAUrlElement) {
    const struct {
        const char* element;
        const char* alsoReplaced;
        const char* name;
    } cases[] = {
        {"Some%20Band%20-%20Song.wav", "", "Some Band - Song.wav"},
        {"%41%62", "", "Ab"},                 // an escape at the very end
        {"100%", "", "100%"},                 // cut short: kept as it is
        {"a%4", "", "a%4"},
        {"a%zz", "", "a%zz"},                 // not hexadecimal
        {"%2e%2E/x", "", "_x"},               // dots decoded, then stripped; '/' replaced
        {"a%2Fb%5Cc%00d%7Fe", "", "a_b_c_d_e"},
        {"C%3A%5Cfile", ":", "C__file"},
        {"C%3Afile", "", "C:file"},
        {". .hidden", "", "hidden"},
        {"...", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(text::DecodeUrlName(c.element, c.alsoReplaced), c.name);
    }
}

}  // namespace
}  // namespace quelmar::test
