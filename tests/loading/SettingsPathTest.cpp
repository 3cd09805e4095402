// SPDX-License-Identifier: MIT
// What stands at the settings path on POSIX, and system calls of a write that
// fail: whatever is not a regular file, and a read-only file, is refused with a
// text that names it and left as it is; a link stays a link; a failed write
// leaves the stored file as it was and no temporary copy behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/platform/Platform.h"
#include "core/RegistryStore.h"
#include "core/platform/posix/RegistrySystemCalls.h"
#include "loading/LoadingSupport.h"
#include "support/TestSupport.h"

namespace quelmar::test {
namespace {

namespace fs = std::filesystem;

const char kStored[] = "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"N\"=dword:00000007\n";

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteNumber(uint32_t value) {
    return platform::RegistryWriteValues("K", {{"N", platform::kRegDword, std::string(reinterpret_cast<char*>(&value), 4)}});
}

bool ReadNumber(uint32_t* value) {
    platform::RegistryKey key = nullptr;
    if (!platform::RegistryOpenKey("K", &key)) return false;
    uint32_t type = 0, size = 4;
    const bool ok = platform::RegistryQueryValue(key, "N", &type, value, &size) && type == platform::kRegDword;
    platform::RegistryCloseKey(key);
    return ok;
}

// Names in the folder other than the ones given.
std::vector<std::string> OtherNames(const fs::path& folder, std::initializer_list<std::string> known) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
    }
    return names;
}

TEST(SettingsPath, WhatIsNoRegularFileIsRefusedAndLeftAlone) {
    enum Kind { kDevice, kFifo, kFolder, kReadOnly, kLinkToDevice };
    const struct {
        const char* what;
        Kind kind;
        const char* said;
    } cases[] = {
        {"device", kDevice, "is a device, a FIFO or a socket"},
        {"FIFO", kFifo, "is a device, a FIFO or a socket"},
        {"folder", kFolder, "is a folder"},
        {"read-only file", kReadOnly, "is read-only"},
        {"link to a device", kLinkToDevice, "is a device, a FIFO or a socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateSettings settings;
        const fs::path file = settings.File();
        const fs::path device = file.parent_path() / "device";
        fs::path standing = file;
        switch (c.kind) {
            case kDevice:
            case kLinkToDevice:
                // A node of the null device of its own, never the system's.
                if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                    ADD_FAILURE() << "mknod: " << std::strerror(errno);
                    continue;
                }
                if (c.kind == kLinkToDevice) fs::create_symlink(device, file);
                else fs::rename(device, file);
                standing = c.kind == kLinkToDevice ? device : file;
                break;
            case kFifo:
                ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
                break;
            case kFolder:
                fs::create_directory(file);
                break;
            case kReadOnly:
                std::ofstream(file, std::ios::binary) << kStored;
                fs::permissions(file, fs::perms::owner_read);
                break;
        }
        const auto type = fs::symlink_status(standing).type();
        EXPECT_FALSE(WriteNumber(1));
        EXPECT_NE(platform::RegistryLastProblem().find(c.said), std::string::npos) << platform::RegistryLastProblem();
        EXPECT_NE(platform::RegistryLastProblem().find(standing.string()), std::string::npos);
        EXPECT_EQ(fs::symlink_status(standing).type(), type);
        if (c.kind == kLinkToDevice) EXPECT_TRUE(fs::is_symlink(file));
        // Reads never block on a FIFO; a read-only file still reads.
        uint32_t value = 0;
        EXPECT_EQ(ReadNumber(&value), c.kind == kReadOnly);
        if (c.kind == kReadOnly) {
            EXPECT_EQ(value, 7u);
            EXPECT_EQ(ReadText(file), kStored);
        }
        EXPECT_TRUE(OtherNames(file.parent_path(), {"registry.reg", "registry.reg.lock", "device"}).empty());
    }
}

