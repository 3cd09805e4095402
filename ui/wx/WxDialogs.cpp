// SPDX-License-Identifier: MIT
// The wxWidgets views: the controls of templates 6000 and 6004 at their
// dialog-unit positions, their events passed to the dialogs' logic, and the
// automation that tests drive them through.
#include "ui/wx/WxDialogs.h"

#include <wx/imaglist.h>
#include <wx/statline.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace quelmar::ui {

namespace {

wxString Text(const char* text) { return wxString::FromUTF8(text ? text : ""); }

void CopyText(const wxString& text, char* buffer, int size) {
    if (size <= 0) return;
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::strncpy(buffer, utf8.data(), static_cast<size_t>(size) - 1);
    buffer[size - 1] = '\0';
}

// A click on a button as the user makes it: nothing happens while it is disabled.
void PressButton(wxWindow* button) {
    if (!button || !button->IsEnabled()) return;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Breaks a label into lines that fit `width` pixels, as a multi-line button's
// text is wrapped on Windows.
wxString Wrapped(wxWindow* window, const wxString& text, int width) {
    wxString result, line;
    for (const wxString& word : wxSplit(text, ' ', '\0')) {
        const wxString candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && window->GetTextExtent(candidate).GetWidth() > width) {
            result += line + "\n";
            line = word;
        } else {
            line = candidate;
        }
    }
    return result + line;
}

// A page of the tab strip. The pages are empty: the list and the buttons lie
// above the strip as siblings, as in the template, so a page takes no focus.
class CEmptyPage final : public wxWindow {
public:
    // Created in two steps, so that the toolkit asks this class whether it
    // takes the focus.
    explicit CEmptyPage(wxWindow* parent) { Create(parent, wxID_ANY); }
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
};

}  // namespace

// ---- CWxTemplateDialog ------------------------------------------------------------

CWxTemplateDialog::CWxTemplateDialog(wxWindow* owner, const char* caption, int width, int height)
    : wxDialog(owner, wxID_ANY, Text(caption), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    SetFont(DialogFont());
    SetClientSize(ConvertDialogToPixels(wxSize(width, height)));
}

void CWxTemplateDialog::HandleKeys(std::function<void(int)> command) {
    Bind(wxEVT_CHAR_HOOK, [this, command](wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        if (OnControlKey(e)) {
            // taken by the dialog
        } else if (key == WXK_ESCAPE) {
            command(kIdCancel);
        } else if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !dynamic_cast<wxButton*>(FindFocus())) {
            PressButton(FindWindow(kIdOk));
        } else {
            e.Skip();
        }
    });
    Bind(wxEVT_CLOSE_WINDOW, [command](wxCloseEvent& e) {
        if (e.CanVeto()) e.Veto();
        command(kIdCancel);
    });
}

void CWxTemplateDialog::DeliverKey(int key, int focusId) {
    if (focusId >= 0)
        if (wxWindow* control = FindWindow(focusId)) control->SetFocus();
    wxKeyEvent press(wxEVT_CHAR_HOOK);
    press.m_keyCode = key == 27 ? WXK_ESCAPE : key == 13 ? WXK_RETURN : key;
    press.SetEventObject(this);
    ProcessWindowEvent(press);
}

void CWxTemplateDialog::ScreenPixels(const wxRect& r, int* x, int* y, int* width, int* height) {
    // The toolkit counts in units of its scale (GDK_SCALE), the screen in pixels.
    const double scale = GetContentScaleFactor();
    *x = static_cast<int>(r.x * scale);
    *y = static_cast<int>(r.y * scale);
    *width = static_cast<int>(r.width * scale);
    *height = static_cast<int>(r.height * scale);
}

void CWxTemplateDialog::OuterRect(int* x, int* y, int* width, int* height) {
    ScreenPixels(GetScreenRect(), x, y, width, height);
}

bool CWxTemplateDialog::WholeControlRect(int id, int* x, int* y, int* width, int* height) {
    wxWindow* control = FindWindow(id);
    if (!control || control == this || !control->IsShown()) return false;
    ScreenPixels(control->GetScreenRect(), x, y, width, height);
    return true;
}

int CWxTemplateDialog::FocusedControlId() {
    wxWindow* focus = FindFocus();
    if (!focus) return -1;
    if (wxGetTopLevelParent(focus) != this) return -1;
    // The list's rows and header are windows of their own inside it.
    for (wxWindow* w = focus; w && w != this; w = w->GetParent())
        if (w->GetId() == kIdList) return kIdList;
    return focus != this && focus->GetId() > 0 ? focus->GetId() : 0;
}

