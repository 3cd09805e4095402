// Hostile plug-in modules, loaded from a real folder: a static constructor that
// faults, throws or aborts while the module loads, and modules in places that
// other users can write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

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

}  // namespace
}  // namespace quelmar::test
