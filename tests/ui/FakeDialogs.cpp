// SPDX-License-Identifier: MIT
#include "ui/FakeDialogs.h"

#include <gtest/gtest.h>

namespace quelmar::test {

using namespace ui;

FakeSettingsView::FakeSettingsView(ISettingsEvents* events) : events_(events) {
    // The initial states of template 6000.
    for (int id : {kIdOk, kIdConfigure, kIdAbout, kIdArtistTitle, kIdMoveUp, kIdMoveDown, kIdList, kIdTabs})
        shown[id] = id != kIdMoveUp && id != kIdMoveDown;
    shown[kIdNoPlugins] = false;
    // Shown, Enabled and PressFocused look ids up with at(), which throws for an id without an
    // entry, so a control needs a state in both maps before it is queried.
    for (int id : {kIdOk, kIdArtistTitle, kIdList, kIdTabs, kIdNoPlugins}) enabled[id] = true;
    for (int id : {kIdConfigure, kIdAbout, kIdMoveUp, kIdMoveDown}) enabled[id] = false;
}

void FakeSettingsView::SetColumnWidth(int column, int width) {
    ASSERT_GE(column, 0);
    ASSERT_LT(column, static_cast<int>(columns.size()));
    // Columns that have not been given a width yet read as 0.
    columnWidths.resize(columns.size());
    columnWidths[static_cast<size_t>(column)] = width;
}

int FakeSettingsView::InsertRow(int position, const char* text, int picture) {
    // A position outside the list appends. The position really used is returned, so callers should
    // take the row index from the result.
    if (position < 0 || position > RowCount()) position = RowCount();
    FakeRow row;
    row.text[0] = text;
    row.picture = picture;
    rows.insert(rows.begin() + position, row);
    // Focus and selection stay with their row, not their index: with row 1 focused, an insertion
    // at 0 makes it row 2. An index of -1 stays -1, because position is at least 0 here.
    if (focused >= position) ++focused;
    if (selected >= position) ++selected;
    return position;
}

// Deleting the focused or selected row sends one notification, even when it was both. Deleting row
// 0 while row 2 has both only moves them to 1 and sends none.
void FakeSettingsView::DeleteRow(int row) {
    ASSERT_GE(row, 0);
    ASSERT_LT(row, RowCount());
    rows.erase(rows.begin() + row);
    const bool changed = focused == row || selected == row;
    if (focused == row) focused = -1;
    else if (focused > row) --focused;
    if (selected == row) selected = -1;
    else if (selected > row) --selected;
    // The event comes last, so a handler that asks for the focused row sees the indexes after the
    // deletion.
    if (changed) {
        ++itemChanges;
        events_->OnItemChanged();
    }
}

// Sends no item-change event even when a row was focused, so button states computed for that row
// remain until the next event.
void FakeSettingsView::DeleteAllRows() {
    rows.clear();
    focused = selected = -1;
}

void FakeSettingsView::SetRowText(int row, int column, const char* text) {
    ASSERT_GE(row, 0);
    ASSERT_LT(row, RowCount());
    ASSERT_GE(column, 0);
    ASSERT_LT(column, 3);
    rows[static_cast<size_t>(row)].text[column] = text;
}

IComponent* FakeSettingsView::RowComponent(int row) {
    if (row < 0 || row >= RowCount()) return nullptr;
    return rows[static_cast<size_t>(row)].component;
}

void FakeSettingsView::SetRowComponent(int row, IComponent* component) {
    ASSERT_GE(row, 0);
    ASSERT_LT(row, RowCount());
    rows[static_cast<size_t>(row)].component = component;
}

// Notifies even if the row already had the focus, and is also what ClickRow runs, so a user's
// click and the dialog's own call look the same to the handler.
void FakeSettingsView::SelectAndFocusRow(int row) {
    ASSERT_GE(row, 0);
    ASSERT_LT(row, RowCount());
    focused = selected = row;
    ++itemChanges;
    events_->OnItemChanged();
}

void FakeSettingsView::EnableControl(int id, bool enabled) {
    this->enabled[id] = enabled;
    // Landing on the close button is what makes a lost focus visible: the next PressFocused would
    // then end the dialog.
    if (!enabled && focusedControl == id) focusedControl = kIdOk;
}

// Unlike Press, which sends any command straight to the dialog, this respects the disabled and
// hidden states.
void FakeSettingsView::PressFocused() {
    const int id = focusedControl;
    if (id == kIdList || id == kIdTabs || !enabled.at(id) || !shown.at(id)) return;
    events_->OnCommand(id);
}

void FakeSettingsView::FreezeList() {
    ++freezeDepth;
    ++freezes;
}

void FakeSettingsView::ThawList() {
    // A thaw without a matching freeze fails here; a freeze without a thaw is caught by
    // RunSettingsDialog when the script ends. The freezes counter is not lowered, so it gives the
    // total.
    ASSERT_GT(freezeDepth, 0);
    --freezeDepth;
}

void FakeSettingsView::AddTab(const char* text) {
    tabs.push_back(text);
    if (selectedTab < 0) selectedTab = 0;  // the first tab is selected, as in a tab strip
}

void FakeSettingsView::ClickTab(int index) {
    ASSERT_GE(index, 0);
    ASSERT_LT(index, static_cast<int>(tabs.size()));
    selectedTab = index;
    events_->OnTabChanged();
}

std::vector<std::string> FakeSettingsView::Names() const {
    std::vector<std::string> names;
    for (const FakeRow& row : rows) names.push_back(row.text[0]);
    return names;
}

// The view lives only for this call, so the dialog must not use its pointer after the return. An
// end code of 0 stands for still open, which means a run without a script fails too.
int FakeToolkit::RunSettingsDialog(ISettingsEvents* events) {
    FakeSettingsView view(events);
    events->OnInitDialog(&view);
    if (settings) settings(view);
    EXPECT_NE(view.endCode, 0) << "the script left the settings dialog open";
    EXPECT_EQ(view.freezeDepth, 0);
    return view.endCode;
}

int FakeToolkit::RunArtistTitleDialog(IArtistTitleEvents* events) {
    ++artistTitleRuns;
    FakeArtistTitleView view(events);
    events->OnInitDialog(&view);
    // Read between initialization and the script, since the script's picks overwrite the same two
    // members.
    shownRadio = view.radio;
    shownCombo = view.combo;
    if (artistTitle) artistTitle(view);
    EXPECT_NE(view.endCode, 0) << "the script left the artist/title dialog open";
    return view.endCode;
}

}  // namespace quelmar::test
