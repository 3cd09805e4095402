// SPDX-License-Identifier: MIT
// Start-up and shutdown with real fixture modules: nesting, the ready-to-finish
// walk, live adapters, the default converter around CanFinish, the order of
// finishing, releasing and unloading, and the trace texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/ProcessState.h"
#include "core/platform/Platform.h"
#include "loading/LoadingSupport.h"

namespace quelmar::test {
namespace {

// Initialize and Finish keep a count. The test takes it to 2 and back, so only the second Finish
// shuts down, and one Finish too many is refused rather than taking the count below zero.
TEST(Lifecycle, InitializeAndFinishNest) {
    LoadingSession session;
    session.Add("load_decoder", "zqa");
    IComponentManager* manager = session.Manager();
    ASSERT_TRUE(manager->Initialize());
    ASSERT_TRUE(manager->Initialize());
    // One "primary" event after two calls shows that the nested Initialize loaded nothing again.
    EXPECT_EQ(session.Events("primary").size(), 1u);

    EXPECT_TRUE(manager->Finish());
    // Only counted down, after asking the modules.
    EXPECT_EQ(session.Events("ready").size(), 1u);
    EXPECT_TRUE(session.Events("finish").empty());
    EXPECT_EQ(session.ComponentNames(), std::vector<std::string>{"dec"});
    // The folder cannot change while the count is still 1; the same setter is accepted at the end
    // of the test, once the count is back to 0.
    EXPECT_FALSE(manager->SetPluginFolder("elsewhere"));

    EXPECT_TRUE(manager->Finish());
    EXPECT_EQ(session.Events("finish"), std::vector<std::string>{"dec"});
    EXPECT_EQ(session.Events("unload"), std::vector<std::string>{"dec"});
    EXPECT_TRUE(session.ComponentNames().empty());
    EXPECT_FALSE(manager->Finish());
    EXPECT_FALSE(manager->CanFinish());
    // Not initialized again: the setters are accepted.
    EXPECT_TRUE(manager->SetPluginFolder(session.Plugins().String().c_str()));
}

// An empty plug-in folder is not a failure: Initialize succeeds with no components and still needs
// its own Finish. Before it, Finish and CanFinish both return false.
TEST(Lifecycle, InitializeWithoutPluginsSucceeds) {
    LoadingSession session;
    EXPECT_FALSE(session.Manager()->Finish());
    EXPECT_FALSE(session.Manager()->CanFinish());
    ASSERT_TRUE(session.Manager()->Initialize());
    EXPECT_TRUE(session.ComponentNames().empty());
    EXPECT_TRUE(session.Manager()->Finish());
}

TEST(Lifecycle, LiveAdapterBlocksShutdownWithoutAskingModules) {
    LoadingSession session;
    session.Add("load_decoder", "zqa");
    ASSERT_TRUE(session.Manager()->Initialize());
    // No real adapter is made; the test reports one directly. The report must be taken back before
    // the last Finish, or that would be refused as well. The checks in between are EXPECTs, so a
    // failure there does not skip the call that takes it back.
    core::AdapterCreated();
    EXPECT_FALSE(session.Manager()->CanFinish());
    EXPECT_FALSE(session.Manager()->Finish());
    core::AdapterDestroyed();
    // No "ready" event from either refused call: the adapter check comes before the walk over the
    // modules.
    EXPECT_TRUE(session.Events("ready").empty());
    EXPECT_TRUE(session.Events("finish").empty());
    // The count was left at 1: one Finish does the whole shutdown.
    EXPECT_TRUE(session.Manager()->Finish());
    EXPECT_EQ(session.Events("finish"), std::vector<std::string>{"dec"});
}

TEST(Lifecycle, ModuleNotReadyStopsTheWalkAndTheFinish) {
    LoadingSession session;
    session.Add("load_decoder", "zqa");
    session.Add("load_decoder_b", "zqb");
    session.Add("load_decoder_c", "zqc");
    ASSERT_TRUE(session.Manager()->Initialize());
    // The load order is read from the events rather than assumed. Holding the middle entry then
    // shows both sides of the walk: order[0] is asked and agrees, order[1] refuses, and order[2]
    // is never asked.
    const std::vector<std::string> order = session.Events("primary");
    ASSERT_EQ(order.size(), 3u);
    LoadingSession::Hold(order[1].c_str());

    EXPECT_FALSE(session.Manager()->CanFinish());
    EXPECT_EQ(session.Events("ready"), std::vector<std::string>{order[0]});
    EXPECT_EQ(session.Events("not-ready"), std::vector<std::string>{order[1]});
    session.ClearEvents();
    EXPECT_FALSE(session.Manager()->Finish());
    EXPECT_TRUE(session.Events("finish").empty());
    // A refused Finish takes nothing apart: all three components are still listed, and the count
    // stays at 1, so a single Finish completes the shutdown below.
    EXPECT_EQ(session.ComponentNames().size(), 3u);

    LoadingSession::Hold(nullptr);
    EXPECT_TRUE(session.Manager()->Finish());
    EXPECT_EQ(session.Events("finish").size(), 3u);
    EXPECT_EQ(session.Events("unload").size(), 3u);
}

TEST(Lifecycle, EveryComponentIsFinishedAndReleasedBeforeAnyModuleIsUnloaded) {
    LoadingSession session;
    session.Add("load_tree", "zqtree");
    session.Add("load_decoder", "zqa");
    session.Add("load_converter", "zqconv");
    ASSERT_TRUE(session.Manager()->Initialize());
    // Taken before Finish, because the list is empty afterwards.
    const std::vector<std::string> names = session.ComponentNames();
    // Leaves only shutdown events in the log, so the positions compared below all belong to this
    // Finish.
    session.ClearEvents();
    ASSERT_TRUE(session.Manager()->Finish());

    const std::vector<std::string> events = session.Events();
    EXPECT_EQ(session.Events("finish"), names);  // in list order
    // Starts one past the last event, so any real unload is smaller: with unloads at 6, 7 and 8
    // the minimum stays 6. Without an unload it would keep that start value and the order checks
    // would pass for nothing, which is why the unloads are counted too.
    int firstUnload = static_cast<int>(events.size());
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].rfind("unload ", 0) == 0) firstUnload = std::min(firstUnload, static_cast<int>(i));
    EXPECT_EQ(session.Events("unload").size(), 3u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const int finished = IndexOf(events, "finish " + name);
        const int destroyed = IndexOf(events, "destroy " + name);
        // A missing event has position -1, which would pass as "earlier than" in the comparisons
        // below, so both must be found first.
        ASSERT_NE(finished, -1);
        ASSERT_NE(destroyed, -1);
        EXPECT_LT(finished, destroyed);
        EXPECT_LT(destroyed, firstUnload);
    }
}

