// SPDX-License-Identifier: MIT
// The wxWidgets views of the two dialogs, laid out in the dialog units of
// templates 6000 and 6004 so that they look as the Windows ones do.
#ifndef QUELMAR_UI_WX_WXDIALOGS_H
#define QUELMAR_UI_WX_WXDIALOGS_H

#include <wx/wx.h>

#include <functional>
#include <wx/listctrl.h>
#include <wx/notebook.h>

#include "ui/DialogModule.h"

namespace quelmar::ui {

// The font of both templates, MS Sans Serif 8 pt, or the nearest sans font.
wxFont DialogFont();
// The five kind pictures of bitmap 6001, white transparent, `scale` times their
// size of 20 x 16.
wxImageList* MakeKindPictures(double scale);

// Base of both dialogs: the font, the client size and placement in dialog units.
class CWxTemplateDialog : public wxDialog {
public:
    // `owner`, when not null, is the window the dialog belongs to and opens
    // centred on.
    CWxTemplateDialog(wxWindow* owner, const char* caption, int width, int height);

    // IDialogAutomation::PressKey of both dialogs.
    void DeliverKey(int key, int focusId);
    // IDialogAutomation::ScreenRect, ControlRect for a whole control, and
    // FocusedControl of both dialogs.
    void OuterRect(int* x, int* y, int* width, int* height);
    bool WholeControlRect(int id, int* x, int* y, int* width, int* height);
    int FocusedControlId();
    // A rectangle of the toolkit's screen coordinates in the screen's pixels.
    void ScreenPixels(const wxRect& r, int* x, int* y, int* width, int* height);

protected:
    // Enter and Escape as a Windows dialog treats them: Enter presses the focused
    // button, or else the default one (kIdOk); Escape and the close box cancel.
    // `command` receives kIdOk or kIdCancel.
    void HandleKeys(std::function<void(int)> command);
    // A key the dialog handles itself before the rest; true when it did.
    virtual bool OnControlKey(const wxKeyEvent&) { return false; }
    // A rectangle of the template (x, y, width, height in dialog units) in pixels.
    wxRect Units(int x, int y, int width, int height);
    // Ends the modal run once, however many ways the user ends it at a time.
    void EndModalRun(int code) {
        if (IsModal()) EndModal(code);
    }
    // Waits until pending events and drawing are done.
    void SettleDrawing();
};

class CWxSettingsDialog final : public CWxTemplateDialog, public ISettingsView, public IDialogAutomation {
public:
    CWxSettingsDialog(wxWindow* owner, ISettingsEvents* events);

    // ---- ISettingsView
    void SetFullRowSelection() override {}  // rows are always selected whole here
    void AddColumn(const char* title) override;
    void SetColumnWidth(int column, int width) override { list_->SetColumnWidth(column, width); }
    int ListClientWidth() override { return list_->GetClientSize().GetWidth(); }
    void UseKindPictures() override;
    int RowCount() override { return list_->GetItemCount(); }
    int InsertRow(int position, const char* text, int picture) override;
    void DeleteRow(int row) override;
    void DeleteAllRows() override;
    void SetRowText(int row, int column, const char* text) override;
    IComponent* RowComponent(int row) override;
    void SetRowComponent(int row, IComponent* component) override;
    int FocusedRow() override;
    void SelectAndFocusRow(int row) override;
    void FreezeList() override { list_->Freeze(); }
    void ThawList() override { list_->Thaw(); }
    void AddTab(const char* text) override;
    int SelectedTab() override { return tabs_->GetPageCount() ? tabs_->GetSelection() : -1; }
    void ShowControl(int id, bool shown) override;
    void EnableControl(int id, bool enabled) override;
    void FocusControl(int id) override;
    void EndDialog(int code) override { EndModalRun(code); }

    // ---- IDialogAutomation
    int TemplateId() override { return kSettingsTemplate; }
    void Click(int id) override;
    void SelectTab(int index) override;
    void ClickRow(int row) override { SelectAndFocusRow(row); }
    void RowText(int row, int column, char* buffer, int size) override;
    int RowPicture(int row) override;
    int TabCount() override { return static_cast<int>(tabs_->GetPageCount()); }
    bool IsShown(int id) override;
    bool IsEnabled(int id) override;
    void ClickRadio(int) override {}
    void PickComboItem(int) override {}
    void PressKey(int key, int focusId) override { DeliverKey(key, focusId); }
    void Settle() override { SettleDrawing(); }
    void ScreenRect(int* x, int* y, int* width, int* height) override { OuterRect(x, y, width, height); }
    bool ControlRect(int id, int part, int* x, int* y, int* width, int* height) override;
    int FocusedControl() override { return FocusedControlId(); }
    int CurrentTab() override { return SelectedTab(); }
    void PictureSize(int* width, int* height) override;
    bool IsOpen() override { return IsModal(); }

private:
    // Ctrl+Tab and its kin change the tab; true when the key was one of them.
    bool OnControlKey(const wxKeyEvent& e) override;
    wxWindow* Control(int id);
    void KeepPageBelow();
    void KeepListBelowTabs();
    void MoveFocus(bool forward);
    // Reports a change of row states once the view's own change is done; the
    // list's events for it are not passed on twice.
    void RowStatesChanged();

    ISettingsEvents* events_;
    wxNotebook* tabs_ = nullptr;
    wxListCtrl* list_ = nullptr;
    bool quiet_ = false;  // true while the view changes the list or the tabs itself
};

class CWxArtistTitleDialog final : public CWxTemplateDialog, public IArtistTitleView, public IDialogAutomation {
public:
    CWxArtistTitleDialog(wxWindow* owner, IArtistTitleEvents* events);

    // ---- IArtistTitleView
    void CheckRadio(int position) override;
    int CheckedRadio() override;
    void SelectComboItem(int index) override;
    int SelectedComboItem() override;
    void EndDialog(int code) override { EndModalRun(code); }

    // ---- IDialogAutomation
    int TemplateId() override { return kArtistTitleTemplate; }
    void Click(int id) override;
    void SelectTab(int) override {}
    void ClickRow(int) override {}
    int RowCount() override { return 0; }
    void RowText(int, int, char* buffer, int size) override {
        if (size > 0) buffer[0] = '\0';
    }
    int RowPicture(int) override { return -1; }
    int TabCount() override { return 0; }
    bool IsShown(int id) override;
    bool IsEnabled(int id) override;
    void ClickRadio(int id) override;
    void PickComboItem(int index) override { SelectComboItem(index); }
    void PressKey(int key, int focusId) override { DeliverKey(key, focusId); }
    void Settle() override { SettleDrawing(); }
    void ScreenRect(int* x, int* y, int* width, int* height) override { OuterRect(x, y, width, height); }
    bool ControlRect(int id, int part, int* x, int* y, int* width, int* height) override {
        return part < 0 && WholeControlRect(id, x, y, width, height);
    }
    int FocusedControl() override { return FocusedControlId(); }
    int CurrentTab() override { return -1; }
    void PictureSize(int* width, int* height) override { *width = *height = 0; }
    bool IsOpen() override { return IsModal(); }

private:
    // Positions 0 to 2 of the group; GTK cannot clear a radio group, so a
    // hidden fourth button stands for "none checked".
    wxRadioButton* radios_[3] = {};
    wxRadioButton* none_ = nullptr;
    wxChoice* combo_ = nullptr;
    IArtistTitleEvents* events_;
};

}  // namespace quelmar::ui

#endif
