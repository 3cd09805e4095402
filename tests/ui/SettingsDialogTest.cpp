// SPDX-License-Identifier: MIT
// The settings dialog's logic, driven through a recording view, with the
// components of real fixture plug-ins.
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/DialogFixtures.h"
#include "ui/Configure.h"
#include "ui/FakeDialogs.h"
#include "ui/SettingsDialog.h"

namespace quelmar::test {
namespace {

using namespace ui;
using Names = std::vector<std::string>;

const char kDecA[] = "dialog_decoder_a";  // vendor, about, configurable
const char kDecB[] = "dialog_decoder_b";  // vendor, HasAbout false, not configurable
const char kDecC[] = "dialog_decoder_c";  // no IComponentInfo, configurable
const char kEnc[] = "dialog_encoder";
const char kConv[] = "dialog_converter";
const char kDown[] = "dialog_downloader";

class SettingsDialogTest : public ::testing::Test {
protected:
    // Runs the settings dialog on the fake toolkit with `script` as the user.
    int Run(FakeToolkit::SettingsScript script) {
        // The toolkit keeps the script after the run, so a later Run has to replace it, as this
        // assignment does.
        toolkit.settings = std::move(script);
        // A fresh dialog for each run carries nothing over from the last one: what a second run
        // shows comes from the manager. It is destroyed before Run returns, so reference counts
        // read afterwards no longer include it.
        CSettingsDialog dialog(toolkit, plugins.manager.Get());
        return dialog.DoModal();
    }

    // Declared before the toolkit and therefore destroyed after it, so the stored script goes away
    // while the plug-ins are still there.
    DialogPlugins plugins;
    FakeToolkit toolkit;
};

// The columns and the row selection style are set up even though the list ends up hidden.
TEST_F(SettingsDialogTest, WithoutComponentsShowsOnlyTheNoPluginsText) {
    plugins.Start({});
    EXPECT_EQ(Run([](FakeSettingsView& view) {
                  EXPECT_TRUE(view.tabs.empty());
                  EXPECT_EQ(view.selectedTab, -1);
                  EXPECT_FALSE(view.Shown(kIdList));
                  EXPECT_TRUE(view.Shown(kIdNoPlugins));
                  EXPECT_FALSE(view.Shown(kIdMoveUp));
                  EXPECT_FALSE(view.Shown(kIdMoveDown));
                  EXPECT_EQ(view.columns, (Names{"Plugin name", "Vendor", "Filename"}));
                  EXPECT_TRUE(view.fullRowSelection);
                  EXPECT_TRUE(view.kindPictures);
                  view.Press(kIdConfigure);  // no focused row: nothing happens
                  view.Press(kIdAbout);
                  view.Press(kIdMoveDown);
                  view.Press(kIdOk);
              }),
              kIdOk);
}

TEST_F(SettingsDialogTest, AComponentOfAnUnlistedKindLeavesTheDialogWithoutTabs) {
    // Decoder A is of a listed kind, yet it gets no tab here either: one unlisted component leaves
    // the whole dialog without tabs and rows.
    plugins.Start({kDecA, "dialog_unlisted"});
    Run([](FakeSettingsView& view) {
        EXPECT_TRUE(view.tabs.empty());
        EXPECT_TRUE(view.rows.empty());
        // Unlike an empty plug-in folder, the list stays and the text does not show.
        EXPECT_TRUE(view.Shown(kIdList));
        EXPECT_FALSE(view.Shown(kIdNoPlugins));
        EXPECT_FALSE(view.Shown(kIdMoveUp));
        view.Press(kIdOk);
    });
}

// Tabs appear for the kinds present, in kind order, each listing its kind.
struct KindCase {
    const char* name;
    std::vector<std::string> fixtures;
    Names tabs;
    // This and the two vectors below are indexed by tab position, so they need as many entries as
    // there are tabs.
    std::vector<Names> rowsPerTab;  // sorted names of each tab's rows
    // The picture belongs to the kind and not to the tab's position, so the numbers can skip a
    // value when a kind is absent.
    std::vector<int> picturePerTab;
    std::vector<bool> moveButtonsPerTab;
};

// The base fixture already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class KindTabsTest : public SettingsDialogTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(KindTabsTest, TabsFollowTheKindsPresent) {
    const KindCase& c = GetParam();
    plugins.Start(c.fixtures);
    Run([&](FakeSettingsView& view) {
        // A failed ASSERT leaves only the lambda. The script then ends without closing the dialog,
        // and RunSettingsDialog reports that as well.
        ASSERT_EQ(view.tabs, c.tabs);
        EXPECT_FALSE(view.Shown(kIdNoPlugins));
        for (size_t tab = 0; tab < c.tabs.size(); ++tab) {
            // The first pass clicks the tab that is already selected. The fake still sends the
            // event, so filling the list again must not double its rows.
            view.ClickTab(static_cast<int>(tab));
            Names names = view.Names();
            // Sorted because the test does not rely on the order in which the manager lists
            // components of one kind.
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, c.rowsPerTab[tab]) << c.tabs[tab];
            for (const FakeRow& row : view.rows) EXPECT_EQ(row.picture, c.picturePerTab[tab]) << c.tabs[tab];
            EXPECT_EQ(view.Shown(kIdMoveUp), c.moveButtonsPerTab[tab]) << c.tabs[tab];
            EXPECT_EQ(view.Shown(kIdMoveDown), c.moveButtonsPerTab[tab]) << c.tabs[tab];
            // The columns share the list's width.
            EXPECT_EQ(view.columnWidths, (std::vector<int>{200, 200, 200}));
        }
        view.Press(kIdCancel);
    });
}

