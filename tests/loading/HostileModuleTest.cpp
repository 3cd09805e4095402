// SPDX-License-Identifier: MIT
// Hostile plug-in modules, loaded from a real folder: a static constructor that
// faults, throws or aborts while the module loads, modules in places that other
// users can write, a slow module whose load someone interrupts, and a folder
// where no load notes can be kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "core/platform/Platform.h"
#include "loading/LoadingSupport.h"

namespace quelmar::test {
namespace {

namespace fs = std::filesystem;

// Runs body in a child process (a module that faults inside the system's loader
// may leave the loader's own state behind, which later tests must not meet);
// returns its wait status.
template <class Body>
int InChild(Body body) {
    const pid_t child = fork();
    if (child == 0) std::_Exit(body() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(HostileModules, ModulesThatFaultThrowOrAbortWhileLoadingCostOnlyThemselves) {
    const char* const kinds[] = {"load_static_1", "load_static_2", "load_static_3"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        PrivateSettings settings;
        const int status = InChild([&] {
            LoadingSession session;
            session.Add(kind, "zqhostile");
            session.Add("load_decoder", "zqgood");
            if (!session.Manager()->Initialize()) return false;
            auto report = Query<ILoadReport>(session.Manager());
            const int32_t file = FindFile(report.Get(), "zqhostile" + ModuleSuffix());
            const bool ok = session.ComponentNames() == std::vector<std::string>{"dec"} && file >= 0 &&
                            report->GetFileStep(file) == kLoadFaulted && !FileDetail(report.Get(), file).empty();
            report.Reset();
            return session.Manager()->Finish() && ok;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
}

// A module file, or the folder that holds it, that users other than its owner
// and root can write is not loaded; links are followed to the real file, which
// the report names.
TEST(HostileModules, ModulesThatOthersCanWriteAreNotLoaded) {
    enum Where { kModule, kPluginFolder, kLinkedFile, kLinkedFilesFolder, kNowhere };
    const struct {
        const char* what;
        Where writable;
        bool linked;
    } cases[] = {
        {"module", kModule, false},
        {"plug-in folder", kPluginFolder, false},
        {"file behind a link", kLinkedFile, true},
        {"folder of the file behind a link", kLinkedFilesFolder, true},
        {"nothing (a link)", kNowhere, true},
        {"nothing", kNowhere, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateSettings settings;
        LoadingSession session;
        TempFolder elsewhere;
        const fs::path plugins = session.Plugins().Path();
        fs::path real = plugins / ("zqopen" + ModuleSuffix());
        if (c.linked) {
            real = elsewhere.AddFixture("load_decoder", "real");
            fs::create_symlink(real, plugins / ("zqopen" + ModuleSuffix()));
        } else {
            session.Add("load_decoder", "zqopen");
        }
        session.Add("load_decoder_b", "zqother");
        const auto world = fs::perms::others_write;
        if (c.writable == kModule || c.writable == kLinkedFile) fs::permissions(real, world, fs::perm_options::add);
        if (c.writable == kPluginFolder) fs::permissions(plugins, world, fs::perm_options::add);
        if (c.writable == kLinkedFilesFolder) fs::permissions(elsewhere.Path(), world, fs::perm_options::add);

        ASSERT_TRUE(session.Manager()->Initialize());
        auto report = Query<ILoadReport>(session.Manager());
        const int32_t file = FindFile(report.Get(), "zqopen" + ModuleSuffix());
        ASSERT_GE(file, 0);
        const std::vector<std::string> expected =
            c.writable == kNowhere ? std::vector<std::string>{"decb", "dec"}
            : c.writable == kPluginFolder ? std::vector<std::string>{}
                                          : std::vector<std::string>{"decb"};
        auto names = session.ComponentNames();
        std::sort(names.begin(), names.end(), std::greater<>());
        EXPECT_EQ(names, expected);
        EXPECT_EQ(report->GetFileStep(file), c.writable == kNowhere ? kLoadLoaded : kLoadWritableByOthers);
        const std::string named = c.writable == kPluginFolder       ? plugins.string()
                                  : c.writable == kLinkedFilesFolder ? elsewhere.String()
                                                                     : real.string();
        if (c.writable != kNowhere) {
            EXPECT_NE(FileDetail(report.Get(), file).find("can write " + named), std::string::npos)
                << FileDetail(report.Get(), file);
        }
        report.Reset();
        ASSERT_TRUE(session.Manager()->Finish());
        fs::permissions(plugins, world, fs::perm_options::remove);
        fs::permissions(elsewhere.Path(), world, fs::perm_options::remove);
    }
}

// SIGINT, SIGTERM and SIGHUP sent while a slow module loads (the host left them
// at their default action) end the process without a note against the module:
// after two such runs in a row it still loads.
TEST(HostileModules, AnInterruptedLoadIsNotHeldAgainstTheModule) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        PrivateSettings settings;
        LoadingSession session;
        session.Add("hostile", "zqslow");
        session.Add("load_decoder", "zqgood");
        TempFolder marks;
        const fs::path mark = marks.Path() / "loading";
        setenv("QUELMAR_HOSTILE", "static wait", 1);
        setenv("QUELMAR_HOSTILE_MARK", mark.c_str(), 1);
        for (int run = 0; run < 2; ++run) {
            fs::remove(mark);
            const pid_t child = fork();
            if (child == 0) std::_Exit(session.Manager()->Initialize() && session.Manager()->Finish() ? 0 : 1);
            ASSERT_GT(child, 0);
            // The module says when it has begun to load; a minute is the most it waits.
            for (int i = 0; i < 600 && !fs::exists(mark); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(fs::exists(mark));
            kill(child, sig);
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        }
        unsetenv("QUELMAR_HOSTILE");
        unsetenv("QUELMAR_HOSTILE_MARK");
        ASSERT_TRUE(session.Manager()->Initialize());
        auto report = Query<ILoadReport>(session.Manager());
        const int32_t file = FindFile(report.Get(), "zqslow" + ModuleSuffix());
        ASSERT_GE(file, 0);
        EXPECT_EQ(report->GetFileStep(file), kLoadLoaded) << FileDetail(report.Get(), file);
        report.Reset();
        ASSERT_TRUE(session.Manager()->Finish());
    }
}

// A settings folder that cannot be made leaves no room for load notes: the
// modules still load, and the load notes say why they protect nothing.
TEST(HostileModules, AFolderWithoutRoomForLoadNotesIsReported) {
    TempFolder top;
    const std::string blocker = top.WriteFile("not-a-folder", "x");
    LoadingSession session;  // its private settings, then the impossible ones
    setenv("QUELMAR_REGISTRY", (blocker + "/registry.reg").c_str(), 1);
    session.Add("load_decoder", "zqgood");
    ASSERT_TRUE(session.Manager()->Initialize());
    EXPECT_EQ(session.ComponentNames(), std::vector<std::string>{"dec"});
    auto notes = Query<ILoadNotes>(session.Manager());
    char problem[512] = {};
    EXPECT_GT(notes->GetLoadNotesProblem(problem, sizeof problem), 0);
    EXPECT_NE(std::string(problem).find("cannot be kept"), std::string::npos) << problem;
    EXPECT_NE(std::string(problem).find(blocker), std::string::npos) << problem;
    notes.Reset();
    ASSERT_TRUE(session.Manager()->Finish());
}

}  // namespace
}  // namespace quelmar::test
