// SPDX-License-Identifier: MIT
// A recording toolkit for the dialog logic: views that keep the state a real
// list, tab strip and buttons would have, and let a test act as the user.
#ifndef QUELMAR_TESTS_UI_FAKEDIALOGS_H
#define QUELMAR_TESTS_UI_FAKEDIALOGS_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/DialogView.h"

namespace quelmar::test {

struct FakeRow {
    std::string text[3];
    int picture = -1;
    IComponent* component = nullptr;
};

class FakeSettingsView final : public ui::ISettingsView {
public:
    explicit FakeSettingsView(ui::ISettingsEvents* events);

    // ---- ISettingsView
    void SetFullRowSelection() override { fullRowSelection = true; }
    void AddColumn(const char* title) override { columns.push_back(title); }
    void SetColumnWidth(int column, int width) override;
    int ListClientWidth() override { return clientWidth; }
    void UseKindPictures() override { kindPictures = true; }
    int RowCount() override { return static_cast<int>(rows.size()); }
    int InsertRow(int position, const char* text, int picture) override;
    void DeleteRow(int row) override;
    void DeleteAllRows() override;
    void SetRowText(int row, int column, const char* text) override;
    IComponent* RowComponent(int row) override;
    void SetRowComponent(int row, IComponent* component) override;
    int FocusedRow() override { return focused; }
    void SelectAndFocusRow(int row) override;
    void FreezeList() override;
    void ThawList() override;
    void AddTab(const char* text) override;
    int SelectedTab() override { return selectedTab; }
    void ShowControl(int id, bool shown) override { this->shown[id] = shown; }
    void EnableControl(int id, bool enabled) override;
    void FocusControl(int id) override { focusedControl = id; }
    void EndDialog(int code) override { endCode = code; }

    // ---- the user
    void ClickTab(int index);
    void ClickRow(int row) { SelectAndFocusRow(row); }
    void Press(int id) { events_->OnCommand(id); }
    // Space on the control that has the keyboard focus: a button is pressed,
    // anything else takes no command.
    void PressFocused();
    void DoubleClick() { events_->OnDoubleClick(); }

    // Column 0 of every row, in row order.
    std::vector<std::string> Names() const;
    bool Shown(int id) const { return shown.at(id); }
    bool Enabled(int id) const { return enabled.at(id); }

    bool fullRowSelection = false;
    bool kindPictures = false;
    std::vector<std::string> columns;
    std::vector<int> columnWidths;
    int clientWidth = 602;
    std::vector<FakeRow> rows;
    int focused = -1;
    int selected = -1;
    std::vector<std::string> tabs;
    int selectedTab = -1;
    std::map<int, bool> shown;
    std::map<int, bool> enabled;
    // The control with the keyboard focus. Like a dialog, the view moves it to
    // its first tab stop ("Close") when the focused control is disabled.
    int focusedControl = ui::kIdOk;
    int freezeDepth = 0;
    int freezes = 0;
    int itemChanges = 0;
    int endCode = 0;

private:
    ui::ISettingsEvents* events_;
};

class FakeArtistTitleView final : public ui::IArtistTitleView {
public:
    explicit FakeArtistTitleView(ui::IArtistTitleEvents* events) : events_(events) {}

    void CheckRadio(int position) override { radio = position >= 0 && position <= 2 ? position : -1; }
    int CheckedRadio() override { return radio; }
    void SelectComboItem(int index) override { combo = index >= 0 && index <= 1 ? index : -1; }
    int SelectedComboItem() override { return combo; }
    void EndDialog(int code) override { endCode = code; }

    void Press(int id) { events_->OnCommand(id); }

    int radio = -1;
    int combo = -1;
    int endCode = 0;

private:
    ui::IArtistTitleEvents* events_;
};

// Runs each dialog by calling its initialization and then the test's script,
// which plays the user and must end the dialog.
class FakeToolkit final : public ui::IDialogToolkit {
public:
    using SettingsScript = std::function<void(FakeSettingsView&)>;
    using ArtistTitleScript = std::function<void(FakeArtistTitleView&)>;

    int RunSettingsDialog(ui::ISettingsEvents* events) override;
    int RunArtistTitleDialog(ui::IArtistTitleEvents* events) override;
    // Records the message and answers `messageShown`.
    bool ShowMessage(const char* title, const char* text) override {
        messages.push_back(std::string(title) + ": " + text);
        return messageShown;
    }
    std::vector<std::string> messages;
    bool messageShown = true;

    SettingsScript settings;
    ArtistTitleScript artistTitle;
    int artistTitleRuns = 0;
    // What the artist/title dialog showed when it opened.
    int shownRadio = -2;
    int shownCombo = -2;
};

}  // namespace quelmar::test

#endif