// In NoConverters the downloaders sit on tab 2 but keep picture 3, and in EncodersWithoutDecoders
// the first tab has picture 1 and no move buttons. This tells a lookup by kind from one by tab
// index.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindTabsTest,
    ::testing::Values(
        KindCase{"AllFour",
                 {kDecA, kDecB, kEnc, kConv, kDown},
                 {"Decoders", "Encoders", "Convertors", "Downloaders"},
                 {{"Decoder A", "Decoder B"}, {"Encoder"}, {"Converter"}, {"Downloader"}},
                 {0, 1, 2, 3},
                 {true, false, false, false}},
        KindCase{"NoConverters",
                 {kDecA, kEnc, kDown},
                 {"Decoders", "Encoders", "Downloaders"},
                 {{"Decoder A"}, {"Encoder"}, {"Downloader"}},
                 {0, 1, 3},
                 {true, false, false}},
        KindCase{"EncodersWithoutDecoders",
                 {kEnc, kDown},
                 {"Encoders", "Downloaders"},
                 {{"Encoder"}, {"Downloader"}},
                 {1, 3},
                 {false, false}}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsDialogTest, RowsShowNameVendorAndModuleFileName) {
    plugins.Start({kDecA, kDecC});
    Run([](FakeSettingsView& view) {
        // The loop below accepts the rows in either order, so the count makes sure that neither is
        // missing.
        ASSERT_EQ(view.rows.size(), 2u);
        for (const FakeRow& row : view.rows) {
            if (row.text[0] == "Decoder A") {
                EXPECT_EQ(row.text[1], "Vendor A");
                EXPECT_EQ(row.text[2], DialogPlugins::FileName(kDecA));
            } else {
                EXPECT_EQ(row.text[0], "Decoder C");
                EXPECT_EQ(row.text[1], "");  // no IComponentInfo
                EXPECT_EQ(row.text[2], DialogPlugins::FileName(kDecC));
            }
        }
        view.Press(kIdOk);
    });
}

