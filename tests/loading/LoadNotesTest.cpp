// SPDX-License-Identifier: MIT
// A module that kills the process while it loads is noted: once two runs in a
// row died on it, later runs skip it, and say so, until its file changes or the
// notes are forgotten.
#include <gtest/gtest.h>

#include <filesystem>

#include "loading/LoadingSupport.h"

namespace quelmar::test {
namespace {

namespace fs = std::filesystem;

TEST(LoadNotes, AModuleThatKilledTwoRunsInARowIsSkippedUntilItsFileChangesOrTheNotesGo) {
    PrivateSettings settings;
    LoadingSession session;
    session.Add("load_static_4", "zqkiller");
    session.Add("load_decoder", "zqgood");
    // One stop may have been the user's: the next run tries the module again.
    ASSERT_EQ(InitializeInAChild(session), ChildEnd::kKilled);
    ASSERT_EQ(InitializeInAChild(session), ChildEnd::kKilled);
    // After the second, the next runs leave it out, say so, and the other module loads.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(session.Manager()->Initialize());
        EXPECT_EQ(session.ComponentNames(), std::vector<std::string>{"dec"});
        auto report = Query<ILoadReport>(session.Manager());
        const int32_t file = FindFile(report.Get(), "zqkiller" + ModuleSuffix());
        ASSERT_GE(file, 0);
        EXPECT_EQ(report->GetFileStep(file), kLoadStoppedAProcess);
        char problem[16] = "x";
        EXPECT_EQ(Query<ILoadNotes>(session.Manager())->GetLoadNotesProblem(problem, sizeof problem), 0);
        EXPECT_STREQ(problem, "");
        report.Reset();
        ASSERT_TRUE(session.Manager()->Finish());
    }
    EXPECT_EQ(session.Events("static"), (std::vector<std::string>{"static4", "static4"}));
    // Forgotten notes: it is tried again.
    ASSERT_TRUE(Query<ILoadNotes>(session.Manager())->ForgetLoadNotes());
    ASSERT_EQ(InitializeInAChild(session), ChildEnd::kKilled);
    ASSERT_EQ(InitializeInAChild(session), ChildEnd::kKilled);
    // A new file of that name is tried again too.
    fs::remove(session.Plugins().Path() / ("zqkiller" + ModuleSuffix()));
    session.Add("load_static_4", "zqkiller");
    EXPECT_EQ(InitializeInAChild(session), ChildEnd::kKilled);
}

}  // namespace
}  // namespace quelmar::test