wxRect CWxTemplateDialog::Units(int x, int y, int width, int height) {
    return wxRect(ConvertDialogToPixels(wxPoint(x, y)), ConvertDialogToPixels(wxSize(width, height)));
}

void CWxTemplateDialog::SettleDrawing() {
    Raise();
    Refresh();
    for (int i = 0; i < 20; ++i) {
        Update();
        wxTheApp->Yield(true);
        wxMilliSleep(15);
    }
}

// ---- CWxSettingsDialog (template 6000) -----------------------------------------

CWxSettingsDialog::CWxSettingsDialog(wxWindow* owner, ISettingsEvents* events)
    : CWxTemplateDialog(owner, "Quelmar settings", 381, 196), events_(events) {
    // The tab strip is made first so that the list lies above it; the tab order
    // is then put back as the template has it.
    wxRect r = Units(3, 3, 375, 170);
    tabs_ = new wxNotebook(this, kIdTabs, r.GetPosition(), r.GetSize());

    r = Units(293, 177, 80, 14);
    auto* close = new wxButton(this, kIdOk, "Close", r.GetPosition(), r.GetSize());
    close->SetDefault();
    r = Units(8, 154, 80, 14);
    (new wxButton(this, kIdConfigure, "Configure...", r.GetPosition(), r.GetSize()))->Disable();
    r = Units(90, 154, 80, 14);
    (new wxButton(this, kIdAbout, "About...", r.GetPosition(), r.GetSize()))->Disable();
    r = Units(8, 177, 162, 14);
    new wxButton(this, kIdArtistTitle, "Artist/Title information source...", r.GetPosition(), r.GetSize());
    r = Units(211, 153, 80, 14);
    auto* up = new wxButton(this, kIdMoveUp, "Move Up", r.GetPosition(), r.GetSize());
    up->Hide();
    up->Disable();
    r = Units(293, 153, 80, 14);
    auto* down = new wxButton(this, kIdMoveDown, "Move Down", r.GetPosition(), r.GetSize());
    down->Hide();
    down->Disable();
    r = Units(8, 20, 365, 129);
    list_ = new wxListCtrl(this, kIdList, r.GetPosition(), r.GetSize(),
                           wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
    tabs_->MoveAfterInTabOrder(list_);
    r = Units(75, 81, 231, 8);
    auto* none = new wxStaticText(this, kIdNoPlugins, "No plugins are found", r.GetPosition(), r.GetSize(),
                                  wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    none->Hide();

    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { events_->OnCommand(e.GetId()); });
    HandleKeys([this](int id) { events_->OnCommand(id); });
    auto changed = [this](wxListEvent&) {
        if (!quiet_) events_->OnItemChanged();
    };
    list_->Bind(wxEVT_LIST_ITEM_SELECTED, changed);
    list_->Bind(wxEVT_LIST_ITEM_DESELECTED, changed);
    list_->Bind(wxEVT_LIST_ITEM_FOCUSED, changed);
    list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { events_->OnDoubleClick(); });
    tabs_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
        e.Skip();
        KeepPageBelow();
        if (!quiet_) events_->OnTabChanged();
    });
}

void CWxSettingsDialog::MoveFocus(bool forward) {
    // Tab and Shift+Tab go through the controls in the template's order, as a
    // Windows dialog does, to those shown and enabled; the tab strip, which has
    // its own keys for its tabs, comes last. The empty pages are never visited.
    static const int order[] = {kIdOk, kIdConfigure, kIdAbout, kIdArtistTitle, kIdMoveUp, kIdMoveDown, kIdList, kIdTabs};
    constexpr int count = static_cast<int>(sizeof order / sizeof order[0]);
    int at = -1;
    const int focused = FocusedControlId();
    for (int i = 0; i < count; ++i)
        if (order[i] == focused) at = i;
    for (int step = 1; step <= count; ++step) {
        const int next = ((at < 0 ? (forward ? -1 : 0) : at) + (forward ? step : count - step) + count) % count;
        wxWindow* control = Control(order[next]);
        if (control && control->IsShown() && control->IsEnabled() && control->CanAcceptFocusFromKeyboard()) {
            control->SetFocus();
            return;
        }
    }
}