TEST_F(SettingsDialogTest, ButtonStatesFollowTheFocusedRow) {
    plugins.Start({kDecA, kDecB, kDecC});
    Run([](FakeSettingsView& view) {
        ASSERT_EQ(view.rows.size(), 3u);
        // Nothing is focused yet: all four stay disabled, the move buttons shown.
        EXPECT_TRUE(view.Shown(kIdMoveUp));
        // The ids are streamed into the message because the loop would otherwise not tell which
        // button failed.
        for (int id : {kIdConfigure, kIdAbout, kIdMoveUp, kIdMoveDown}) EXPECT_FALSE(view.Enabled(id)) << id;
        // With three rows, row 0 can only go down, row 1 can go both ways and row 2 can only go
        // up. The configure and about states depend on the component's name instead, as the load
        // order is not fixed.
        for (int row = 0; row < 3; ++row) {
            view.ClickRow(row);
            const std::string name = view.rows[static_cast<size_t>(row)].text[0];
            EXPECT_EQ(view.Enabled(kIdConfigure), name != "Decoder B") << name;
            // B answers IComponentInfo but HasAbout is false; C has no IComponentInfo.
            EXPECT_EQ(view.Enabled(kIdAbout), name == "Decoder A") << name;
            EXPECT_EQ(view.Enabled(kIdMoveUp), row > 0) << row;
            EXPECT_EQ(view.Enabled(kIdMoveDown), row < 2) << row;
        }
        view.Press(kIdOk);
    });
}

// The only decoder is the first and the last row at once, so neither direction is open to it.
TEST_F(SettingsDialogTest, ASingleDecoderCannotMove) {
    plugins.Start({kDecA, kEnc});
    Run([](FakeSettingsView& view) {
        view.ClickRow(0);
        EXPECT_TRUE(view.Enabled(kIdConfigure));
        EXPECT_FALSE(view.Enabled(kIdMoveUp));
        EXPECT_FALSE(view.Enabled(kIdMoveDown));
        // The states stay until the next item-change notification, across tabs.
        view.ClickTab(1);
        EXPECT_FALSE(view.Shown(kIdMoveUp));
        EXPECT_TRUE(view.Enabled(kIdConfigure));
        view.ClickRow(0);
        EXPECT_FALSE(view.Enabled(kIdConfigure));  // the encoder is not configurable
        EXPECT_TRUE(view.Enabled(kIdAbout));
        view.Press(kIdOk);
    });
}

TEST_F(SettingsDialogTest, ConfigureAboutAndDoubleClickActOnTheFocusedComponent) {
    plugins.Start({kDecA, kDecB});
    Run([](FakeSettingsView& view) {
        // The load order is left open, so the row of Decoder A is looked up; with two rows, 1 - a
        // is the other one.
        const int a = view.Names()[0] == "Decoder A" ? 0 : 1;
        view.ClickRow(a);
        view.Press(kIdConfigure);
        view.DoubleClick();
        view.Press(kIdAbout);
        // Press does not look at the enabled state, so these commands reach the dialog although
        // the buttons are disabled. The dialog itself has to ignore them.
        view.ClickRow(1 - a);  // B: neither configurable nor with an about box
        view.Press(kIdConfigure);
        view.DoubleClick();
        view.Press(kIdAbout);
        view.Press(kIdOk);
    });
    int configure = 0, about = 0;
    // The counters live in the fixture modules and are read after the run. Decoder A counts two
    // configurations, one from the button and one from the double click, and a single about call.
    plugins.Calls(kDecA, &configure, &about);
    EXPECT_EQ(configure, 2);
    EXPECT_EQ(about, 1);
    plugins.Calls(kDecB, &configure, &about);
    EXPECT_EQ(configure, 0);
    EXPECT_EQ(about, 0);
}

