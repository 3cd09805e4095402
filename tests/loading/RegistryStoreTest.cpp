// SPDX-License-Identifier: MIT
// The four registry operations on the platform's store (the registry under
// HKEY_CURRENT_USER on Windows, the registry file elsewhere), and the settings
// that Initialize reads and Finish writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "core/RegistryStore.h"
#include "core/platform/Platform.h"
#include "loading/LoadingSupport.h"

namespace quelmar::test {
namespace {

using core::ReadRegistryNumber;
using core::ReadRegistryText;
using core::WriteRegistryNumber;
using core::WriteRegistryText;

class RegistryStore : public testing::Test {
protected:
    RegistryStore() : company_("QuelmarTest" + std::to_string(std::random_device()())) {}
    ~RegistryStore() override { RemoveTestCompanyKey(company_); }

    const char* Company() const { return company_.c_str(); }
    std::string KeyPath() const { return "Software\\" + company_ + "\\B\\Quelmar"; }

    void Store(const char* name, uint32_t type, const std::string& bytes) const {
        platform::RegistryKey key = nullptr;
        ASSERT_TRUE(platform::RegistryCreateKey(KeyPath(), &key));
        EXPECT_TRUE(platform::RegistrySetValue(key, name, type, bytes.data(), static_cast<uint32_t>(bytes.size())));
        platform::RegistryCloseKey(key);
    }
    // The value as stored: its type and bytes; false when it is missing.
    bool Stored(const std::string& path, const char* name, uint32_t* type, std::string* bytes) const {
        platform::RegistryKey key = nullptr;
        if (!platform::RegistryOpenKey(path, &key)) return false;
        char buffer[2048];
        uint32_t size = sizeof buffer;
        const bool ok = platform::RegistryQueryValue(key, name, type, buffer, &size);
        platform::RegistryCloseKey(key);
        if (ok) bytes->assign(buffer, size);
        return ok;
    }
    bool KeyExists(const std::string& path) const {
        platform::RegistryKey key = nullptr;
        if (!platform::RegistryOpenKey(path, &key)) return false;
        platform::RegistryCloseKey(key);
        return true;
    }

private:
    PrivateSettings settings_;
    std::string company_;
};

TEST_F(RegistryStore, KeyPathHasFourPartsAndATrailingBackslash) {
    EXPECT_EQ(core::RegistryKeyPath("A", "B", "Quelmar", nullptr), "Software\\A\\B\\Quelmar\\");
    EXPECT_EQ(core::RegistryKeyPath("A", "B", "Quelmar", "D"), "Software\\A\\B\\Quelmar\\D");
    EXPECT_EQ(core::RegistryKeyPath("", "B", "Quelmar", nullptr), "Software\\\\B\\Quelmar\\");
}

TEST_F(RegistryStore, WriteCreatesThePathAndReadCreatesNothing) {
    uint32_t target = 7;
    EXPECT_FALSE(ReadRegistryNumber(Company(), "B", "Quelmar", nullptr, "N", &target));
    EXPECT_EQ(ReadRegistryText(Company(), "B", "Quelmar", nullptr, "T"), "");
    EXPECT_EQ(target, 7u);
    EXPECT_FALSE(KeyExists("Software\\" + std::string(Company())));

    ASSERT_TRUE(WriteRegistryNumber(Company(), "B", "Quelmar", nullptr, "N", 0x01020304));
    ASSERT_TRUE(WriteRegistryText(Company(), "B", "Quelmar", nullptr, "T", "a?b"));
    // The trailing backslash names the same key as the path without it.
    uint32_t type = 0;
    std::string bytes;
    ASSERT_TRUE(Stored(KeyPath(), "N", &type, &bytes));
    EXPECT_EQ(type, platform::kRegDword);
    EXPECT_EQ(bytes, std::string("\x04\x03\x02\x01", 4));
    ASSERT_TRUE(Stored(KeyPath(), "T", &type, &bytes));
    EXPECT_EQ(type, platform::kRegSz);
    EXPECT_EQ(bytes, std::string("a?b\0", 4));

    EXPECT_TRUE(ReadRegistryNumber(Company(), "B", "Quelmar", nullptr, "N", &target));
    EXPECT_EQ(target, 0x01020304u);
    EXPECT_EQ(ReadRegistryText(Company(), "B", "Quelmar", nullptr, "T"), "a?b");
    // Names compare without regard to case.
    EXPECT_EQ(ReadRegistryText(Company(), "b", "QUELMAR", nullptr, "t"), "a?b");
}

TEST_F(RegistryStore, NumberReadTakesAnyValueOfAtMostFourBytes) {
    const struct {
        const char* name;
        uint32_t type;
        std::string bytes;
        bool ok;
        uint32_t result;  // from 0xAABBCCDD
    } cases[] = {
        {"dword", platform::kRegDword, std::string("\x78\x56\x34\x12", 4), true, 0x12345678u},
        {"text 1", platform::kRegSz, std::string("1\0", 2), true, 0xAABB0031u},
        {"one byte", platform::kRegBinary, std::string("\x01", 1), true, 0xAABBCC01u},
        {"no bytes", platform::kRegBinary, std::string(), true, 0xAABBCCDDu},
        {"qword", platform::kRegQword, std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8), false, 0xAABBCCDDu},
        {"five bytes", platform::kRegBinary, std::string("\x01\x02\x03\x04\x05", 5), false, 0xAABBCCDDu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store(c.name, c.type, c.bytes);
        uint32_t target = 0xAABBCCDDu;
        EXPECT_EQ(ReadRegistryNumber(Company(), "B", "Quelmar", nullptr, c.name, &target), c.ok);
        EXPECT_EQ(target, c.result);
    }
    uint32_t target = 5;
    EXPECT_FALSE(ReadRegistryNumber(Company(), "B", "Quelmar", nullptr, "missing", &target));
    EXPECT_EQ(target, 5u);
}

TEST_F(RegistryStore, TextReadTakesOnlyPlainTextsThatFit) {
    const std::string fits(999, 'k');
    const std::string tooLong(1000, 'k');
    const struct {
        const char* name;
        uint32_t type;
        std::string bytes;
        std::string result;
    } cases[] = {
        {"plain", platform::kRegSz, std::string("a?b\0", 4), "a?b"},
        {"cut at zero", platform::kRegSz, std::string("ab\0cd\0", 6), "ab"},
        {"expandable", platform::kRegExpandSz, std::string("a?b\0", 4), ""},
        {"binary", platform::kRegBinary, std::string("ab", 2), ""},
        {"999 characters", platform::kRegSz, fits + '\0', fits},
        {"1000 characters", platform::kRegSz, tooLong + '\0', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store(c.name, c.type, c.bytes);
        EXPECT_EQ(ReadRegistryText(Company(), "B", "Quelmar", nullptr, c.name), c.result);
    }
}

TEST_F(RegistryStore, EmptyTextIsStoredAsOneZeroByte) {
    ASSERT_TRUE(WriteRegistryText(Company(), "B", "Quelmar", nullptr, "T", ""));
    uint32_t type = 0;
    std::string bytes;
    ASSERT_TRUE(Stored(KeyPath(), "T", &type, &bytes));
    EXPECT_EQ(type, platform::kRegSz);
    EXPECT_EQ(bytes, std::string(1, '\0'));
}

TEST_F(RegistryStore, MissingPartFailsWithoutWriting) {
    const char* c = Company();
    uint32_t target = 3;
    const char* parts[][4] = {{nullptr, "B", "Quelmar", "V"}, {c, nullptr, "Quelmar", "V"},
                              {c, "B", nullptr, "V"}, {c, "B", "Quelmar", nullptr}};
    for (auto& p : parts) {
        EXPECT_FALSE(WriteRegistryNumber(p[0], p[1], p[2], nullptr, p[3], 1));
        EXPECT_FALSE(WriteRegistryText(p[0], p[1], p[2], nullptr, p[3], "x"));
        EXPECT_FALSE(ReadRegistryNumber(p[0], p[1], p[2], nullptr, p[3], &target));
        EXPECT_EQ(ReadRegistryText(p[0], p[1], p[2], nullptr, p[3]), "");
    }
    EXPECT_EQ(target, 3u);
    EXPECT_FALSE(KeyExists("Software\\" + std::string(c)));
}

// ---- The settings that Initialize reads and Finish writes ---------------------

std::string SettingsPath(const LoadingSession& session) {
    return "Software\\" + session.Company() + "\\" + LoadingSession::kProduct + "\\Quelmar\\";
}

// An order that this process changes (here one more key) is written joined;
// one that it leaves as it read it stays as stored.
TEST(Settings, OrderTextIsSplitOnReadAndJoinedOnWrite) {
    const struct {
        const char* stored;
        std::vector<std::string> keys;
        const char* written;
    } cases[] = {
        {"a??b?", {"a", "b"}, "a?b?z"},
        {"?", {}, "z"},
        {"", {}, "z"},
        {"x", {"x"}, "x?z"},
        {"??{key one}?{key two}", {"{key one}", "{key two}"}, "{key one}?{key two}?z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        for (bool change : {false, true}) {
            LoadingSession session;
            const std::string company = session.Company();
            ASSERT_TRUE(WriteRegistryText(company.c_str(), LoadingSession::kProduct, "Quelmar", nullptr,
                                          "SourceComponentOrder", c.stored));
            ASSERT_TRUE(session.Manager()->Initialize());
            EXPECT_EQ(session.Core()->Order().SavedOrder(), c.keys);
            if (change) session.Core()->Order().AppendSavedOrder({"z"});
            ASSERT_TRUE(session.Manager()->Finish());
            EXPECT_EQ(ReadRegistryText(company.c_str(), LoadingSession::kProduct, "Quelmar", nullptr,
                                       "SourceComponentOrder"),
                      change ? c.written : c.stored);
        }
    }
}

// Two processes share the store: what one changed while the other ran survives
// the other's shutdown, unless the other changed that value too. Values that are
// missing, or stored in another form than shutdown writes, are written.
TEST(Settings, ShutdownWritesOnlyWhatThisProcessChanged) {
    const char* product = LoadingSession::kProduct;
    const struct {
        const char* what;
        bool changeHere;        // this process changes all three values
        bool otherRemoves;      // the other process removes the key's values
        bool otherWritesForms;  // ... or stores them in other forms
    } cases[] = {
        {"the other's changes survive", false, false, false},
        {"this process's changes win", true, false, false},
        {"missing values are written", false, true, false},
        {"values of another form are written", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateSettings settings;
        LoadingSession session;
        const std::string company = session.Company();
        const char* co = company.c_str();
        ASSERT_TRUE(WriteRegistryNumber(co, product, "Quelmar", nullptr, "ArtistTitleSource", 1));
        ASSERT_TRUE(WriteRegistryNumber(co, product, "Quelmar", nullptr, "ArtistTitle_FileNameFormat", 1));
        ASSERT_TRUE(WriteRegistryText(co, product, "Quelmar", nullptr, "SourceComponentOrder", "a?b"));
        ASSERT_TRUE(session.Manager()->Initialize());

        // Meanwhile, another process.
        if (c.otherRemoves) {
            ClearTestSettings(company);
        } else if (c.otherWritesForms) {
            platform::RegistryKey k = nullptr;
            ASSERT_TRUE(platform::RegistryCreateKey(SettingsPath(session), &k));
            EXPECT_TRUE(platform::RegistrySetValue(k, "ArtistTitleSource", platform::kRegSz, "2", 2));
            EXPECT_TRUE(platform::RegistrySetValue(k, "ArtistTitle_FileNameFormat", platform::kRegBinary, "\2", 1));
            EXPECT_TRUE(platform::RegistrySetValue(k, "SourceComponentOrder", platform::kRegExpandSz, "c", 2));
            platform::RegistryCloseKey(k);
        } else {
            ASSERT_TRUE(WriteRegistryNumber(co, product, "Quelmar", nullptr, "ArtistTitleSource", 2));
            ASSERT_TRUE(WriteRegistryNumber(co, product, "Quelmar", nullptr, "ArtistTitle_FileNameFormat", 2));
            ASSERT_TRUE(WriteRegistryText(co, product, "Quelmar", nullptr, "SourceComponentOrder", "c"));
        }
        ASSERT_TRUE(WriteRegistryNumber(co, product, "Quelmar", "Other", "Keep", 42));  // a neighbour that stays

        if (c.changeHere) {
            session.Core()->ArtistTitle().Set(3, 3);
            session.Core()->Order().AppendSavedOrder({"d"});
        }
        ASSERT_TRUE(session.Manager()->Finish());

        const bool ours = c.changeHere || c.otherRemoves || c.otherWritesForms;
        uint32_t source = 0, format = 0;
        EXPECT_TRUE(ReadRegistryNumber(co, product, "Quelmar", nullptr, "ArtistTitleSource", &source));
        EXPECT_TRUE(ReadRegistryNumber(co, product, "Quelmar", nullptr, "ArtistTitle_FileNameFormat", &format));
        EXPECT_EQ(source, ours ? (c.changeHere ? 3u : 1u) : 2u);
        EXPECT_EQ(format, ours ? (c.changeHere ? 3u : 1u) : 2u);
        EXPECT_EQ(ReadRegistryText(co, product, "Quelmar", nullptr, "SourceComponentOrder"),
                  ours ? (c.changeHere ? "a?b?d" : "a?b") : "c");
        uint32_t kept = 0;
        EXPECT_TRUE(ReadRegistryNumber(co, product, "Quelmar", "Other", "Keep", &kept));
        EXPECT_EQ(kept, 42u);
    }
}

TEST(Settings, ArtistTitleValuesAreReadOnceAndWrittenBack) {
    LoadingSession session;
    const std::string company = session.Company();
    const char* product = LoadingSession::kProduct;
    ASSERT_TRUE(WriteRegistryNumber(company.c_str(), product, "Quelmar", nullptr, "ArtistTitleSource", 2));
    ASSERT_TRUE(WriteRegistryNumber(company.c_str(), product, "Quelmar", nullptr, "ArtistTitle_FileNameFormat", 3));
    ASSERT_TRUE(session.Manager()->Initialize());
    EXPECT_EQ(session.Core()->ArtistTitle().Get().source, 2);
    EXPECT_EQ(session.Core()->ArtistTitle().Get().format, 3);
    session.Core()->ArtistTitle().Set(5, 6);
    ASSERT_TRUE(session.Manager()->Finish());

    uint32_t source = 0;
    uint32_t format = 0;
    EXPECT_TRUE(ReadRegistryNumber(company.c_str(), product, "Quelmar", nullptr, "ArtistTitleSource", &source));
    EXPECT_TRUE(
        ReadRegistryNumber(company.c_str(), product, "Quelmar", nullptr, "ArtistTitle_FileNameFormat", &format));
    EXPECT_EQ(source, 5u);
    EXPECT_EQ(format, 6u);
    EXPECT_EQ(SettingsPath(session), core::RegistryKeyPath(company.c_str(), product, "Quelmar", nullptr));
}

TEST(Settings, UnreadableValuesLeaveTheFields) {
    LoadingSession session;
    const std::string company = session.Company();
    platform::RegistryKey key = nullptr;
    ASSERT_TRUE(platform::RegistryCreateKey(SettingsPath(session), &key));
    const char qword[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(platform::RegistrySetValue(key, "ArtistTitleSource", platform::kRegQword, qword, 8));
    EXPECT_TRUE(platform::RegistrySetValue(key, "SourceComponentOrder", platform::kRegExpandSz, "a?b", 4));
    platform::RegistryCloseKey(key);
    ASSERT_TRUE(session.Manager()->Initialize());
    EXPECT_EQ(session.Core()->ArtistTitle().Get().source, 0);
    EXPECT_EQ(session.Core()->ArtistTitle().Get().format, 0);
    EXPECT_TRUE(session.Core()->Order().SavedOrder().empty());
}

// IStoredSettings works on the store itself, also before Initialize.
TEST(Settings, StoredSettingsReadAndWriteTheStoreDirectly) {
    LoadingSession session;
    const std::string company = session.Company();
    const char* product = LoadingSession::kProduct;
    auto stored = Query<IStoredSettings>(session.Manager());
    ASSERT_TRUE(stored);

    const struct {
        int32_t which;
        const char* valueName;
    } cases[] = {{kSettingArtistTitleSource, "ArtistTitleSource"},
                 {kSettingArtistTitleFormat, "ArtistTitle_FileNameFormat"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.valueName);
        uint32_t value = 9;
        EXPECT_FALSE(stored->ReadSetting(c.which, &value));  // not stored yet
        EXPECT_EQ(value, 9u);
        ASSERT_TRUE(stored->WriteSetting(c.which, 2));
        uint32_t raw = 0;
        EXPECT_TRUE(ReadRegistryNumber(company.c_str(), product, "Quelmar", nullptr, c.valueName, &raw));
        EXPECT_EQ(raw, 2u);
        ASSERT_TRUE(WriteRegistryNumber(company.c_str(), product, "Quelmar", nullptr, c.valueName, 1));
        EXPECT_TRUE(stored->ReadSetting(c.which, &value));
        EXPECT_EQ(value, 1u);
    }
    uint32_t untouched = 4;
    EXPECT_FALSE(stored->ReadSetting(0, &untouched));
    EXPECT_FALSE(stored->ReadSetting(kSettingArtistTitleSource, nullptr));
    EXPECT_FALSE(stored->WriteSetting(3, 1));
    EXPECT_EQ(untouched, 4u);

    // What the manager reads at Initialize is what was stored.
    ASSERT_TRUE(session.Manager()->Initialize());
    EXPECT_EQ(session.Core()->ArtistTitle().Get().source, 1);
    EXPECT_EQ(session.Core()->ArtistTitle().Get().format, 1);
}

TEST(Settings, StoredSettingsNameTheStoreAndTheKey) {
    LoadingSession session;
    auto stored = Query<IStoredSettings>(session.Manager());
    ASSERT_TRUE(stored);
    const std::string key = "Software\\" + session.Company() + "\\" + LoadingSession::kProduct + "\\Quelmar";
    char buffer[256];
    EXPECT_EQ(stored->GetSettingsKey(buffer, sizeof buffer), static_cast<int32_t>(key.size()));
    EXPECT_EQ(std::string(buffer), key);

    // Copied like snprintf: cut to the room given, always terminated.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(stored->GetSettingsKey(buffer, 5), static_cast<int32_t>(key.size()));
    EXPECT_EQ(std::string(buffer), key.substr(0, 4));
    EXPECT_EQ(buffer[5], 'x');
    EXPECT_EQ(stored->GetSettingsKey(nullptr, 0), static_cast<int32_t>(key.size()));

    const int32_t length = stored->GetStoreLocation(buffer, sizeof buffer);
    ASSERT_GT(length, 0);
    const char* file = std::getenv("QUELMAR_REGISTRY");
    EXPECT_EQ(std::string(buffer), ModuleSuffix() == ".dll" ? std::string("HKEY_CURRENT_USER")
                                                             : std::string(file ? file : ""));
}

}  // namespace
}  // namespace quelmar::test
