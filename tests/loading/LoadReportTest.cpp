// SPDX-License-Identifier: MIT
// The load report: one folder holding a module of every kind that fails, a
// module that loads and a file that the name filter passes over, read back
// through ILoadReport and through the trace.
#include <gtest/gtest.h>

#include <functional>

#include "core/platform/Platform.h"
#include "loading/LoadingSupport.h"

namespace quelmar::test {
namespace {

#if defined(_WIN32)
// A constant instead of further #if blocks: the table below picks its expected texts with ?: and
// the tests branch on it in plain code. What is not Windows counts as Linux here.
constexpr bool kLinux = false;
#else
constexpr bool kLinux = true;
#endif

// One file of the plug-in folder together with what the report must say about it. SetUp creates
// the file from the first two fields, and EveryFileHasItsStepAndTheSystemsText checks the rest.
struct Case {
    const char* fixture;  // null: a text file
    // The file name without the suffix; ModuleSuffix() is appended both when the file is made and
    // when it is looked up.
    const char* base;
    int32_t step;
    const char* detail;  // a part of the detail, or "" for an empty one
    // On Windows such a case is neither put into the folder nor checked.
    bool linuxOnly;
};

// The order carries no meaning, because the tests find a file by name. zqinitfail expects
// kLoadLoaded with an empty detail: its failure belongs to the component, so it shows in the
// component's step and not in the file's.
const Case kCases[] = {
    {"load_decoder", "zqgood", kLoadLoaded, "", false},
    {"load_decoder_b", "other", kLoadSkippedByName, "", false},
    {nullptr, "zqjunk", kLoadNotAModule, kLinux ? "zqjunk" : "LoadLibraryExA", false},
    {"load_needs_dependency", "zqneedsdep", kLoadNotAModule, kLinux ? "load_dependency" : "LoadLibraryExA", false},
    {"load_undefined", "zqundefined", kLoadNotAModule, "quelmar_fixture_symbol_nobody_defines", true},
    {"load_no_primary", "zqnoprimary", kLoadEntryMissing, "QORV_PLUGIN_GetPrimaryAudioObject", false},
    {"load_no_ready", "zqnoready", kLoadEntryMissing, "QORV_PLUGIN_ReadyToFinish", false},
    {"load_throw", "zqthrow", kLoadEntryFaulted, "C++ exception: fixture refuses", false},
    {"load_fault", "zqfault", kLoadEntryFaulted, kLinux ? "signal 11" : "exception 0xC0000005", false},
    {"load_abort", "zqabort", kLoadEntryFaulted, kLinux ? "signal 6" : "abort()", false},
    {"load_false", "zqfalse", kLoadEntryFailed, "returned false", false},
    {"load_null", "zqnull", kLoadEntryFailed, "returned no component", false},
    {"load_init_fail", "zqinitfail", kLoadLoaded, "", false},
};

class LoadReportTest : public testing::Test {
protected:
    // Only fills the folder. Each test calls Initialize itself, so that EachStepIsOneTraceLine can
    // switch tracing on around that call.
    void SetUp() override {
        for (const Case& c : kCases) {
            if (c.linuxOnly && !kLinux) continue;
            if (c.fixture)
                session_.Add(c.fixture, c.base);
            else
                session_.Plugins().WriteFile(c.base + ModuleSuffix(), "not a module");
        }
    }

    // Queries the interface on first use and keeps the reference in report_. The pointer returned
    // is borrowed and must not be released by the caller.
    ILoadReport* Report() {
        if (!report_) report_ = Query<ILoadReport>(session_.Manager());
        return report_.Get();
    }

