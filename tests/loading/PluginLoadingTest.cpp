// SPDX-License-Identifier: MIT
// Discovery and loading of real fixture modules from temporary plug-in folders:
// the name filter, modules without both exports, failing primary objects,
// collection trees, failing components and the default converter and downloader.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/platform/Platform.h"
#include "loading/LoadingSupport.h"

namespace quelmar::test {
namespace {

namespace fs = std::filesystem;

// The file name a module gets on this platform, as ComponentOrigin::moduleFileName gives it.
std::string Module(const std::string& base) { return base + ModuleSuffix(); }

TEST(PluginLoading, LoadsLowerCaseZqAndKnownNamesInAnyCase) {
    LoadingSession session;
    // All of these are copies of one fixture and those in skipped are copies of another with the
    // tag decb. A single "primary decb" in the log therefore proves that some name was wrongly let
    // through.
    const char* accepted[] = {"zqfoo", "zq", "WavDec", "FLACENC", "httpGet", "ftpget", "pcmconv"};
    const char* skipped[] = {"ZQbar", "Zqbar", "zQbar", "other", "wavdec2", "xzq", "mp3de"};
    for (const char* name : accepted) session.Add("load_decoder", name);
    for (const char* name : skipped) session.Add("load_decoder_b", name);
    // Not a module at all, and a module under another suffix.
    session.Plugins().WriteFile(Module("zqbroken"), "not a module");
    // The name passes the filter, so only the suffix can keep this real module out.
    session.Plugins().AddFixture("load_decoder_b", "zqother.txt", false);

    ASSERT_TRUE(session.Manager()->Initialize());
    // One event for each accepted copy, seven in all. zqbroken passes the name filter too, but it
    // has no entry point that could log anything.
    EXPECT_EQ(session.Events("primary").size(), std::size(accepted));
    EXPECT_EQ(IndexOf(session.Events(), "primary decb"), -1);

    std::vector<std::string> files;
    for (const ComponentOrigin& origin : session.Core()->Registry().Origins()) {
        // The primary object is itself the component here, not a collection, and such a component
        // gets index 0.
        EXPECT_EQ(origin.index, 0);
        files.push_back(origin.moduleFileName);
    }
    // Both lists are sorted because the load order is the system's own on Windows.
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected;
    for (const char* name : accepted) expected.push_back(Module(name));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
}

TEST(PluginLoading, ModuleMissingAnExportIsUnloadedAndNotListed) {
    LoadingSession session;
    session.Add("load_no_primary", "zqa");
    session.Add("load_no_ready", "zqb");
    session.Add("load_decoder", "zqc");
    ASSERT_TRUE(session.Manager()->Initialize());
    auto events = session.Events();
    EXPECT_NE(IndexOf(events, "unload noprimary"), -1);
    EXPECT_NE(IndexOf(events, "unload noready"), -1);
    // This module does have the primary entry point. It must not be called, because both exports
    // have to be found before any code of the plug-in is asked for an object.
    EXPECT_EQ(IndexOf(events, "primary noready"), -1);
    // The counterpart to the two unloads above: a module with both exports stays loaded after
    // Initialize.
    EXPECT_EQ(IndexOf(events, "unload dec"), -1);
    EXPECT_EQ(session.ComponentNames(), std::vector<std::string>{"dec"});
    // Only the listed module is asked whether it may be unloaded.
    EXPECT_TRUE(session.Manager()->CanFinish());
    EXPECT_EQ(session.Events("ready"), std::vector<std::string>{"dec"});
}

// Unlike a module that lacks an export, one whose primary entry point was called and failed is
// kept until the last Finish. It is asked whether it may be unloaded, like the others.
TEST(PluginLoading, FailingPrimaryObjectLeavesModuleListedWithoutComponents) {
    const struct {
        const char* fixture;
        // The name under which the fixture writes its events to the log.
        const char* tag;
    } cases[] = {{"load_false", "false"}, {"load_null", "null"}, {"load_throw", "throw"}, {"load_fault", "fault"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // A new session for each case, so that the log and the folder hold nothing of the case
        // before.
        LoadingSession session;
        session.Add(c.fixture, "zqfailing");
        // A module that works, to show that the failure next to it does not stop the load.
        session.Add("load_decoder", "zqgood");
        ASSERT_TRUE(session.Manager()->Initialize());
        // The event proves that the entry point was reached, so the missing component comes from
        // its failure and not from a module that was passed over.
        EXPECT_NE(IndexOf(session.Events(), std::string("primary ") + c.tag), -1);
        EXPECT_EQ(session.ComponentNames(), std::vector<std::string>{"dec"});
        // Still loaded after Initialize. The same event must appear only after Finish below.
        EXPECT_EQ(IndexOf(session.Events(), std::string("unload ") + c.tag), -1);
        ASSERT_TRUE(session.Manager()->CanFinish());
        EXPECT_NE(IndexOf(session.Events(), std::string("ready ") + c.tag), -1);
        ASSERT_TRUE(session.Manager()->Finish());
        EXPECT_NE(IndexOf(session.Events(), std::string("unload ") + c.tag), -1);
    }
}

TEST(PluginLoading, CollectionTreeIsFlattenedDepthFirstWithIndexesInOwnCollection) {
    LoadingSession session;
    session.Add("load_tree", "zqtree");
    ASSERT_TRUE(session.Manager()->Initialize());
    // The root holds tree.0, a null item, tree.2 and the collections tree.3 and tree.4. Only the
    // leaves are listed: tree.3 is replaced by its item tree.3.0, and tree.4 adds nothing since it
    // does not answer the collection interface.
    EXPECT_EQ(session.ComponentNames(), (std::vector<std::string>{"tree.0", "tree.2", "tree.3.0"}));
    const auto& origins = session.Core()->Registry().Origins();
    ASSERT_EQ(origins.size(), 3u);
    EXPECT_EQ(origins[0].index, 0);
    EXPECT_EQ(origins[1].index, 2);  // a null item sits at 1
    // tree.3.0 is the first item of tree.3, so its index starts again at 0 and does not go on from
    // its place in the root.
    EXPECT_EQ(origins[2].index, 0);
    for (const ComponentOrigin& origin : origins) EXPECT_EQ(std::string(origin.moduleFileName), Module("zqtree"));
    // The collections were released, and with them the items of the one that
    // does not answer IComponentCollection.
    auto destroyed = session.Events("destroy");
    std::sort(destroyed.begin(), destroyed.end());
    // tree.3.0 is not among them: the manager still holds it although its collection is gone.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"tree.3", "tree.4", "tree.4.0", "tree.root"}));
}

// Components and origins are two lists matched by position, so a component that is dropped must
// take its origin with it.
TEST(PluginLoading, FailedInitializeDropsComponentWithItsOrigin) {
    LoadingSession session;
    session.Add("load_decoder", "zqa");
    session.Add("load_init_fail", "zqb");
    session.Add("load_decoder_b", "zqc");
    session.Add("load_decoder_c", "zqd");
    // Finds the file by tag, because the order in which the four modules load is not the same on
    // all systems.
    const std::map<std::string, std::string> fileOf = {
        {"dec", Module("zqa")}, {"initfail", Module("zqb")}, {"decb", Module("zqc")}, {"decc", Module("zqd")}};
    ASSERT_TRUE(session.Manager()->Initialize());

    std::vector<std::string> expected;
    // The primary events come in load order, which makes them the expected order of the list once
    // initfail is left out.
    for (const std::string& tag : session.Events("primary"))
        if (tag != "initfail") expected.push_back(tag);
    EXPECT_EQ(session.ComponentNames(), expected);
    const auto& origins = session.Core()->Registry().Origins();
    ASSERT_EQ(origins.size(), expected.size());
    // With the files loaded by name, the lists must pair dec with zqa, decb with zqc and decc with
    // zqd. If the origin of initfail had stayed, decb would be paired with zqb.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(origins[i].moduleFileName, fileOf.at(expected[i]));
    // Released at once, its error object too, and its module stays loaded.
    const auto events = session.Events();
    EXPECT_NE(IndexOf(events, "destroy initfail"), -1);
    EXPECT_NE(IndexOf(events, "error-destroyed initfail"), -1);
    EXPECT_EQ(IndexOf(events, "unload initfail"), -1);
}

// Returns the first component of that name with a reference of its own, or an empty pointer if
// there is none.
Ptr<IComponent> ComponentNamed(LoadingSession& session, const std::string& name) {
    Ptr<IComponentCollection> list = Query<IComponentCollection>(session.Manager());
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        Ptr<IComponent> item;
        if (list->GetItem(i, item.Out()) && name == item->GetName()) return item;
    }
    return Ptr<IComponent>();
}

TEST(PluginLoading, FirstInitializedConverterAndDownloaderBecomeDefaults) {
    LoadingSession session;
    session.Add("load_converter_fail", "zqconvfail");
    session.Add("load_converter", "zqconv");
    session.Add("load_converter_b", "zqconvb");
    session.Add("load_downloader", "zqdl");
    session.Add("load_type7", "zqseven");
    ASSERT_TRUE(session.Manager()->Initialize());

    // Which of the two converters comes first depends on the load order, so the expected default
    // is read from the component list. The list keeps load order, so its first converter is the
    // one initialized first.
    std::string firstConverter;
    for (const std::string& name : session.ComponentNames())
        if (firstConverter.empty() && (name == "conv" || name == "convb")) firstConverter = name;
    ASSERT_FALSE(firstConverter.empty());
    Ptr<IFormatConverter> expected = Query<IFormatConverter>(ComponentNamed(session, firstConverter));
    Ptr<IFormatConverter> actual;
    ASSERT_TRUE(session.Manager()->GetDefaultConverter(actual.Out()));
    EXPECT_EQ(actual.Get(), expected.Get());

    Ptr<IDownloader> downloader = Query<IDownloader>(ComponentNamed(session, "dl"));
    // Compares pointers of the same interface, which is why the component is queried for
    // IDownloader first.
    EXPECT_EQ(session.Core()->Registry().DefaultDownloader(), downloader.Get());

    // A component of another type is loaded, initialized and finished like any.
    EXPECT_NE(IndexOf(session.Events(), "init seven"), -1);
    // Their modules are unloaded by the last Finish.
    expected.Reset();
    actual.Reset();
    downloader.Reset();
    // Closed here and not left to the destructor, so that the log can still be read after the last
    // Finish. The three pointers are released before it because their objects live in modules that
    // it unloads.
    session.Close();
    EXPECT_NE(IndexOf(session.Events(), "finish seven"), -1);
}

// A converter set before Initialize must not be replaced by one from a plug-in, and the manager
// must give back its reference when it finishes.
TEST(PluginLoading, ConverterSetByHostStaysDefault) {
    LoadingSession session;
    session.Add("load_converter", "zqconv");
    // Declared before the converter, which writes to it from its destructor.
    bool destroyed = false;
    // Adopt takes over the reference that the new object starts with, so the count is 1 at this
    // point.
    Ptr<IFormatConverter> host = Ptr<IFormatConverter>::Adopt(new HostConverter(&destroyed));
    ASSERT_TRUE(session.Manager()->SetDefaultConverter(host.Get(), nullptr));
    ASSERT_TRUE(session.Manager()->Initialize());
    Ptr<IFormatConverter> actual;
    ASSERT_TRUE(session.Manager()->GetDefaultConverter(actual.Out()));
    EXPECT_EQ(actual.Get(), host.Get());
    // This reference has to go before the count is checked below.
    actual.Reset();
    session.Close();
    EXPECT_FALSE(destroyed);
    // AddRef returns the new count: 1 held by host plus this one makes 2. A reference still kept
    // by the manager would give 3. The Release below undoes the call.
    EXPECT_EQ(host->AddRef(), 2u);  // only this test's reference is left
    host->Release();
}

// Restores the current directory when it goes.
class DirectoryKeeper {
public:
    DirectoryKeeper() : saved_(platform::CurrentDirectory()) {}
    // Also runs when an ASSERT leaves the test early, so the next test starts in the usual
    // directory.
    ~DirectoryKeeper() { platform::ChangeDirectory(saved_); }
    const std::string& Saved() const { return saved_; }

private:
    std::string saved_;
};

// Asks whether both paths lead to the same folder instead of comparing the texts, which may differ
// through a symbolic link. With the error_code form a path that cannot be read gives false and
// does not throw.
bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

TEST(PluginLoading, PluginFolderIsCurrentDirectoryDuringLoadOnly) {
    DirectoryKeeper keeper;
    LoadingSession session;
    session.Add("load_decoder", "zqa");
    ASSERT_TRUE(session.Manager()->Initialize());
    // The fixture logs its current directory once from the primary entry point and once from its
    // Initialize, so both moments are covered.
    ASSERT_EQ(session.Events("cwd-primary").size(), 1u);
    EXPECT_TRUE(SameFolder(session.Events("cwd-primary")[0], session.Plugins().String()));
    ASSERT_EQ(session.Events("cwd-init").size(), 1u);
    EXPECT_TRUE(SameFolder(session.Events("cwd-init")[0], session.Plugins().String()));
    // Read after Initialize has returned: the directory must be back to where it was.
    EXPECT_EQ(platform::CurrentDirectory(), keeper.Saved());
}

TEST(PluginLoading, FolderIsTakenRelativeToCurrentDirectory) {
    const struct {
        const char* name;
        bool fromParent;    // run from the folder's parent, naming it relatively
        const char* folder; // null: the folder's own name
        const char* after;  // PluginFolder afterwards; null: unchanged
    } cases[] = {
        {"relative", true, nullptr, nullptr},
        {"empty means current", false, "", "."},
        {"missing searches current", false, "no-such-folder-here", nullptr},
    };
    // Only the first case names the real folder. The other two run inside it, so finding dec there
    // shows that the current directory was searched. For the missing folder the name given stays
    // in PluginFolder, while an empty one becomes ".".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the session, so its destructor runs after the session's and cannot be
        // relied on to leave the folder in time.
        DirectoryKeeper keeper;
        LoadingSession session;
        session.Add("load_decoder", "zqa");
        const fs::path folder = session.Plugins().Path();
        ASSERT_TRUE(platform::ChangeDirectory((c.fromParent ? folder.parent_path() : folder).string()));
        const std::string name = c.folder ? c.folder : folder.filename().string();
        ASSERT_TRUE(session.Manager()->SetPluginFolder(name.c_str()));
        ASSERT_TRUE(session.Manager()->Initialize());
        EXPECT_EQ(session.ComponentNames(), std::vector<std::string>{"dec"});
        EXPECT_EQ(session.Core()->Registry().PluginFolder(), c.after ? c.after : name);
        session.Close();
        // Leaves the plug-in folder before the session deletes it; Windows does not remove a
        // directory that is some process's current one.
        platform::ChangeDirectory(keeper.Saved());
    }
}

}  // namespace
}  // namespace quelmar::test