TEST_F(SettingsDialogTest, MovingARowKeepsItsComponentTextsAndFocus) {
    plugins.Start({kDecA, kDecB, kDecC});
    Run([](FakeSettingsView& view) {
        // A copy of the rows, since the move changes view.rows. Its component pointers are plain
        // and hold no reference; they are only compared.
        const std::vector<FakeRow> before = view.rows;
        view.ClickRow(1);
        // Moving row 1 up swaps it with row 0, and both rows must take their component and all
        // three texts along.
        view.Press(kIdMoveUp);
        ASSERT_EQ(view.rows.size(), 3u);
        EXPECT_EQ(view.rows[0].component, before[1].component);
        EXPECT_EQ(view.rows[1].component, before[0].component);
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(view.rows[0].text[column], before[1].text[column]);
            EXPECT_EQ(view.rows[1].text[column], before[0].text[column]);
        }
        EXPECT_EQ(view.rows[0].picture, 0);
        EXPECT_EQ(view.focused, 0);
        EXPECT_EQ(view.selected, 0);
        EXPECT_FALSE(view.Enabled(kIdMoveUp));  // recomputed for the new position
        EXPECT_TRUE(view.Enabled(kIdMoveDown));
        // One move freezes the list once. The counter stays at 1 below, which shows that a refused
        // move does not even begin to rebuild rows.
        EXPECT_EQ(view.freezes, 1);

        // The first row up and the last row down change nothing.
        const Names moved = view.Names();
        // The button is disabled at this point, but Press sends the command anyway, so the
        // dialog's own bounds check is what is tested.
        view.Press(kIdMoveUp);
        EXPECT_EQ(view.Names(), moved);
        view.ClickRow(2);
        view.Press(kIdMoveDown);
        EXPECT_EQ(view.Names(), moved);
        EXPECT_EQ(view.freezes, 1);

        // Row 2 still has the focus from the click above, so this swaps rows 1 and 2 and the focus
        // follows to row 1.
        view.Press(kIdMoveUp);
        EXPECT_EQ(view.Names(), (Names{moved[0], moved[2], moved[1]}));
        EXPECT_EQ(view.focused, 1);
        view.Press(kIdOk);
    });
}

// The keyboard focus after a move, pressed with Space on the focused button:
// the button keeps the focus while it stays enabled, and hands it to the other
// move button at an end of the list, so that pressing on never closes the dialog.
struct MoveFocusCase {
    const char* name;
    int row;      // of three
    int button;   // focused and pressed
    // Each press goes to whichever button has the focus by then, which need not be the one named
    // above.
    int presses;
    int endRow;   // of the moved row
    int focus;    // afterwards
};

class MoveFocusTest : public SettingsDialogTest, public ::testing::WithParamInterface<MoveFocusCase> {};

TEST_P(MoveFocusTest, TheFocusStaysOnAMoveButton) {
    const MoveFocusCase& c = GetParam();
    plugins.Start({kDecA, kDecB, kDecC});
    Run([&](FakeSettingsView& view) {
        ASSERT_EQ(view.rows.size(), 3u);
        // The row is followed by its component pointer, because its index changes with each move.
        IComponent* moving = view.rows[static_cast<size_t>(c.row)].component;
        view.ClickRow(c.row);
        view.FocusControl(c.button);
        // If a move let the focus fall back to the close button, the next press would end the
        // dialog, and the end code checked below would no longer be 0.
        for (int i = 0; i < c.presses; ++i) view.PressFocused();
        EXPECT_EQ(view.endCode, 0) << "the dialog was closed";
        EXPECT_EQ(view.rows[static_cast<size_t>(c.endRow)].component, moving);
        EXPECT_EQ(view.focused, c.endRow);
        EXPECT_EQ(view.focusedControl, c.focus);
        view.Press(kIdOk);
    });
}

// DownToTheBottomAndBackUp starts at row 0: two presses take it to row 2, where moving down is
// disabled and the focus passes to the up button. The third press therefore moves it up to row 1.
// UpToTheTop is the mirror case, with the focus passing to the down button at row 0.
INSTANTIATE_TEST_SUITE_P(
    Moves, MoveFocusTest,
    ::testing::Values(MoveFocusCase{"DownOnce", 0, kIdMoveDown, 1, 1, kIdMoveDown},
                      MoveFocusCase{"DownToTheBottom", 0, kIdMoveDown, 2, 2, kIdMoveUp},
                      MoveFocusCase{"DownToTheBottomAndBackUp", 0, kIdMoveDown, 3, 1, kIdMoveUp},
                      MoveFocusCase{"UpOnce", 2, kIdMoveUp, 1, 1, kIdMoveUp},
                      MoveFocusCase{"UpToTheTop", 1, kIdMoveUp, 1, 0, kIdMoveDown}),
    [](const ::testing::TestParamInfo<MoveFocusCase>& info) { return std::string(info.param.name); });

