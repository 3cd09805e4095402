// SPDX-License-Identifier: MIT
// A module that kills the process while it loads is noted: once two runs in a
// row died on it, later runs skip it, and say so, until its file changes or the
// notes are forgotten. The marks of calls in the notes file tell the next
// process which call of which module each thread was inside, and nothing more.
// (The command-line host's runs that end inside each kind of call are in the
// hostile matrix.)
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/PluginCall.h"
#include "core/platform/NotedCall.h"
#include "core/platform/Threads.h"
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

// Another host's runs over another plug-in folder, between the stops, take
// nothing away: the two stops still count as two in a row for their folder.
TEST(LoadNotes, RunsOverAnotherFolderLeaveTheStopsOfThisOne) {
    PrivateSettings settings;
    LoadingSession session;
    session.Add("load_static_4", "zqkiller");
    TempFolder otherFolder;
    otherFolder.AddFixture("load_decoder", "zqgood");
    ASSERT_EQ(InitializeInAChild(session), ChildEnd::kKilled);
    ASSERT_TRUE(session.Manager()->SetPluginFolder(otherFolder.String().c_str()));
    ASSERT_TRUE(session.Manager()->Initialize());
    EXPECT_EQ(session.ComponentNames(), std::vector<std::string>{"dec"});
    ASSERT_TRUE(session.Manager()->Finish());
    ASSERT_TRUE(session.Manager()->SetPluginFolder(session.Plugins().String().c_str()));
    ASSERT_EQ(InitializeInAChild(session), ChildEnd::kKilled);
    // A third run leaves the module out (in a child first: should it load it, the test lives on).
    ASSERT_EQ(InitializeInAChild(session), ChildEnd::kFinished);
    ASSERT_TRUE(session.Manager()->Initialize());
    auto report = Query<ILoadReport>(session.Manager());
    const int32_t file = FindFile(report.Get(), "zqkiller" + ModuleSuffix());
    ASSERT_GE(file, 0);
    EXPECT_EQ(report->GetFileStep(file), kLoadStoppedAProcess) << FileDetail(report.Get(), file);
    report.Reset();
    ASSERT_TRUE(session.Manager()->Finish());
}

// The marks as the next process reads them from the file's bytes.
struct Stops {
    explicit Stops(const std::vector<char>& file)
        : found(platform::ReadNotedStops(std::string(file.data(), file.size()))) {}
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        for (const platform::NotedStop& stop : found) calls.push_back(stop.module + " " + stop.call + " " + stop.how);
        return calls;
    }
    std::vector<platform::NotedStop> found;
};

// A notes file in memory, handed to the marks for the test's life.
struct MappedNotes {
    std::vector<char> file = std::vector<char>(platform::kNotesFileSize, '\0');
    MappedNotes() { platform::SetNotesView(file.data()); }
    ~MappedNotes() { platform::SetNotesView(nullptr); }
};

TEST(LoadNotes, CallMarksNestAndEachThreadHasItsOwn) {
    MappedNotes notes;
    const platform::ModuleNoteId a = platform::AddModuleNote(platform::LoadNoteText("1 2 3 4 ", "/p/zqa.so"));
    const platform::ModuleNoteId b = platform::AddModuleNote(platform::LoadNoteText("5 6 7 8 ", "/p/zqb.so", 2));
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(Stops(notes.file).Calls(), std::vector<std::string>{});
    {
        const platform::NotedCall outer(a, "Initialize");
        {
            // A call made from inside another (a component's Initialize asking the
            // manager for something) is the one the thread is in; then the outer again.
            const platform::NotedCall inner(b, "the extension list's GetExtension");
            const Stops inside(notes.file);
            ASSERT_EQ(inside.found.size(), 1u);
            EXPECT_EQ(inside.found[0].module, "/p/zqb.so");
            EXPECT_EQ(inside.found[0].identity, "5 6 7 8 ");
            EXPECT_EQ(inside.found[0].strikes, 2);
            EXPECT_EQ(inside.found[0].call, "the extension list's GetExtension");
        }
        EXPECT_EQ(Stops(notes.file).Calls(), std::vector<std::string>{"/p/zqa.so Initialize "});
        struct Other {
            const std::vector<char>* file;
            platform::ModuleNoteId module;
            std::vector<std::string> seen;
        } other{&notes.file, b, {}};
        platform::Thread thread(
            [](void* context) {
                auto* o = static_cast<Other*>(context);
                const platform::NotedCall call(o->module, "Read");
                o->seen = Stops(*o->file).Calls();
            },
            &other);
        thread.Join();
        EXPECT_EQ(other.seen, (std::vector<std::string>{"/p/zqa.so Initialize ", "/p/zqb.so Read "}));
        EXPECT_EQ(Stops(notes.file).Calls(), std::vector<std::string>{"/p/zqa.so Initialize "});
        // An end from outside (a stop signal, the host's exit) leaves nothing to blame.
        platform::ClearCallMarks();
        EXPECT_EQ(Stops(notes.file).Calls(), std::vector<std::string>{});
    }
    {
        const platform::NotedCall call(a, "Finish");
        ASSERT_TRUE(platform::TellCallEndedProcess("it called exit"));
        EXPECT_EQ(Stops(notes.file).Calls(), std::vector<std::string>{"/p/zqa.so Finish it called exit"});
        EXPECT_TRUE(platform::AnyCallMarked());
        // Told stops stay when the other marks are cleared.
        platform::ClearCallMarks();
        EXPECT_EQ(Stops(notes.file).found.size(), 1u);
    }
    EXPECT_FALSE(platform::AnyCallMarked());
    // Outside any call there is nothing to tell; a module without a note is not marked.
    EXPECT_FALSE(platform::TellCallEndedProcess("it called exit"));
    const platform::NotedCall unnoted(0, "Read");
    EXPECT_FALSE(platform::AnyCallMarked());
}

