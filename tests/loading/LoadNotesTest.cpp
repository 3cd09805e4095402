// A module that kills the process while it loads is noted: later runs skip it,
// and say so, until its file changes.
#include <gtest/gtest.h>

#include <filesystem>

#include "loading/LoadingSupport.h"

namespace quelmar::test {
namespace {

namespace fs = std::filesystem;

TEST(LoadNotes, AModuleThatKilledTheProcessIsSkippedUntilItsFileChanges) {
    PrivateSettings settings;
    LoadingSession session;
    session.Add("load_static_4", "zqkiller");
    session.Add("load_decoder", "zqgood");
    // The first run dies while it loads the module.
    ASSERT_EQ(InitializeInAChild(session), ChildEnd::kKilled);
    // The next ones leave it out, say so, and the other module loads.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(session.Manager()->Initialize());
        EXPECT_EQ(session.ComponentNames(), std::vector<std::string>{"dec"});
        auto report = Query<ILoadReport>(session.Manager());
        const int32_t file = FindFile(report.Get(), "zqkiller" + ModuleSuffix());
        ASSERT_GE(file, 0);
        EXPECT_EQ(report->GetFileStep(file), kLoadStoppedAProcess);
        report.Reset();
        ASSERT_TRUE(session.Manager()->Finish());
    }
    EXPECT_EQ(session.Events("static"), std::vector<std::string>{"static4"}) << "loaded once only";
    // A new file of that name is tried again.
    fs::remove(session.Plugins().Path() / ("zqkiller" + ModuleSuffix()));
    session.Add("load_static_4", "zqkiller");
    EXPECT_EQ(InitializeInAChild(session), ChildEnd::kKilled);
}

}  // namespace
}  // namespace quelmar::test