// When a reordering reaches the manager, depending on how the dialog is left.
struct OrderCase {
    const char* name;
    // Switching to another tab stores the order at once, separately from how the dialog is closed
    // later.
    bool leaveDecodersTab;
    int closeWith;
    // Whether the manager holds the new order after the run.
    bool kept;
};

class DecoderOrderTest : public SettingsDialogTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(DecoderOrderTest, ReorderingReachesTheManagerWhenSaved) {
    const OrderCase& c = GetParam();
    plugins.Start({kDecA, kDecB, kDecC, kEnc});
    const Names initial = plugins.DecoderOrder();
    // The encoder is loaded too but is not part of the decoder order. It is there to provide a
    // second tab to switch to.
    ASSERT_EQ(initial.size(), 3u);
    Names shown;
    // The first row moves down one place, so an order of 0, 1, 2 becomes 1, 0, 2. The list is
    // copied before any tab change, because the other tab replaces the rows.
    EXPECT_EQ(Run([&](FakeSettingsView& view) {
                  EXPECT_EQ(view.Names(), initial);
                  view.ClickRow(0);
                  view.Press(kIdMoveDown);
                  shown = view.Names();
                  if (c.leaveDecodersTab) view.ClickTab(1);
                  view.Press(c.closeWith);
              }),
              c.closeWith);
    const Names reordered{initial[1], initial[0], initial[2]};
    EXPECT_EQ(shown, reordered);
    // Read from the manager after the dialog is gone, so this is the stored order and not what the
    // list showed.
    EXPECT_EQ(plugins.DecoderOrder(), c.kept ? reordered : initial);
    // The next run shows the order the manager holds.
    Run([&](FakeSettingsView& view) {
        EXPECT_EQ(view.Names(), c.kept ? reordered : initial);
        view.Press(kIdCancel);
    });
}

// Escape discards the new order only while the decoders tab is still open. Once the tab has been
// left the order is stored, and a later Escape does not take it back.
INSTANTIATE_TEST_SUITE_P(Moments, DecoderOrderTest,
                         ::testing::Values(OrderCase{"CloseOnDecoders", false, kIdOk, true},
                                           OrderCase{"EscapeOnDecoders", false, kIdCancel, false},
                                           OrderCase{"EscapeAfterLeavingDecoders", true, kIdCancel, true},
                                           OrderCase{"CloseAfterLeavingDecoders", true, kIdOk, true}),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SettingsDialogTest, RowsGiveBackTheirReferences) {
    plugins.Start({kDecA, kDecB, kEnc});
    // The counts before any run are the baseline that each run has to return to.
    const int decoder = plugins.References(kDecA);
    const int encoder = plugins.References(kEnc);
    // Rules out the -1 that References gives when the symbol is missing, which would make the
    // comparisons below pass without meaning.
    ASSERT_GT(decoder, 0);
    // Both ways of closing are run, since one saves the order and the other drops it, and either
    // must release the rows.
    for (int closeWith : {kIdOk, kIdCancel}) {
        Run([&](FakeSettingsView& view) {
            EXPECT_GT(plugins.References(kDecA), decoder);  // a row holds it
            view.ClickRow(0);
            // A move deletes and inserts a row, which is where a reference could be lost or taken
            // twice.
            view.Press(kIdMoveDown);
            view.ClickTab(1);
            // The decoder rows are gone once the other tab is shown, so the count is back at the
            // baseline while the dialog is still open.
            EXPECT_EQ(plugins.References(kDecA), decoder);
            EXPECT_GT(plugins.References(kEnc), encoder);
            // Going back fills the list with decoders again, so the dialog closes while its rows
            // hold references, and closing has to release them.
            view.ClickTab(0);
            view.Press(closeWith);
        });
        EXPECT_EQ(plugins.References(kDecA), decoder);
        EXPECT_EQ(plugins.References(kEnc), encoder);
    }
}

// Configure as the manager runs it: the artist/title values go in at the start
// and come back only after "Close".
class ConfigureTest : public SettingsDialogTest {
protected:
    void SetUp() override {
        plugins.Start({kDecA});
        // The pair 2 and 1 differs from the 0 and 0 that the tests below write, so the final
        // values tell which side wrote last.
        plugins.Core().ArtistTitle().Set(2, 1);
    }
    void ExpectValues(int32_t source, int32_t format) {
        EXPECT_EQ(plugins.Core().ArtistTitle().Get().source, source);
        EXPECT_EQ(plugins.Core().ArtistTitle().Get().format, format);
    }
};