    LoadingSession session_;
    // Declared after session_ so that it is destroyed first: the session's destructor expects its
    // release of the manager to bring the count to 0.
    Ptr<ILoadReport> report_;
};

TEST_F(LoadReportTest, EveryFileHasItsStepAndTheSystemsText) {
    ASSERT_TRUE(session_.Manager()->Initialize());
    ILoadReport* report = Report();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->FolderFound());
    for (const Case& c : kCases) {
        if (c.linuxOnly && !kLinux) continue;
        SCOPED_TRACE(c.base);
        const int32_t file = FindFile(report, c.base + ModuleSuffix());
        // FindFile gives -1 for a file that is not listed. The one the name filter passes over
        // must be listed as well.
        ASSERT_GE(file, 0);
        EXPECT_EQ(report->GetFileStep(file), c.step) << report->GetStepName(report->GetFileStep(file));
        const std::string detail = FileDetail(report, file);
        // The empty text needs its own comparison, since find("") succeeds in any string and would
        // let an unexpected detail through.
        if (*c.detail) {
            EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
        } else {
            EXPECT_EQ(detail, "");
        }
        // The count must be 0 here and not -1, which is kept for file indexes out of range.
        if (c.step != kLoadLoaded) {
            EXPECT_EQ(report->GetComponentCount(file), 0);
        }
    }
}

TEST_F(LoadReportTest, ComponentsOfLoadedModulesAndTheOnesThatFailedToInitialize) {
    ASSERT_TRUE(session_.Manager()->Initialize());
    ILoadReport* report = Report();
    const int32_t good = FindFile(report, "zqgood" + ModuleSuffix());
    ASSERT_EQ(report->GetComponentCount(good), 1);
    // Text calls the getter twice, first with a null buffer for the length and then with one that
    // has room for the closing zero.
    EXPECT_EQ(Text([&](char* b, int32_t s) { return report->GetComponentName(good, 0, b, s); }), "dec");
    EXPECT_EQ(report->GetComponentStep(good, 0), kLoadLoaded);
    Ptr<IComponent> listed;
    ASSERT_TRUE(report->GetComponent(good, 0, listed.Out()));
    EXPECT_STREQ(listed->GetName(), "dec");

    // The file counts as loaded, yet its one component failed. The report keeps that component's
    // name, step and error text although the manager has dropped the component.
    const int32_t failing = FindFile(report, "zqinitfail" + ModuleSuffix());
    ASSERT_EQ(report->GetComponentCount(failing), 1);
    EXPECT_EQ(Text([&](char* b, int32_t s) { return report->GetComponentName(failing, 0, b, s); }), "initfail");
    EXPECT_EQ(report->GetComponentStep(failing, 0), kLoadInitializeFailed);
    EXPECT_EQ(Text([&](char* b, int32_t s) { return report->GetComponentDetail(failing, 0, b, s); }),
              "fixture failure");
    Ptr<IComponent> dropped;
    EXPECT_FALSE(report->GetComponent(failing, 0, dropped.Out()));
    // The error object is gone by now, so the report must not depend on keeping it alive for the
    // text.
    EXPECT_GE(IndexOf(session_.Events(), "error-destroyed initfail"), 0);

    // After the last Finish the report stays, but hands out no component.
    listed.Reset();
    // Initialize ran once, so this Finish is the last one and unloads the modules. That is why the
    // listed component is released before it: its code lives in one of them.
    ASSERT_TRUE(session_.Manager()->Finish());
    EXPECT_EQ(report->GetFileStep(good), kLoadLoaded);
    EXPECT_FALSE(report->GetComponent(good, 0, listed.Out()));
}

TEST_F(LoadReportTest, OutOfRangeIndexesGiveMinusOneAndEmptyTexts) {
    ASSERT_TRUE(session_.Manager()->Initialize());
    ILoadReport* report = Report();
    const int32_t count = report->GetFileCount();
    // Starts out non-empty, so that the check for "" shows that the call wrote to the buffer.
    char buffer[8] = "x";
    // The nearest invalid index on either side: with 13 files these are -1 and 13.
    for (int32_t file : {-1, count}) {
        EXPECT_EQ(report->GetFileStep(file), -1);
        EXPECT_EQ(report->GetFileName(file, buffer, sizeof buffer), -1);
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(report->GetComponentCount(file), -1);
    }
    // File 0 exists, but no module in this folder has a sixth component.
    EXPECT_EQ(report->GetComponentStep(0, 5), -1);
    EXPECT_STREQ(report->GetStepName(999), "unknown step");
    EXPECT_STREQ(report->GetStepName(kLoadEntryMissing), "entry point missing");
}

// Runs Initialize with tracing on and returns what it wrote to stderr. The variable has to be set
// before the call, and it is cleared afterwards so that later tests run untraced. The result of
// Initialize is not passed on; callers judge by the text.
std::string TracedInitialize(IComponentManager* manager) {
    platform::SetEnvironment("QUELMAR_TRACE", "1");
    testing::internal::CaptureStderr();
    manager->Initialize();
    std::string text = testing::internal::GetCapturedStderr();
    platform::SetEnvironment("QUELMAR_TRACE", nullptr);
    return text;
}

TEST_F(LoadReportTest, EachStepIsOneTraceLine) {
    const std::string traced = TracedInitialize(session_.Manager());
    const std::string suffix = ModuleSuffix();
    // Each expected text ends in a line feed, so nothing may follow it on its line. Where a step
    // has a detail, it comes after the step's name and a colon, as in "entry point failed: it
    // returned false". The order of the lines is not checked.
    for (const std::string& line : {"Plugin other" + suffix + ": skipped by the name filter\n",
                                   "Plugin zqgood" + suffix + ": loaded\n",
                                   "Plugin zqfalse" + suffix + ": entry point failed: it returned false\n",
                                   "Component initfail of zqinitfail" + suffix +
                                       ": Initialize failed: fixture failure\n",
                                   "Component dec of zqgood" + suffix + ": loaded\n"})
        EXPECT_NE(traced.find(line), std::string::npos) << line << "in\n" << traced;
}

// Uses a session of its own instead of the fixture, so that the folder holds just these five
// files.
TEST(LoadReport, LinuxScansTheFolderSortedByName) {
    if (!kLinux) GTEST_SKIP() << "Windows keeps the system's order";
    LoadingSession session;
    // Created out of order, so that the directory's own order is unlikely to be sorted.
    for (const char* name : {"zqm", "zqb", "zqz", "zqa", "zqk"}) session.Add("load_decoder", name);
    ASSERT_TRUE(session.Manager()->Initialize());
    Ptr<ILoadReport> report = Query<ILoadReport>(session.Manager());
    std::vector<std::string> names;
    for (int32_t i = 0; i < report->GetFileCount(); ++i) names.push_back(FileName(report.Get(), i));
    const std::string s = ModuleSuffix();
    EXPECT_EQ(names, (std::vector<std::string>{"zqa" + s, "zqb" + s, "zqk" + s, "zqm" + s, "zqz" + s}));
    std::vector<std::string> origins;
    // Each of these modules has one component, so the origins name each file once. Comparing them
    // with the report shows that the modules were also loaded in sorted order, not merely listed
    // that way.
    for (const ComponentOrigin& origin : session.Core()->Registry().Origins()) origins.push_back(origin.moduleFileName);
    EXPECT_EQ(origins, names);
}

TEST(LoadReport, MissingFolderIsReportedAndTraced) {
    LoadingSession session;
    // A path below the session's own folder that is not created, so it cannot exist by chance.
    const std::string missing = (session.Plugins().Path() / "absent").string();
    ASSERT_TRUE(session.Manager()->SetPluginFolder(missing.c_str()));
    const std::string traced = TracedInitialize(session.Manager());
    EXPECT_NE(traced.find("Plugin folder " + missing + " not found\n"), std::string::npos) << traced;
    Ptr<ILoadReport> report = Query<ILoadReport>(session.Manager());
    EXPECT_FALSE(report->FolderFound());
    EXPECT_EQ(Text([&](char* b, int32_t s) { return report->GetFolder(b, s); }), missing);
}

}  // namespace
}  // namespace quelmar::test
