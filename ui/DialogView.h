// SPDX-License-Identifier: MIT
// What the two dialogs ask of a dialog toolkit. The logic (SettingsDialog.cpp,
// ArtistTitleDialog.cpp) is written once against these views; each toolkit
// (Win32 native controls, wxWidgets, the tests' recording fake) implements them.
//
// Every interface here is a table of virtual operations only, so that a view
// living in another module (the wxWidgets one) needs no symbol of the library.
// All calls run on the thread that shows the dialog.
#ifndef QUELMAR_UI_DIALOGVIEW_H
#define QUELMAR_UI_DIALOGVIEW_H

#include "quelmar/Component.h"

namespace quelmar::ui {

// Control ids of templates 6000 and 6004, and the dialogs' end codes.
enum ControlId : int {
    kIdOk = 1,  // also the end code of "Close" / "OK"
    kIdCancel = 2,
    // template 6000
    kIdConfigure = 6001,
    kIdAbout = 6002,
    kIdArtistTitle = 6003,
    kIdMoveUp = 6004,
    kIdMoveDown = 6005,
    kIdList = 6007,
    kIdTabs = 6008,
    kIdNoPlugins = 6009,
    // template 6004
    kIdRadioCombined = 6004,
    kIdFormatCombo = 6006,
    kIdRadioInfoBlock = 6007,
    kIdRadioFileName = 6008,
};

// Resource ids.
enum ResourceId : int {
    kSettingsTemplate = 6000,
    kKindPictures = 6001,
    kArtistTitleTemplate = 6004,
};

// The controls of the settings dialog (template 6000).
class ISettingsView {
public:
    // ---- the list (6007), a report view whose rows carry a component
    // Full-row selection, every other extended style cleared.
    virtual void SetFullRowSelection() = 0;
    // Appends a left-aligned column without a width.
    virtual void AddColumn(const char* title) = 0;
    virtual void SetColumnWidth(int column, int width) = 0;
    virtual int ListClientWidth() = 0;
    // Makes the five pictures of bitmap 6001 the list's small-picture list.
    virtual void UseKindPictures() = 0;
    virtual int RowCount() = 0;
    // Inserts a row at `position` (RowCount() appends) with the text of column 0
    // and a picture; returns the new row's position, or -1.
    virtual int InsertRow(int position, const char* text, int picture) = 0;
    virtual void DeleteRow(int row) = 0;
    virtual void DeleteAllRows() = 0;
    virtual void SetRowText(int row, int column, const char* text) = 0;
    // The component stored with a row (no reference is added or dropped by the
    // view: the dialog owns the row's reference). Null for a row without one.
    virtual IComponent* RowComponent(int row) = 0;
    virtual void SetRowComponent(int row, IComponent* component) = 0;
    // The first row with the focused state, or -1.
    virtual int FocusedRow() = 0;
    // Gives the row the selected and focused states. Like every change of a
    // row's state, it raises ISettingsEvents::OnItemChanged before it returns.
    virtual void SelectAndFocusRow(int row) = 0;
    // Frozen drawing of the list, while rows are moved.
    virtual void FreezeList() = 0;
    virtual void ThawList() = 0;

    // ---- the tab strip (6008)
    virtual void AddTab(const char* text) = 0;
    // The selected tab's position, -1 when there are no tabs.
    virtual int SelectedTab() = 0;

    // ---- buttons and the "No plugins are found" text, by control id
    virtual void ShowControl(int id, bool shown) = 0;
    virtual void EnableControl(int id, bool enabled) = 0;
    // Gives a control the keyboard focus, as Tab would (a push button that gets
    // it becomes the default one on Windows).
    virtual void FocusControl(int id) = 0;

    // Ends the modal run with kIdOk or kIdCancel, once the handler returns.
    virtual void EndDialog(int code) = 0;

protected:
    ~ISettingsView() = default;
};

// What the settings view reports to the dialog's logic.
class ISettingsEvents {
public:
    // The controls exist and are laid out as the template says. The view
    // outlives every later call until the modal run ends.
    virtual void OnInitDialog(ISettingsView* view) = 0;
    // The selected tab changed (by the user).
    virtual void OnTabChanged() = 0;
    // Some row's state changed (selection, focus), by the user or the program.
    virtual void OnItemChanged() = 0;
    virtual void OnDoubleClick() = 0;
    // A button was pressed: a control id; kIdOk for "Close" and Enter, kIdCancel
    // for Escape and the close box.
    virtual void OnCommand(int id) = 0;

protected:
    ~ISettingsEvents() = default;
};

// The controls of the artist/title source dialog (template 6004).
class IArtistTitleView {
public:
    // Checks the radio button at `position` of the group (6004, 6007, 6008 are
    // 0, 1, 2) and clears the others; any other position clears all three.
    virtual void CheckRadio(int position) = 0;
    // The checked radio button's position, or -1.
    virtual int CheckedRadio() = 0;
    // Selects combo item `index`; an index outside the items clears the selection.
    virtual void SelectComboItem(int index) = 0;
    // The selected combo item, or -1.
    virtual int SelectedComboItem() = 0;
    virtual void EndDialog(int code) = 0;

protected:
    ~IArtistTitleView() = default;
};

class IArtistTitleEvents {
public:
    virtual void OnInitDialog(IArtistTitleView* view) = 0;
    // kIdOk ("OK", Enter) or kIdCancel ("Cancel", Escape, the close box).
    virtual void OnCommand(int id) = 0;

protected:
    ~IArtistTitleEvents() = default;
};

// Builds and runs the dialogs of one toolkit.
class IDialogToolkit {
public:
    // Builds the dialog with no parent window, runs it modally and returns the
    // code it ended with (kIdOk, kIdCancel); 0 when it could not be shown.
    virtual int RunSettingsDialog(ISettingsEvents* events) = 0;
    virtual int RunArtistTitleDialog(IArtistTitleEvents* events) = 0;
    // Shows a message box with an OK button, owned by the dialog that runs, if
    // any; true once the user has dismissed it, false when it could not be shown.
    virtual bool ShowMessage(const char* title, const char* text) = 0;

protected:
    ~IDialogToolkit() = default;
};

// The toolkit of this platform, or null when no dialog can be shown (no display,
// or the dialog module is missing). Implemented once per platform.
IDialogToolkit* PlatformToolkit();

}  // namespace quelmar::ui

#endif