TEST_F(ConfigureTest, CloseCopiesTheValuesBackEvenWhenUnchanged) {
    // Set on the toolkit directly and not through Run, because ConfigureWith creates the settings
    // dialog itself.
    toolkit.settings = [&](FakeSettingsView& view) {
        // Changed behind the dialog's back: "Close" puts back what it copied in.
        plugins.Core().ArtistTitle().Set(0, 0);
        view.Press(kIdOk);
    };
    EXPECT_TRUE(ConfigureWith(plugins.Core().View(), &toolkit));
    // The artist/title dialog was not opened, so the copy back does not depend on it having been
    // used.
    EXPECT_EQ(toolkit.artistTitleRuns, 0);
    ExpectValues(2, 1);
}

struct ArtistTitleCase {
    const char* name;
    int artistTitleEnd;  // how the artist/title dialog is left
    int settingsEnd;     // how the settings dialog is left
    // What the manager holds at the end: 0 and 0 if the picks got through, 2 and 1 if they did
    // not.
    int32_t source, format;
};

class ArtistTitleFromSettingsTest : public ConfigureTest,
                                    public ::testing::WithParamInterface<ArtistTitleCase> {};

TEST_P(ArtistTitleFromSettingsTest, ValuesReachTheManagerOnlyThroughBothOks) {
    const ArtistTitleCase& c = GetParam();
    // Picks the first entry of both controls whatever the way out, so that the cases differ only
    // in how the two dialogs are closed.
    toolkit.artistTitle = [&](FakeArtistTitleView& view) {
        view.CheckRadio(0);
        view.SelectComboItem(0);
        view.Press(c.artistTitleEnd);
    };
    toolkit.settings = [&](FakeSettingsView& view) {
        // The nested dialog runs to its end inside this call, so the settings dialog has the
        // outcome before the next line closes it.
        view.Press(kIdArtistTitle);
        view.Press(c.settingsEnd);
    };
    EXPECT_EQ(ConfigureWith(plugins.Core().View(), &toolkit), c.settingsEnd == kIdOk);
    EXPECT_EQ(toolkit.artistTitleRuns, 1);
    // The recorded values start at -2, so this also fails if the dialog never opened.
    EXPECT_EQ(toolkit.shownRadio, 2);  // the manager's values, shown on entry
    EXPECT_EQ(toolkit.shownCombo, 1);
    ExpectValues(c.source, c.format);
}

// In OkThenEscape the first OK hands 0 and 0 to the settings dialog, but Escape there keeps them
// from the manager, which stays at 2 and 1. CancelThenClose does copy back, but what it copies is
// the unchanged pair.
INSTANTIATE_TEST_SUITE_P(Ends, ArtistTitleFromSettingsTest,
                         ::testing::Values(ArtistTitleCase{"OkThenClose", kIdOk, kIdOk, 0, 0},
                                           ArtistTitleCase{"OkThenEscape", kIdOk, kIdCancel, 2, 1},
                                           ArtistTitleCase{"CancelThenClose", kIdCancel, kIdOk, 2, 1}),
                         [](const ::testing::TestParamInfo<ArtistTitleCase>& info) {
                             return std::string(info.param.name);
                         });

// Uses its own plug-ins and the values 1 and 0, and needs no fake toolkit because no dialog is
// run.
TEST(ConfigureWithoutToolkit, ReturnsFalseAndChangesNothing) {
    DialogPlugins plugins;
    plugins.Start({kDecA});
    plugins.Core().ArtistTitle().Set(1, 0);
    EXPECT_FALSE(ConfigureWith(plugins.Core().View(), nullptr));
    EXPECT_EQ(plugins.Core().ArtistTitle().Get().source, 1);
    EXPECT_EQ(plugins.Core().ArtistTitle().Get().format, 0);
}

}  // namespace
}  // namespace quelmar::test