void CWxSettingsDialog::KeepListBelowTabs() {
    // The list starts below the tabs, where the template puts it, unless the
    // toolkit's tabs are taller than the template's: then it starts below them,
    // its bottom unchanged, so that the mark of the selected tab stays in view.
    wxWindow* page = tabs_->GetCurrentPage();
    if (!page) return;
    const wxRect planned = Units(8, 20, 365, 129);
    const int tabsBottom = tabs_->GetPosition().y + page->GetPosition().y;
    const int top = std::max(planned.y, tabsBottom + 1);
    if (list_->GetPosition().y != top) list_->SetSize(planned.x, top, planned.width, planned.GetBottom() + 1 - top);
}

void CWxSettingsDialog::KeepPageBelow() {
    // The toolkit puts the page it shows on top of its siblings, where it would
    // take the clicks meant for the list and the buttons above it.
    if (wxWindow* page = tabs_->GetCurrentPage()) page->Lower();
}

bool CWxSettingsDialog::OnControlKey(const wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_TAB && (e.GetModifiers() == wxMOD_NONE || e.GetModifiers() == wxMOD_SHIFT)) {
        MoveFocus(!e.ShiftDown());
        return true;
    }
    if (e.GetModifiers() == wxMOD_NONE && FocusedControlId() == kIdList && FocusedRow() < 0 &&
        list_->GetItemCount() > 0) {
        // A list without a focused row takes the first arrow key to focus and
        // select its first row, as a Windows list does.
        switch (e.GetKeyCode()) {
        case WXK_DOWN: case WXK_UP: case WXK_HOME: case WXK_END: case WXK_PAGEDOWN: case WXK_PAGEUP:
        case WXK_SPACE:
            list_->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            return true;
        default: break;
        }
    }
    // Ctrl+Tab and Ctrl+PageDown go to the next kind, Ctrl+Shift+Tab and
    // Ctrl+PageUp to the previous one, wrapping around, wherever the focus is.
    if (e.GetModifiers() != wxMOD_CONTROL && e.GetModifiers() != (wxMOD_CONTROL | wxMOD_SHIFT)) return false;
    const int key = e.GetKeyCode();
    int step = 0;
    if (key == WXK_TAB) step = e.ShiftDown() ? -1 : 1;
    else if (key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN) step = 1;
    else if (key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEUP) step = -1;
    const int count = static_cast<int>(tabs_->GetPageCount());
    if (step == 0 || count == 0) return false;
    if (count > 1) tabs_->SetSelection(static_cast<size_t>((tabs_->GetSelection() + step + count) % count));
    return true;
}

wxWindow* CWxSettingsDialog::Control(int id) { return FindWindow(id); }

void CWxSettingsDialog::AddColumn(const char* title) {
    list_->AppendColumn(Text(title), wxLIST_FORMAT_LEFT);
}

void CWxSettingsDialog::UseKindPictures() {
    // The pictures follow the size of the text: a dialog unit is 8 / 13 of a
    // pixel high in the template's font at 96 dots per inch. The toolkit's own
    // scale (GDK_SCALE) applies to them besides, as to everything.
    const double scale = ConvertDialogToPixels(wxSize(0, 8)).GetHeight() / 13.0;
    list_->AssignImageList(MakeKindPictures(scale), wxIMAGE_LIST_SMALL);
}

int CWxSettingsDialog::InsertRow(int position, const char* text, int picture) {
    const long row = list_->InsertItem(position, Text(text), picture);
    if (row < 0) return -1;
    list_->SetItemPtrData(row, 0);
    return static_cast<int>(row);
}

void CWxSettingsDialog::DeleteRow(int row) {
    const bool changed = list_->GetItemState(row, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED) != 0;
    quiet_ = true;
    list_->DeleteItem(row);
    quiet_ = false;
    if (changed) RowStatesChanged();
}

void CWxSettingsDialog::DeleteAllRows() {
    // Like a deleted row, a cleared list changes the states of its rows: the
    // buttons that followed the focused row are recomputed.
    const bool changed = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED) >= 0;
    quiet_ = true;
    list_->DeleteAllItems();
    quiet_ = false;
    if (changed) RowStatesChanged();
}

void CWxSettingsDialog::SetRowText(int row, int column, const char* text) {
    list_->SetItem(row, column, Text(text));
}