TEST(Lifecycle, CanFinishGivesBackTheDefaultConverterWhateverItsResult) {
    LoadingSession session;
    session.Add("load_converter", "zqconv");
    session.Add("load_decoder", "zqa");
    ASSERT_TRUE(session.Manager()->Initialize());
    // This reference keeps the converter alive throughout, so equal pointers later mean the same
    // object and not a new one at a reused address.
    Ptr<IFormatConverter> before;
    ASSERT_TRUE(session.Manager()->GetDefaultConverter(before.Out()));
    ASSERT_TRUE(before);
    // The cast gives both list entries the type const char*; a bare nullptr beside a string
    // literal would leave the list's type undeducible. The two passes cover a CanFinish that
    // succeeds and one that a module refuses.
    for (const char* hold : {static_cast<const char*>(nullptr), "dec"}) {
        LoadingSession::Hold(hold);
        EXPECT_EQ(session.Manager()->CanFinish(), hold == nullptr);
        Ptr<IFormatConverter> after;
        ASSERT_TRUE(session.Manager()->GetDefaultConverter(after.Out()));
        EXPECT_EQ(after.Get(), before.Get());
    }
}

// The host sets a converter and lets go of it: the manager's reference is the
// last, CanFinish's release destroys it, and it must not come back as default.
TEST(Lifecycle, DefaultConverterHeldOnlyByManagerIsNotRestoredAfterItsDestruction) {
    for (const char* hold : {static_cast<const char*>(nullptr), "dec"}) {
        SCOPED_TRACE(hold ? "not ready" : "ready");
        LoadingSession session;
        session.Add("load_decoder", "zqa");
        bool destroyed = false;
        ASSERT_TRUE(session.Manager()->SetDefaultConverter(new HostConverter(&destroyed), nullptr));
        // SetDefaultConverter took its own reference; the creator's goes now.
        Ptr<IFormatConverter> held;
        // The references go 1 (creator), 2 (manager), 3 (held); the two releases below bring them
        // back to 1, the manager's. No pointer to the converter is kept, so from here only the
        // flag tells whether it lives.
        ASSERT_TRUE(session.Manager()->GetDefaultConverter(held.Out()));
        held->Release();  // the creator's reference
        held.Reset();     // the one GetDefaultConverter gave
        ASSERT_FALSE(destroyed);
        ASSERT_TRUE(session.Manager()->Initialize());

        LoadingSession::Hold(hold);
        EXPECT_EQ(session.Manager()->CanFinish(), hold == nullptr);
        EXPECT_TRUE(destroyed);
        Ptr<IFormatConverter> after;
        ASSERT_TRUE(session.Manager()->GetDefaultConverter(after.Out()));
        // Having no default converter is not an error: the call succeeds and hands back an empty
        // pointer.
        EXPECT_FALSE(after);
        // In the "dec" pass the module would still refuse, and the Finish below with it.
        LoadingSession::Hold(nullptr);
        EXPECT_TRUE(session.Manager()->Finish());
    }
}

