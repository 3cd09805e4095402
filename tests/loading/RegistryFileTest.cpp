// SPDX-License-Identifier: MIT
// The registry file that stands for HKEY_CURRENT_USER on POSIX: what a write
// keeps, how value types survive, files it refuses, where the file lives, and
// writers running at the same time.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/RegistryStore.h"
#include "core/platform/Platform.h"
#include "support/TestSupport.h"

namespace quelmar::test {
namespace {

namespace fs = std::filesystem;

// Opened in binary so that line ends and a byte order mark are compared byte for byte. A file that
// does not exist gives an empty text.
std::string ReadText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a settings file of its own. Set and Get go through the platform's registry
// calls, while WriteFile and ReadText reach the file behind them.
class RegistryFile : public testing::Test {
protected:
    std::string File() const { return settings_.File(); }
    void WriteFile(const std::string& text) const {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the next registry call reads it.
        std::ofstream(File(), std::ios::binary) << text;
    }
    // Creates the key if needed and stores the bytes exactly as given. A text needs its closing
    // zero in `bytes` if it is to have one. The key is closed whether or not the value could be
    // written.
    bool Set(const std::string& path, const char* name, uint32_t type, const std::string& bytes) const {
        platform::RegistryKey key = nullptr;
        if (!platform::RegistryCreateKey(path, &key)) return false;
        const bool ok = platform::RegistrySetValue(key, name, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
        platform::RegistryCloseKey(key);
        return ok;
    }
    // False if the key or the value does not exist; `bytes` is then left alone.
    bool Get(const std::string& path, const char* name, uint32_t* type, std::string* bytes) const {
        platform::RegistryKey key = nullptr;
        if (!platform::RegistryOpenKey(path, &key)) return false;
        char buffer[4096];
        // Holds the room in the buffer before the query and the length of the value after it.
        // Values above 4096 bytes need a query of their own, as in
        // LongValueOverManyLinesReadsBack.
        uint32_t size = sizeof buffer;
        const bool ok = platform::RegistryQueryValue(key, name, type, buffer, &size);
        platform::RegistryCloseKey(key);
        if (ok) bytes->assign(buffer, size);
        return ok;
    }

private:
    PrivateSettings settings_;
};

// Holds what a rewrite could easily spoil: a comment, escaped quotes and backslashes, a binary
// value continued on a second line, a typed hex value and the default value "@".
const char kOriginal[] =
    "REGEDIT4\n"
    "\n"
    "; kept as it is\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\n"
    "\"Keep\"=\"yes \\\"quoted\\\" \\\\ back\"\n"
    "\"Blob\"=hex:01,02,03,\\\n"
    "  04,05\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,00\n"
    "@=\"default\"\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Quelmar\\A]\n"
    "\"ArtistTitleSource\"=dword:00000001\n"
    "\"Other\"=hex(2):61,00\n";

TEST_F(RegistryFile, WriteChangesOnlyItsOwnLines) {
    WriteFile(kOriginal);
    // Path and name differ in case from the file and the path ends in a backslash. The value must
    // still be found, and the spelling in the file stays. The bytes are little-endian, so 5 0 0 0
    // becomes dword:00000005.
    ASSERT_TRUE(Set("Software\\quelmar\\a\\", "artisttitlesource", platform::kRegDword, std::string("\5\0\0\0", 4)));
    // A new value goes to the end of its key's section. The closing zero is not written: the two
    // bytes become "x".
    ASSERT_TRUE(Set("Software\\Quelmar\\A\\", "New", platform::kRegSz, std::string("x\0", 2)));
    // A new key gets a section at the end of the file, after an empty line.
    ASSERT_TRUE(Set("Software\\Fresh\\Key\\", "N", platform::kRegDword, std::string("\1\0\0\0", 4)));
    EXPECT_EQ(ReadText(File()),
              "REGEDIT4\n"
              "\n"
              "; kept as it is\n"
              "[HKEY_CURRENT_USER\\Software\\Other]\n"
              "\"Keep\"=\"yes \\\"quoted\\\" \\\\ back\"\n"
              "\"Blob\"=hex:01,02,03,\\\n"
              "  04,05\n"
              "\"Big\"=hex(b):01,00,00,00,00,00,00,00\n"
              "@=\"default\"\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Quelmar\\A]\n"
              "\"ArtistTitleSource\"=dword:00000005\n"
              "\"Other\"=hex(2):61,00\n"
              "\"New\"=\"x\"\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Fresh\\Key]\n"
              "\"N\"=dword:00000001\n");
}

// The first value has 19 characters once the escapes are undone, and the closing zero that the
// file does not show makes 20 bytes. "big" is found although the file says "Big", and the empty
// name stands for "@".
TEST_F(RegistryFile, ReadsEveryValueForm) {
    WriteFile(kOriginal);
    const struct {
        const char* name;
        uint32_t type;
        std::string bytes;
    } cases[] = {
        {"Keep", platform::kRegSz, std::string("yes \"quoted\" \\ back\0", 20)},
        {"Blob", platform::kRegBinary, std::string("\1\2\3\4\5", 5)},
        {"big", platform::kRegQword, std::string("\1\0\0\0\0\0\0\0", 8)},
        {"", platform::kRegSz, std::string("default\0", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t type = 0;
        std::string bytes;
        ASSERT_TRUE(Get("Software\\Other", c.name, &type, &bytes));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bytes, c.bytes);
    }
    uint32_t type = 0;
    std::string bytes;
    EXPECT_FALSE(Get("Software\\Other", "Missing", &type, &bytes));
    // A key that holds only other keys exists too.
    EXPECT_TRUE(Get("Software\\Quelmar\\A", "Other", &type, &bytes));
    // The file has no section for this key, only for its subkey A.
    platform::RegistryKey key = nullptr;
    ASSERT_TRUE(platform::RegistryOpenKey("Software\\Quelmar", &key));
    platform::RegistryCloseKey(key);
    // Software\Quel is only the beginning of a name, not a whole path element, so it must not
    // match.
    EXPECT_FALSE(platform::RegistryOpenKey("Software\\Quel", &key));
}

// One look for several values finds each as a look for it alone would: the last
// line of a name counts, in any section of the key (its name in any case), and
// never one of a subkey's.
TEST_F(RegistryFile, SeveralValuesAreFoundInOneLook) {
    WriteFile("REGEDIT4\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\A]\n"
              "\"One\"=dword:00000001\n"
              "\"Two\"=\"first\"\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\A\\Sub]\n"
              "\"One\"=dword:00000009\n"
              "\"Sub only\"=dword:00000002\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\a]\n"
              "\"two\"=\"second\"\n"
              "\"Three\"=hex:01,02\n");
    const std::vector<std::string> names = {"One", "TWO", "Three", "Sub only", "Missing"};
    // For Software\A the name TWO gives "second", because the later section [..\a] is the same key
    // and its line comes last. One stays 1 there, since the 9 belongs to the subkey. In the subkey
    // itself One is 9, written as octal 11.
    const struct {
        const char* key;
        bool exists;
        std::vector<std::string> found;  // the bytes of each name, "-" for none
    } cases[] = {
        {"Software\\A", true, {std::string("\1\0\0\0", 4), std::string("second\0", 7), "\1\2", "-", "-"}},
        {"Software\\A\\Sub\\", true, {std::string("\11\0\0\0", 4), "-", "-", std::string("\2\0\0\0", 4), "-"}},
        {"Software", true, {"-", "-", "-", "-", "-"}},  // a key that holds only other keys
        {"Software\\B", false, {"-", "-", "-", "-", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<platform::RegistryValueRead> reads;
        for (const std::string& name : names) {
            platform::RegistryValueRead read;
            read.name = name;
            // Well above the longest value here, so the limit does not decide any of the results.
            read.maxSize = 100;
            reads.push_back(read);
        }
        // The result tells whether the key exists, not whether a value was found: Software gives
        // true with all five names missing.
        EXPECT_EQ(platform::RegistryReadValues(c.key, &reads), c.exists);
        for (size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(reads[i].found ? reads[i].bytes : std::string("-"), c.found[i]);
        }
    }
}

// The cases are values that the simple forms "..." and dword: cannot show as they are: a text
// without its closing zero, one with a line break, a dword of three bytes, a type without a name.
// Since "ab" read from quotes would come back with a zero as a third byte, it must be kept apart
// from such a text.
TEST_F(RegistryFile, ValueTypesAndBytesSurviveExactly) {
    const struct {
        const char* name;
        uint32_t type;
        std::string bytes;
    } cases[] = {
        {"text", platform::kRegSz, std::string("plain\0", 6)},
        {"text without zero", platform::kRegSz, std::string("ab", 2)},
        {"text with line break", platform::kRegSz, std::string("a\nb\0", 4)},
        {"empty text", platform::kRegSz, std::string(1, '\0')},
        {"no bytes", platform::kRegSz, std::string()},
        {"short dword", platform::kRegDword, std::string("\1\2\3", 3)},
        {"expandable", platform::kRegExpandSz, std::string("%x%\0", 4)},
        {"multi", platform::kRegMultiSz, std::string("a\0b\0\0", 5)},
        {"qword", platform::kRegQword, std::string("\1\2\3\4\5\6\7\x08", 8)},
        {"long binary", platform::kRegBinary, std::string(300, '\x7f')},
        {"odd type", 0x1234, std::string("\xff", 1)},
        {"quote \" and \\ in name", platform::kRegDword, std::string("\0\0\0\x80", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Set("Software\\Types", c.name, c.type, c.bytes));
    }
    // Replaces the first value after the others were stored. The loop below expects the new text
    // for it and the old bytes for the rest.
    ASSERT_TRUE(Set("Software\\Types", "text", platform::kRegSz, std::string("again\0", 6)));
    // A separate loop, so that each value is read only after all the writes that followed it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t type = 0;
        std::string bytes;
        ASSERT_TRUE(Get("Software\\Types", c.name, &type, &bytes));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bytes, std::string(c.name) == "text" ? std::string("again\0", 6) : c.bytes);
    }
}

TEST_F(RegistryFile, FileThatDoesNotParseIsLeftAsItIs) {
    // In order: no header, a value before the first section, a root key other than
    // HKEY_CURRENT_USER, a section that deletes a key, an unknown value type, a continued line
    // with nothing after it, nine digits in a dword, a quote that is not closed, and a line that
    // deletes a value.
    const char* texts[] = {
        "garbage\n",
        "REGEDIT4\n\"v\"=dword:00000001\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n",
        "REGEDIT4\n[-HKEY_CURRENT_USER\\X]\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\X]\n\"v\"=bogus:1\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\X]\n\"v\"=hex:01,\\\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\X]\n\"v\"=dword:123456789\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\X]\n\"v\"=\"unterminated\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\X]\n\"v\"=-\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        WriteFile(text);
        // A write has to refuse such a file, because writing it anew from what was understood
        // would lose the rest.
        EXPECT_FALSE(core::WriteRegistryNumber("C", "P", "Quelmar", nullptr, "N", 1));
        EXPECT_FALSE(core::WriteRegistryText("C", "P", "Quelmar", nullptr, "T", "t"));
        EXPECT_EQ(ReadText(File()), text);
        // Any number that the file does not offer: a read that fails must leave the caller's value
        // alone.
        uint32_t target = 9;
        EXPECT_FALSE(core::ReadRegistryNumber("C", "P", "Quelmar", nullptr, "N", &target));
        EXPECT_EQ(target, 9u);
    }
}

// The added line takes the \r\n of the file, so the file does not end up with two kinds of line
// ends.
TEST_F(RegistryFile, LineEndsOfTheFileAreKept) {
    WriteFile("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"1\"\r\n");
    ASSERT_TRUE(Set("K", "b", platform::kRegSz, std::string("2\0", 2)));
    EXPECT_EQ(ReadText(File()), "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"1\"\r\n\"b\"=\"2\"\r\n");
}

// The header is recognized behind the mark: no second one is added, and the mark stays in front.
TEST_F(RegistryFile, ByteOrderMarkIsKept) {
    WriteFile("\xEF\xBB\xBFREGEDIT4\n");
    ASSERT_TRUE(Set("K", "a", platform::kRegDword, std::string("\1\0\0\0", 4)));
    EXPECT_EQ(ReadText(File()), "\xEF\xBB\xBFREGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:00000001\n");
}

// A settings file may be a link to a file kept elsewhere. Replacing it under its own name would
// put an ordinary file in place of the link and leave the target with the old content.
TEST_F(RegistryFile, SymbolicLinkStaysAndItsTargetIsReplaced) {
    TempFolder elsewhere;
    const fs::path target = elsewhere.Path() / "real.reg";
    std::ofstream(target, std::ios::binary) << "REGEDIT4\n";
    // Throws if the name is taken, so the test relies on PrivateSettings not having made the file
    // yet.
    fs::create_symlink(target, File());
    ASSERT_TRUE(Set("K", "a", platform::kRegDword, std::string("\1\0\0\0", 4)));
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(ReadText(target.string()), "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:00000001\n");
}

// An empty path means HKEY_CURRENT_USER itself. A header that is present is not repeated. In a
// file without one, the comment is not carried over, while kOriginal shows that a comment below
// the header is.
TEST_F(RegistryFile, FileWithoutKeysGetsItsHeaderOnTheFirstWrite) {
    const struct {
        const char* before;
        const char* key;
        const char* after;
    } cases[] = {
        {"", "Software\\C\\P\\Quelmar\\",
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\C\\P\\Quelmar]\n\"N\"=dword:00000001\n"},
        // The root key exists in every file, but not its header or section.
        {"", "", "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"N\"=dword:00000001\n"},
        {"; a comment\n\n", "", "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"N\"=dword:00000001\n"},
        {"REGEDIT4\n", "", "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\"N\"=dword:00000001\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + "|" + c.key);
        WriteFile(c.before);
        ASSERT_TRUE(Set(c.key, "N", platform::kRegDword, std::string("\1\0\0\0", 4)));
        EXPECT_EQ(ReadText(File()), c.after);
        uint32_t type = 0;
        std::string bytes;
        EXPECT_TRUE(Get(c.key, "N", &type, &bytes)) << "the file parses again";
    }
}

TEST_F(RegistryFile, LongValueOverManyLinesReadsBack) {
    // 256 KiB under an unrelated key, about 25 bytes a line as the registry
    // editor writes it, with the line ends and indents it uses.
    std::string bytes;
    // Keeps the low byte of i * 7. As 7 is odd, all 256 byte values occur before the pattern
    // repeats, so a lost or moved byte shows up in the comparison.
    for (int i = 0; i < 256 * 1024; ++i) bytes += static_cast<char>(i * 7);
    std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Big]\r\n\"Blob\"=hex:";
    char hex[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The cast keeps a byte from 0x80 up from being sign-extended, which would print more than
        // two digits.
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
        text += hex;
        // Each line ends after eight bytes with a comma and a backslash, and the next one is
        // indented by two spaces. The last byte gets no comma, since that would announce another
        // one.
        if (i + 1 < bytes.size()) text += (i % 8 == 7) ? ",\\\r\n  " : ",";
    }
    // A small key behind the large one, to show that reading goes on at the right place after the
    // long value.
    text += "\r\n\r\n[HKEY_CURRENT_USER\\Software\\Small]\r\n\"N\"=dword:00000002\r\n";
    WriteFile(text);
    uint32_t type = 0;
    std::string read;
    platform::RegistryKey key = nullptr;
    ASSERT_TRUE(platform::RegistryOpenKey("Software\\Big", &key));
    // Just as large as the value, which must be enough. Get cannot be used for it because its
    // buffer ends at 4096 bytes.
    std::vector<char> buffer(bytes.size());
    uint32_t size = static_cast<uint32_t>(buffer.size());
    EXPECT_TRUE(platform::RegistryQueryValue(key, "Blob", &type, buffer.data(), &size));
    platform::RegistryCloseKey(key);
    EXPECT_EQ(type, platform::kRegBinary);
    EXPECT_EQ(std::string(buffer.data(), size), bytes);
    ASSERT_TRUE(Get("Software\\Small", "N", &type, &read));
    EXPECT_EQ(read, std::string("\2\0\0\0", 4));
}

// With company and product empty, Software, two empty elements and Quelmar are joined by three
// backslashes. With only the company empty, there are two in front of P. Dropping empty elements
// would make different settings share one key.
TEST_F(RegistryFile, EmptyElementsOfAPathAreKept) {
    ASSERT_TRUE(core::WriteRegistryNumber("", "", "Quelmar", nullptr, "N", 1));
    ASSERT_TRUE(core::WriteRegistryNumber("", "P", "Quelmar", nullptr, "N", 2));
    const std::string text =
        "REGEDIT4\n\n"
        "[HKEY_CURRENT_USER\\Software\\\\\\Quelmar]\n\"N\"=dword:00000001\n\n"
        "[HKEY_CURRENT_USER\\Software\\\\P\\Quelmar]\n\"N\"=dword:00000002\n";
    EXPECT_EQ(ReadText(File()), text);
    uint32_t value = 0;
    EXPECT_TRUE(core::ReadRegistryNumber("", "", "Quelmar", nullptr, "N", &value));
    EXPECT_EQ(value, 1u);
    // An empty last element would stand in a section header as the trailing
    // backslash that is dropped: such a path is refused.
    EXPECT_FALSE(core::WriteRegistryNumber("Quelmar", "", "", nullptr, "N", 3));
    EXPECT_EQ(ReadText(File()), text);
}

// Two levels of folders are missing at the start. Reads must give their defaults and leave the
// disk as it was; only a write may create them.
TEST(RegistryFileLocation, FolderIsMadeOnFirstWriteAndNeverByReads) {
    TempFolder root;
    const fs::path file = root.Path() / "a" / "b" / "registry.reg";
    std::string previous;
    // Remembers whether the variable was set at all, so that the last line can restore an unset
    // one as unset and not as empty.
    const bool hadPrevious = platform::GetEnvironment("QUELMAR_REGISTRY", &previous);
    platform::SetEnvironment("QUELMAR_REGISTRY", file.string().c_str());

    uint32_t target = 0;
    EXPECT_FALSE(core::ReadRegistryNumber("C", "P", "Quelmar", nullptr, "N", &target));
    EXPECT_EQ(core::ReadRegistryText("C", "P", "Quelmar", nullptr, "T"), "");
    EXPECT_FALSE(fs::exists(root.Path() / "a"));
    ASSERT_TRUE(core::WriteRegistryNumber("C", "P", "Quelmar", nullptr, "N", 1));
    ASSERT_TRUE(core::WriteRegistryText("C", "P", "Quelmar", nullptr, "T", "x"));
    EXPECT_TRUE(fs::exists(file));
    // Nothing is left over from the replacements but the lock file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));

    platform::SetEnvironment("QUELMAR_REGISTRY", hadPrevious ? previous.c_str() : nullptr);
}

// Checks the order of the choices: without QUELMAR_REGISTRY the file goes below XDG_CONFIG_HOME,
// and without that below .config in HOME. Both variables point to temporary folders, so the user's
// own settings are not touched.
TEST(RegistryFileLocation, ConfigFolderWhenNoFileIsNamed) {
    TempFolder xdg;
    TempFolder home;
    const char* names[] = {"QUELMAR_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) had[i] = platform::GetEnvironment(names[i], &saved[i]);

    platform::SetEnvironment("QUELMAR_REGISTRY", nullptr);
    platform::SetEnvironment("XDG_CONFIG_HOME", xdg.String().c_str());
    platform::SetEnvironment("HOME", home.String().c_str());
    // EXPECT and not ASSERT, here and below: a failure must not leave the test before the
    // environment is restored at its end.
    EXPECT_TRUE(core::WriteRegistryNumber("C", "P", "Quelmar", nullptr, "N", 1));
    EXPECT_TRUE(fs::exists(xdg.Path() / "quelmar" / "registry.reg"));
    platform::SetEnvironment("XDG_CONFIG_HOME", nullptr);
    EXPECT_TRUE(core::WriteRegistryNumber("C", "P", "Quelmar", nullptr, "N", 1));
    EXPECT_TRUE(fs::exists(home.Path() / ".config" / "quelmar" / "registry.reg"));

    for (int i = 0; i < 3; ++i) platform::SetEnvironment(names[i], had[i] ? saved[i].c_str() : nullptr);
}

// Each write changes one value but replaces the whole file, so two writers that started from the
// same content would lose one of the changes. Four threads with 25 names each must leave all 100
// values.
TEST_F(RegistryFile, WritersAtTheSameTimeLoseNothing) {
    struct Writer {
        int id;
        bool ok = true;
    } writers[4] = {{0}, {1}, {2}, {3}};
    {
        // The inner block destroys the thread objects before the results are read; the test relies
        // on this waiting for the threads to end.
        std::vector<std::unique_ptr<platform::Thread>> threads;
        for (Writer& w : writers)
            threads.push_back(std::make_unique<platform::Thread>(
                [](void* p) {
                    auto* writer = static_cast<Writer*>(p);
                    for (int i = 0; i < 25; ++i) {
                        const std::string name = "v" + std::to_string(writer->id) + "_" + std::to_string(i);
                        // The call stands before the && so that it is made even after a failure,
                        // while one failed write still keeps ok false to the end.
                        writer->ok = core::WriteRegistryNumber("C", "P", "Quelmar", nullptr, name.c_str(),
                                                               static_cast<uint32_t>(i)) && writer->ok;
                    }
                },
                &w));
    }
    for (const Writer& w : writers) {
        EXPECT_TRUE(w.ok);
        for (int i = 0; i < 25; ++i) {
            const std::string name = "v" + std::to_string(w.id) + "_" + std::to_string(i);
            // Outside the range 0 to 24 that is written, so a read that leaves it alone cannot
            // pass for a match.
            uint32_t value = 1000;
            EXPECT_TRUE(core::ReadRegistryNumber("C", "P", "Quelmar", nullptr, name.c_str(), &value)) << name;
            EXPECT_EQ(value, static_cast<uint32_t>(i));
        }
    }
}

}  // namespace
}  // namespace quelmar::test