IComponent* CWxSettingsDialog::RowComponent(int row) {
    if (row < 0 || row >= list_->GetItemCount()) return nullptr;
    return reinterpret_cast<IComponent*>(list_->GetItemData(row));
}

void CWxSettingsDialog::SetRowComponent(int row, IComponent* component) {
    list_->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(component));
}

int CWxSettingsDialog::FocusedRow() {
    return static_cast<int>(list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED));
}

void CWxSettingsDialog::SelectAndFocusRow(int row) {
    quiet_ = true;
    list_->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list_->EnsureVisible(row);
    quiet_ = false;
    RowStatesChanged();
}

void CWxSettingsDialog::RowStatesChanged() { events_->OnItemChanged(); }

void CWxSettingsDialog::AddTab(const char* text) {
    quiet_ = true;
    auto* page = new CEmptyPage(tabs_);
    // The page's place, known once the toolkit has laid the strip out, tells
    // where the tabs end.
    page->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        KeepListBelowTabs();
    });
    tabs_->AddPage(page, Text(text), tabs_->GetPageCount() == 0);
    quiet_ = false;
    KeepPageBelow();
    list_->Raise();
}

void CWxSettingsDialog::ShowControl(int id, bool shown) {
    wxWindow* control = Control(id);
    if (!control) return;
    const bool focused = FocusedControlId() == id;
    control->Show(shown);
    if (focused && !shown) MoveFocus(true);
}

void CWxSettingsDialog::EnableControl(int id, bool enabled) {
    wxWindow* control = Control(id);
    if (!control) return;
    const bool focused = FocusedControlId() == id;
    control->Enable(enabled);
    // A disabled or hidden window here takes its keys with it: the focus goes
    // on to the next control, so that Escape and the other keys still work.
    if (focused && !enabled) MoveFocus(true);
}

void CWxSettingsDialog::FocusControl(int id) {
    if (wxWindow* control = Control(id)) control->SetFocus();
}

void CWxSettingsDialog::Click(int id) {
    if (id == kIdCancel) {
        Close();  // the close box; there is no Cancel button
        return;
    }
    PressButton(Control(id));
}

void CWxSettingsDialog::SelectTab(int index) {
    if (index >= 0 && static_cast<size_t>(index) < tabs_->GetPageCount()) tabs_->SetSelection(index);
}

void CWxSettingsDialog::RowText(int row, int column, char* buffer, int size) {
    CopyText(row >= 0 && row < list_->GetItemCount() ? list_->GetItemText(row, column) : wxString(), buffer, size);
}

int CWxSettingsDialog::RowPicture(int row) {
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    return list_->GetItem(item) ? item.GetImage() : -1;
}

bool CWxSettingsDialog::IsShown(int id) {
    wxWindow* control = Control(id);
    return control && control->IsShown();
}

bool CWxSettingsDialog::IsEnabled(int id) {
    wxWindow* control = Control(id);
    return control && control->IsEnabled();
}

void CWxSettingsDialog::PictureSize(int* width, int* height) {
    int w = 0, h = 0;
    if (wxImageList* pictures = list_->GetImageList(wxIMAGE_LIST_SMALL)) pictures->GetSize(0, w, h);
    int x = 0, y = 0;
    ScreenPixels(wxRect(0, 0, w, h), &x, &y, width, height);
}

bool CWxSettingsDialog::ControlRect(int id, int part, int* x, int* y, int* width, int* height) {
    if (part < 0) return WholeControlRect(id, x, y, width, height);
    wxRect r;
    if (id == kIdList && list_->IsShown() && part < list_->GetItemCount()) {
        if (!list_->GetItemRect(part, r)) return false;
        r.SetPosition(list_->ClientToScreen(r.GetPosition()));
    } else if (id == kIdTabs && static_cast<size_t>(part) < tabs_->GetPageCount()) {
        // The tab strip tells only which tab lies under a point: the tab is
        // looked for along a line through the middle of the strip.
        const int strip = tabs_->GetSize().GetHeight() - tabs_->GetPage(0)->GetSize().GetHeight();
        int first = -1, last = -1;
        for (int px = 0; px < tabs_->GetSize().GetWidth(); ++px) {
            if (tabs_->HitTest(wxPoint(px, strip / 2)) != part) continue;
            if (first < 0) first = px;
            last = px;
        }
        if (first < 0) return false;
        r = wxRect(tabs_->ClientToScreen(wxPoint(first, 0)), wxSize(last - first + 1, strip));
    } else {
        return false;
    }
    ScreenPixels(r, x, y, width, height);
    return true;
}