TEST(Lifecycle, DefaultConverterStillHeldByHostIsRestoredWithItsCount) {
    LoadingSession session;
    bool destroyed = false;
    Ptr<IFormatConverter> host = Ptr<IFormatConverter>::Adopt(new HostConverter(&destroyed));
    ASSERT_TRUE(session.Manager()->SetDefaultConverter(host.Get(), nullptr));
    ASSERT_TRUE(session.Manager()->Initialize());
    EXPECT_TRUE(session.Manager()->CanFinish());
    Ptr<IFormatConverter> after;
    ASSERT_TRUE(session.Manager()->GetDefaultConverter(after.Out()));
    EXPECT_EQ(after.Get(), host.Get());
    // Must go before the count is read, or AddRef would return 4 instead of 3.
    after.Reset();
    EXPECT_EQ(host->AddRef(), 3u);  // the host's, the manager's and this one
    host->Release();
    EXPECT_TRUE(session.Manager()->Finish());
    EXPECT_FALSE(destroyed);
}

// Captures what the library writes to standard error.
std::string TracedBy(const std::function<void()>& action) {
    // Tracing is on only while the action runs. The action must not capture standard error itself,
    // since googletest allows one capture at a time.
    platform::SetEnvironment("QUELMAR_TRACE", "1");
    testing::internal::CaptureStderr();
    action();
    std::string text = testing::internal::GetCapturedStderr();
    platform::SetEnvironment("QUELMAR_TRACE", nullptr);
    return text;
}

TEST(Lifecycle, TraceTextsGoToStandardErrorWhenAsked) {
    LoadingSession session;
    session.Add("load_decoder", "zqa");
    IComponentManager* manager = session.Manager();
    EXPECT_EQ(TracedBy([&] { manager->CanFinish(); }), "Plugins are not loaded so they cannot be unloaded\n");
    ASSERT_TRUE(manager->Initialize());
    EXPECT_EQ(TracedBy([&] { manager->CanFinish(); }),
              "Checking ReadyToFinish of all the plugins\nPlugins can be unloaded\n");
    LoadingSession::Hold("dec");
    // Hold takes the component's name, "dec", but the trace names the module's file, "zqa" plus
    // the suffix.
    EXPECT_EQ(TracedBy([&] { manager->CanFinish(); }),
              "Checking ReadyToFinish of all the plugins\nPlugin zqa" + ModuleSuffix() +
                  " is not ready to finish\nPlugins can not be unloaded\n");
    LoadingSession::Hold(nullptr);
    // Finish goes through the same readiness check first, so its texts come before the finishing
    // one, which has no line end.
    EXPECT_EQ(TracedBy([&] { manager->Finish(); }),
              "Checking ReadyToFinish of all the plugins\nPlugins can be unloaded\nFinishing component dec");
    // Silent unless asked.
    testing::internal::CaptureStderr();
    // With tracing on, this call would write the "not loaded" text seen at the start, so empty
    // output shows that the setting decides.
    manager->CanFinish();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The component's name is 1500 characters long, so a trace that cut its text at a smaller fixed
// size would fail here.
TEST(Lifecycle, LongComponentNameIsTracedWhole) {
    LoadingSession session;
    session.Add("load_long_name", "zqlong");
    ASSERT_TRUE(session.Manager()->Initialize());
    const std::string traced = TracedBy([&] { session.Manager()->Finish(); });
    const std::string expected = "Finishing component " + std::string(1500, 'n');
    // Must stop the test: the sizes are unsigned, so with a shorter trace the subtraction below
    // would wrap round and substr would throw. The expected text is 20 + 1500 = 1520 characters,
    // compared with the end of the trace because the readiness texts come first.
    ASSERT_GE(traced.size(), expected.size());
    EXPECT_EQ(traced.substr(traced.size() - expected.size()), expected);
}

}  // namespace
}  // namespace quelmar::test
