// SPDX-License-Identifier: MIT
// The artist/title source dialog's logic through a recording view.
#include <gtest/gtest.h>

#include "ui/ArtistTitleDialog.h"
#include "ui/FakeDialogs.h"

namespace quelmar::test {
namespace {

using namespace ui;

// The shown values are recorded when the dialog opens, before any pick is made, so shownRadio and
// outSource may differ in the same case.
struct Case {
    const char* name;
    int32_t source, format;          // on entry
    int shownRadio, shownCombo;      // what the controls show
    int pickRadio, pickCombo;        // the user's choice; -2 leaves a control alone
    int end;                         // kIdOk or kIdCancel
    int32_t outSource, outFormat;    // the fields afterwards
};

class ArtistTitleDialogTest : public ::testing::TestWithParam<Case> {};

TEST_P(ArtistTitleDialogTest, TransfersValuesInAndOnOkOut) {
    const Case& c = GetParam();
    FakeToolkit toolkit;
    toolkit.artistTitle = [&](FakeArtistTitleView& view) {
        // The sentinel is -2 because -1 is itself a state: the fake view turns a position outside
        // its range into -1, which clears the control.
        if (c.pickRadio != -2) view.CheckRadio(c.pickRadio);
        if (c.pickCombo != -2) view.SelectComboItem(c.pickCombo);
        view.Press(c.end);
    };
    CArtistTitleDialog dialog(toolkit);
    // A new dialog starts with both fields unset at -1; the test checks this before overwriting
    // them with the entry values.
    EXPECT_EQ(dialog.source, -1);
    EXPECT_EQ(dialog.fileNameFormat, -1);
    dialog.source = c.source;
    dialog.fileNameFormat = c.format;
    EXPECT_EQ(dialog.DoModal(), c.end);
    EXPECT_EQ(toolkit.shownRadio, c.shownRadio);
    EXPECT_EQ(toolkit.shownCombo, c.shownCombo);
    EXPECT_EQ(dialog.source, c.outSource);
    EXPECT_EQ(dialog.fileNameFormat, c.outFormat);
}

// FileNameAndTitleFirst opens showing 0 and 0, picks 2 and 1, and OK stores 2 and 1.
// CancelKeepsTheValues also picks, but its fields stay 0 and 1. The out-of-range pair 3 and 2
// shows nothing, so OK writes back -1 and -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArtistTitleDialogTest,
    ::testing::Values(Case{"UnsetStaysUnsetOnOk", -1, -1, -1, -1, -2, -2, kIdOk, -1, -1},
                      Case{"OutOfRangeShowsNothing", 3, 2, -1, -1, -2, -2, kIdOk, -1, -1},
                      Case{"ValuesShownAndKept", 1, 0, 1, 0, -2, -2, kIdOk, 1, 0},
                      Case{"FileNameAndTitleFirst", 0, 0, 0, 0, 2, 1, kIdOk, 2, 1},
                      Case{"CancelKeepsTheValues", 0, 1, 0, 1, 2, 0, kIdCancel, 0, 1}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelmar::test