TEST(SettingsPath, ALinkThatLeadsNowhereStaysAndItsTargetIsMade) {
    PrivateSettings settings;
    const fs::path file = settings.File();
    TempFolder elsewhere;
    const fs::path target = elsewhere.Path() / "made.reg";
    fs::create_symlink(target, file);
    ASSERT_TRUE(WriteNumber(5)) << platform::RegistryLastProblem();
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_TRUE(fs::is_regular_file(target));
    uint32_t value = 0;
    ASSERT_TRUE(ReadNumber(&value));
    EXPECT_EQ(value, 5u);
}

// The table's entries fail once they meet their target, with the errno given.
// Reads of the settings file, counted through the calls table.
struct ReadCount {
    static int reads;
    static std::string file;
    static int Open(const char* path, int flags, mode_t mode) {
        if (file == path && (flags & O_ACCMODE) == O_RDONLY) ++reads;
        return platform::SystemRegistryCalls().open(path, flags, mode);
    }
};
int ReadCount::reads = 0;
std::string ReadCount::file;

// The first Initialize reads all its values with one read of the file, and a
// value read alone takes one read too. The last Finish reads the file again
// (under the lock) only when it may have to write: when this process changed a
// value, a value was missing or of another form, or the file was written since.
TEST(SettingsPath, TheFileIsReadOncePerLook) {
    const struct {
        const char* what;
        bool allStored;    // all three values in their forms
        bool change;       // this process changes the order
        bool otherWrites;  // another process writes the file meanwhile
        int finishReads;
    } cases[] = {
        {"nothing to do", true, false, false, 0},
        {"a value missing", false, false, false, 1},
        {"a change here", true, true, false, 1},
        {"the file written meanwhile", true, false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadingSession session;  // with settings of its own
        const char* co = session.Company().c_str();
        const char* product = LoadingSession::kProduct;
        ASSERT_TRUE(core::WriteRegistryNumber(co, product, "Quelmar", nullptr, "ArtistTitleSource", 1));
        if (c.allStored)
            ASSERT_TRUE(core::WriteRegistryNumber(co, product, "Quelmar", nullptr, "ArtistTitle_FileNameFormat", 0));
        ASSERT_TRUE(core::WriteRegistryText(co, product, "Quelmar", nullptr, "SourceComponentOrder", "a"));
        ReadCount::file = platform::RegistryStoreLocation();
        ReadCount::reads = 0;
        platform::RegistryCalls().open = ReadCount::Open;

        ASSERT_TRUE(session.Manager()->Initialize());
        EXPECT_EQ(ReadCount::reads, 1);
        EXPECT_EQ(session.Core()->ArtistTitle().Get().source, 1);
        EXPECT_EQ(session.Core()->Order().SavedOrder(), std::vector<std::string>{"a"});
        if (c.change) session.Core()->Order().AppendSavedOrder({"b"});
        if (c.otherWrites) ASSERT_TRUE(core::WriteRegistryText(co, product, "Quelmar", "Other", "T", "x"));
        const int before = ReadCount::reads;
        ASSERT_TRUE(session.Manager()->Finish());
        EXPECT_EQ(ReadCount::reads - before, c.finishReads);
        EXPECT_EQ(core::ReadRegistryText(co, product, "Quelmar", nullptr, "SourceComponentOrder"), c.change ? "a?b" : "a");
        uint32_t value = 0;
        const int beforeRead = ReadCount::reads;
        EXPECT_TRUE(core::ReadRegistryNumber(co, product, "Quelmar", nullptr, "ArtistTitleSource", &value));
        EXPECT_EQ(ReadCount::reads - beforeRead, 1);
        EXPECT_EQ(value, 1u);
        platform::RegistryCalls() = platform::SystemRegistryCalls();
    }
}

struct Injected {
    static int error;
    static std::string target;  // a part of the path that the failing call must name
    static bool Hits(const char* path) { return std::strstr(path, target.c_str()) != nullptr; }
};
int Injected::error = 0;
std::string Injected::target;

class RegistryCallFailures : public testing::Test {
protected:
    void SetUp() override {
        std::ofstream(settings_.File(), std::ios::binary) << kStored;
    }
    void TearDown() override { platform::RegistryCalls() = platform::SystemRegistryCalls(); }
    fs::path File() const { return settings_.File(); }

private:
    PrivateSettings settings_;
};

TEST_F(RegistryCallFailures, AFailedCallLeavesTheStoredFileAndNoCopy) {
    using Calls = platform::RegistrySystemCalls;
    const struct {
        const char* what;
        void (*inject)(Calls&);
        int error;
        const char* said;
    } cases[] = {
        {"write: disk full", [](Calls& c) { c.write = [](int, const void*, size_t) -> ssize_t { errno = Injected::error; return -1; }; },
         ENOSPC, "cannot be written"},
        {"write: nothing written", [](Calls& c) { c.write = [](int, const void*, size_t) -> ssize_t { return 0; }; },
         ENOSPC, "cannot be written"},
        {"fsync", [](Calls& c) { c.fsync = [](int) { errno = Injected::error; return -1; }; }, EIO,
         "cannot be written"},
        {"rename", [](Calls& c) { c.rename = [](const char*, const char*) { errno = Injected::error; return -1; }; },
         EXDEV, "cannot be replaced"},
        {"temporary copy", [](Calls& c) { c.mkostemp = [](char*, int) { errno = Injected::error; return -1; }; },
         EMFILE, "no temporary file"},
        {"lock", [](Calls& c) { c.flock = [](int, int) { errno = Injected::error; return -1; }; }, ENOLCK,
         "cannot be locked"},
        {"lock file", [](Calls& c) {
             Injected::target = ".lock";
             c.open = [](const char* path, int flags, mode_t mode) {
                 if (Injected::Hits(path)) {
                     errno = Injected::error;
                     return -1;
                 }
                 return platform::SystemRegistryCalls().open(path, flags, mode);
             };
         }, EMFILE, "cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::RegistryCalls() = platform::SystemRegistryCalls();
        Injected::error = c.error;
        c.inject(platform::RegistryCalls());
        EXPECT_FALSE(WriteNumber(9));
        const std::string problem = platform::RegistryLastProblem();
        EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
        std::string system;
        ASSERT_TRUE(platform::SystemErrorText(static_cast<uint32_t>(c.error), &system));
        EXPECT_NE(problem.find(system), std::string::npos) << problem;
        EXPECT_EQ(ReadText(File()), kStored);
        EXPECT_TRUE(OtherNames(File().parent_path(), {"registry.reg", "registry.reg.lock"}).empty());
    }
    platform::RegistryCalls() = platform::SystemRegistryCalls();
    ASSERT_TRUE(WriteNumber(9));
    EXPECT_TRUE(platform::RegistryLastProblem().empty());
}

// A lock file that another user made opens for writing only to them: a
// descriptor opened for reading locks it as well, and the write goes ahead.
TEST_F(RegistryCallFailures, ALockFileThatOnlyOpensForReadingStillLocks) {
    Injected::error = EACCES;
    Injected::target = ".lock";
    platform::RegistryCalls().open = [](const char* path, int flags, mode_t mode) {
        if (Injected::Hits(path) && (flags & O_ACCMODE) != O_RDONLY) {
            errno = Injected::error;
            return -1;
        }
        return platform::SystemRegistryCalls().open(path, flags, mode);
    };
    std::ofstream(File().string() + ".lock") << "";
    ASSERT_TRUE(WriteNumber(3)) << platform::RegistryLastProblem();
    uint32_t value = 0;
    ASSERT_TRUE(ReadNumber(&value));
    EXPECT_EQ(value, 3u);
}

}  // namespace
}  // namespace quelmar::test