// ---- CWxArtistTitleDialog (template 6004) --------------------------------------

CWxArtistTitleDialog::CWxArtistTitleDialog(wxWindow* owner, IArtistTitleEvents* events)
    : CWxTemplateDialog(owner, "Get artist/title information", 288, 106), events_(events) {
    wxRect r = Units(181, 88, 50, 14);
    auto* ok = new wxButton(this, kIdOk, "OK", r.GetPosition(), r.GetSize());
    ok->SetDefault();
    r = Units(234, 88, 50, 14);
    new wxButton(this, kIdCancel, "Cancel", r.GetPosition(), r.GetSize());

    struct Radio {
        int id;
        const char* text;
        int x, y, width, height;
    };
    static const Radio radios[3] = {
        {kIdRadioCombined,
         "From the file information block (for example ID3 tag) if available, otherwise from file name "
         "(if the filename is formatted",
         5, 2, 281, 20},
        {kIdRadioInfoBlock, "Always from the file information block", 5, 27, 176, 11},
        {kIdRadioFileName, "Always from the file name", 5, 46, 179, 13},
    };
    // Room beside the round mark for the wrapped text.
    const int mark = ConvertDialogToPixels(wxSize(14, 0)).GetWidth();
    for (int i = 0; i < 3; ++i) {
        const Radio& radio = radios[i];
        r = Units(radio.x, radio.y, radio.width, radio.height);
        radios_[i] = new wxRadioButton(this, radio.id, Wrapped(this, Text(radio.text), r.width - mark),
                                       r.GetPosition(), r.GetSize(), i == 0 ? wxRB_GROUP : 0);
    }
    none_ = new wxRadioButton(this, wxID_ANY, wxString(), wxPoint(0, 0), wxSize(1, 1));
    none_->Hide();

    r = Units(126, 66, 159, 14);  // 96 high with its list dropped down
    combo_ = new wxChoice(this, kIdFormatCombo, r.GetPosition(), r.GetSize());
    combo_->Append("<ARTIST> <delimiter> <TITLE> . <ext>");
    combo_->Append("<TITLE> <delimiter> <ARTIST> . <ext>");
    r = Units(5, 68, 80, 8);
    auto* label = new wxStaticText(this, wxID_ANY, "Expected filename format", r.GetPosition(), r.GetSize());
    // A sans font wider than the template's may need more room, up to the combo box.
    const int room = ConvertDialogToPixels(wxPoint(126 - 5 - 2, 0)).x;
    label->SetSize(std::min(std::max(r.width, label->GetBestSize().GetWidth()), room), r.height);
    r = Units(0, 83, 300, 1);
    new wxStaticLine(this, wxID_ANY, r.GetPosition(), wxSize(r.width, 2), wxLI_HORIZONTAL);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        if (e.GetId() == kIdOk || e.GetId() == kIdCancel) events_->OnCommand(e.GetId());
    });
    HandleKeys([this](int id) { events_->OnCommand(id); });
}

void CWxArtistTitleDialog::CheckRadio(int position) {
    if (position >= 0 && position < 3) radios_[position]->SetValue(true);
    else none_->SetValue(true);
}

int CWxArtistTitleDialog::CheckedRadio() {
    for (int i = 0; i < 3; ++i)
        if (radios_[i]->GetValue()) return i;
    return -1;
}

void CWxArtistTitleDialog::SelectComboItem(int index) {
    combo_->SetSelection(index >= 0 && static_cast<unsigned>(index) < combo_->GetCount() ? index : wxNOT_FOUND);
}

int CWxArtistTitleDialog::SelectedComboItem() {
    const int index = combo_->GetSelection();
    return index == wxNOT_FOUND ? -1 : index;
}

void CWxArtistTitleDialog::Click(int id) { PressButton(FindWindow(id)); }

void CWxArtistTitleDialog::ClickRadio(int id) {
    for (wxRadioButton* radio : radios_)
        if (radio->GetId() == id && radio->IsEnabled()) radio->SetValue(true);
}

bool CWxArtistTitleDialog::IsShown(int id) {
    wxWindow* control = FindWindow(id);
    return control && control->IsShown();
}

bool CWxArtistTitleDialog::IsEnabled(int id) {
    wxWindow* control = FindWindow(id);
    return control && control->IsEnabled();
}


}  // namespace quelmar::ui