TEST(LoadNotes, OnlyWholeMarksAndNotesReadAsStops) {
    MappedNotes notes;
    const platform::ModuleNoteId a = platform::AddModuleNote(platform::LoadNoteText("1 2 3 4 ", "/p/zqa.so"));
    { const platform::NotedCall call(a, "Read"); }
    const std::vector<char> idle = notes.file;
    auto stopsWith = [&](std::initializer_list<std::pair<size_t, std::string>> changes) {
        std::vector<char> file = idle;
        for (const auto& [at, bytes] : changes)
            std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
        return Stops(file).found.size();
    };
    EXPECT_EQ(stopsWith({{0, "C"}}), 1u);                // the mark written whole
    EXPECT_EQ(stopsWith({}), 0u);                        // a mark made idle
    EXPECT_EQ(stopsWith({{0, "C00x4096 "}}), 0u);        // no offset
    EXPECT_EQ(stopsWith({{0, "C0000100 "}}), 0u);        // an offset inside the marks
    EXPECT_EQ(stopsWith({{0, "C0070000 "}}), 0u);        // an offset past the file
    EXPECT_EQ(stopsWith({{0, "C"}, {platform::kModuleNotes, "X"}}), 0u);  // a module's note that is none
    // An older notes file: one note, of a module being loaded.
    std::vector<char> older(4096, ' ');
    const std::string note = platform::LoadNoteText("1 2 3 4 ", "/p/zqold.so", 2);
    std::copy(note.begin(), note.end(), older.begin());
    EXPECT_EQ(Stops(older).Calls(), std::vector<std::string>{"/p/zqold.so loading "});
    EXPECT_EQ(Stops(older).found[0].strikes, 2);
}

// Each object the library calls on a module's behalf finds its module's note,
// for the few objects of a small folder as for the many of a large one, and none
// after the notes are forgotten, until they are told again.
TEST(LoadNotes, EveryOwnerFindsItsModulesNote) {
    struct alignas(16) Object {
        char bytes[16];
    };
    std::vector<Object> objects(2000);
    const auto tell = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) core::TellNoteOf(&objects[i], 1000 + i);
    };
    const auto held = [&](size_t count) {
        size_t right = 0;
        for (size_t i = 0; i < count; ++i) right += core::NoteOf(&objects[i]) == 1000 + i;
        return right;
    };
    for (const size_t count : {size_t(20), size_t(2000), size_t(150), size_t(2000)}) {
        SCOPED_TRACE(count);
        tell(count);
        EXPECT_EQ(held(count), count);
        EXPECT_EQ(core::NoteOf(&objects[count - 1] + 1), 0u);  // never told
        core::TellNoteOf(&objects[0], 7);  // told again: the newer note
        EXPECT_EQ(core::NoteOf(&objects[0]), 7u);
        core::ForgetNotes();
        EXPECT_EQ(held(count), 0u);
        EXPECT_EQ(core::NoteOf(&objects[0]), 0u);
    }
}

}  // namespace
}  // namespace quelmar::test
