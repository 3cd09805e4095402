// SPDX-License-Identifier: MIT
// The toolkit on Windows: native controls (list view, tab control, buttons)
// built from templates 6000 and 6004 and bitmap 6001 of the library's own
// resources, never the host's. Holds only Win32 code.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "ui/DialogView.h"

namespace quelmar::ui {

namespace {

// The module that holds this code and its resources: quelmar.dll, or a program
// the library is linked into.
HMODULE OwnModule() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnModule), &self);
    return self;
}

void InitControls() {
    static bool done = false;
    if (done) return;
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES};
    done = InitCommonControlsEx(&init) != FALSE;
}

// Places a dialog centred on the window that owns it, or on the work area of
// its screen without one, and keeps it on that screen.
void CentreOnOwner(HWND dialog) {
    RECT frame = {};
    GetWindowRect(dialog, &frame);
    HWND owner = GetWindow(dialog, GW_OWNER);
    RECT around = {};
    if (!owner || !IsWindowVisible(owner) || IsIconic(owner) || !GetWindowRect(owner, &around)) owner = nullptr;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    HMONITOR screen = owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                            : MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY);
    if (!GetMonitorInfoA(screen, &monitor)) SystemParametersInfoA(SPI_GETWORKAREA, 0, &monitor.rcWork, 0);
    const RECT& area = monitor.rcWork;
    if (!owner) around = area;
    const LONG width = frame.right - frame.left;
    const LONG height = frame.bottom - frame.top;
    LONG x = around.left + (around.right - around.left - width) / 2;
    LONG y = around.top + (around.bottom - around.top - height) / 2;
    if (x + width > area.right) x = area.right - width;
    if (y + height > area.bottom) y = area.bottom - height;
    if (x < area.left) x = area.left;
    if (y < area.top) y = area.top;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The kind pictures at the size of the text: 20 x 16 pixels at 96 dots per inch,
// scaled smoothly, one picture at a time, at higher resolutions.
HIMAGELIST MakeKindPictures(HWND list) {
    HDC screen = GetDC(list);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(list, screen);
    if (dpi <= 96)
        return ImageList_LoadImageA(OwnModule(), MAKEINTRESOURCEA(kKindPictures), 20, 1, RGB(255, 255, 255),
                                    IMAGE_BITMAP, 0);
    auto* strip = static_cast<HBITMAP>(
        LoadImageA(OwnModule(), MAKEINTRESOURCEA(kKindPictures), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    BITMAP shape = {};
    if (!strip || !GetObjectA(strip, sizeof shape, &shape) || shape.bmWidth < 20) {
        if (strip) DeleteObject(strip);
        return nullptr;
    }
    const int count = shape.bmWidth / 20;
    const int width = MulDiv(20, dpi, 96);
    const int height = MulDiv(16, dpi, 96);
    HIMAGELIST pictures = ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, count, 1);
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    BITMAPINFO format = {};
    format.bmiHeader = {sizeof format.bmiHeader, width * count, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP scaled = CreateDIBSection(to, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (pictures && from && to && scaled) {
        HGDIOBJ oldFrom = SelectObject(from, strip);
        HGDIOBJ oldTo = SelectObject(to, scaled);
        SetStretchBltMode(to, HALFTONE);
        SetBrushOrgEx(to, 0, 0, nullptr);
        for (int i = 0; i < count; ++i) StretchBlt(to, i * width, 0, width, height, from, i * 20, 0, 20, 16, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        ImageList_AddMasked(pictures, scaled, RGB(255, 255, 255));
    }
    if (scaled) DeleteObject(scaled);
    if (to) DeleteDC(to);
    if (from) DeleteDC(from);
    DeleteObject(strip);
    return pictures;
}

class CWin32SettingsView final : public ISettingsView {
public:
    explicit CWin32SettingsView(ISettingsEvents* events) : events_(events) {}

    void Attach(HWND dialog) {
        dialog_ = dialog;
        list_ = GetDlgItem(dialog, kIdList);
        tabs_ = GetDlgItem(dialog, kIdTabs);
    }
    ISettingsEvents* Events() { return events_; }

    void SetFullRowSelection() override { ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT); }
    void AddColumn(const char* title) override {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_TEXT;
        column.fmt = LVCFMT_LEFT;
        column.pszText = const_cast<char*>(title);
        SendMessageA(list_, LVM_INSERTCOLUMNA, columns_, reinterpret_cast<LPARAM>(&column));
        ++columns_;
    }
    void SetColumnWidth(int column, int width) override { ListView_SetColumnWidth(list_, column, width); }
    int ListClientWidth() override {
        RECT rect = {};
        GetClientRect(list_, &rect);
        return rect.right - rect.left;
    }
    void UseKindPictures() override {
        // 20 pixels wide at 96 dots per inch, growing by 1, white as the mask;
        // the list destroys it.
        if (HIMAGELIST pictures = MakeKindPictures(list_)) ListView_SetImageList(list_, pictures, LVSIL_SMALL);
    }
    int RowCount() override { return ListView_GetItemCount(list_); }
    int InsertRow(int position, const char* text, int picture) override {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = position;
        item.pszText = const_cast<char*>(text);
        item.iImage = picture;
        item.lParam = 0;
        return static_cast<int>(SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    }
    void DeleteRow(int row) override { ListView_DeleteItem(list_, row); }
    void DeleteAllRows() override { ListView_DeleteAllItems(list_); }
    void SetRowText(int row, int column, const char* text) override {
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = const_cast<char*>(text);
        SendMessageA(list_, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    }
    IComponent* RowComponent(int row) override {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        if (!SendMessageA(list_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
        return reinterpret_cast<IComponent*>(item.lParam);
    }
    void SetRowComponent(int row, IComponent* component) override {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        item.lParam = reinterpret_cast<LPARAM>(component);
        SendMessageA(list_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    int FocusedRow() override { return ListView_GetNextItem(list_, -1, LVNI_FOCUSED); }
    // The list sends LVN_ITEMCHANGED for the change before this returns.
    void SelectAndFocusRow(int row) override {
        ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    void FreezeList() override { LockWindowUpdate(list_); }
    void ThawList() override { LockWindowUpdate(nullptr); }
    void AddTab(const char* text) override {
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(text);
        SendMessageA(tabs_, TCM_INSERTITEMA, TabCtrl_GetItemCount(tabs_), reinterpret_cast<LPARAM>(&item));
    }
    int SelectedTab() override { return TabCtrl_GetCurSel(tabs_); }
    void ShowControl(int id, bool shown) override {
        HWND control = GetDlgItem(dialog_, id);
        const bool focused = control && GetFocus() == control;
        ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
        if (focused && !shown) FocusNextControl();
    }
    void EnableControl(int id, bool enabled) override {
        HWND control = GetDlgItem(dialog_, id);
        const bool focused = control && GetFocus() == control;
        EnableWindow(control, enabled);
        if (focused && !enabled) FocusNextControl();
    }
    // WM_NEXTDLGCTL moves the default push button's border with the focus.
    void FocusControl(int id) override {
        if (HWND control = GetDlgItem(dialog_, id))
            SendMessageA(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    }
    void EndDialog(int code) override { ::EndDialog(dialog_, code); }

    // Ctrl+Tab and Ctrl+PageDown select the next tab, Ctrl+Shift+Tab and
    // Ctrl+PageUp the previous one, wrapping around, as a click on it would.
    // True when the key was one of them, pressed in this dialog.
    bool SwitchTab(const MSG& message) {
        if (message.message != WM_KEYDOWN || !dialog_ || GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0)
            return false;
        if (message.hwnd != dialog_ && !IsChild(dialog_, message.hwnd)) return false;
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        int step = 0;
        if (message.wParam == VK_TAB) step = shift ? -1 : 1;
        else if (message.wParam == VK_NEXT && !shift) step = 1;
        else if (message.wParam == VK_PRIOR && !shift) step = -1;
        const int count = TabCtrl_GetItemCount(tabs_);
        if (step == 0 || count <= 0) return false;
        if (count > 1) {
            TabCtrl_SetCurSel(tabs_, (TabCtrl_GetCurSel(tabs_) + step + count) % count);
            NMHDR change = {tabs_, static_cast<UINT_PTR>(kIdTabs), static_cast<UINT>(TCN_SELCHANGE)};
            SendMessageA(dialog_, WM_NOTIFY, kIdTabs, reinterpret_cast<LPARAM>(&change));
        }
        return true;
    }

private:
    // A control that is disabled or hidden while it has the focus leaves the
    // dialog without one, and the keyboard with nowhere to go: the focus moves
    // on to the next tab stop, as Tab would move it.
    void FocusNextControl() { SendMessageA(dialog_, WM_NEXTDLGCTL, 0, FALSE); }

    ISettingsEvents* events_;
    HWND dialog_ = nullptr;
    HWND list_ = nullptr;
    HWND tabs_ = nullptr;
    int columns_ = 0;
};

INT_PTR CALLBACK SettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* view = reinterpret_cast<CWin32SettingsView*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        view = reinterpret_cast<CWin32SettingsView*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        view->Attach(dialog);
        view->Events()->OnInitDialog(view);
        CentreOnOwner(dialog);
        return TRUE;
    case WM_COMMAND:
        // Buttons; IDOK also for Enter, IDCANCEL for Escape and the close box.
        if (view && HIWORD(wParam) == BN_CLICKED) {
            view->Events()->OnCommand(LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        if (!view) return FALSE;
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == kIdList && header->code == LVN_ITEMCHANGED) {
            view->Events()->OnItemChanged();
        } else if (header->idFrom == kIdList && header->code == NM_DBLCLK) {
            view->Events()->OnDoubleClick();
        } else if (header->idFrom == kIdTabs && header->code == TCN_SELCHANGE) {
            view->Events()->OnTabChanged();
        } else {
            return FALSE;
        }
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

const int kRadios[3] = {kIdRadioCombined, kIdRadioInfoBlock, kIdRadioFileName};

class CWin32ArtistTitleView final : public IArtistTitleView {
public:
    explicit CWin32ArtistTitleView(IArtistTitleEvents* events) : events_(events) {}

    void Attach(HWND dialog) { dialog_ = dialog; }
    IArtistTitleEvents* Events() { return events_; }

    void CheckRadio(int position) override {
        for (int i = 0; i < 3; ++i) CheckDlgButton(dialog_, kRadios[i], i == position ? BST_CHECKED : BST_UNCHECKED);
    }
    int CheckedRadio() override {
        for (int i = 0; i < 3; ++i)
            if (IsDlgButtonChecked(dialog_, kRadios[i]) == BST_CHECKED) return i;
        return -1;
    }
    // CB_SETCURSEL with an index outside the items clears the selection.
    void SelectComboItem(int index) override { SendDlgItemMessageA(dialog_, kIdFormatCombo, CB_SETCURSEL, index, 0); }
    int SelectedComboItem() override {
        const LRESULT index = SendDlgItemMessageA(dialog_, kIdFormatCombo, CB_GETCURSEL, 0, 0);
        return index == CB_ERR ? -1 : static_cast<int>(index);
    }
    void EndDialog(int code) override { ::EndDialog(dialog_, code); }

    // Widens the label left of the combo box to its text, up to the combo box:
    // the template's width is too small for some fonts.
    void FitFormatLabel() {
        HWND combo = GetDlgItem(dialog_, kIdFormatCombo);
        RECT comboRect = {};
        if (!combo || !GetWindowRect(combo, &comboRect)) return;
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&comboRect), 2);
        RECT gap = {0, 0, 2, 0};
        MapDialogRect(dialog_, &gap);
        for (HWND child = GetWindow(dialog_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            char kind[16] = {}, text[128] = {};
            GetClassNameA(child, kind, sizeof kind);
            const int length = GetWindowTextA(child, text, sizeof text);
            if (lstrcmpiA(kind, "Static") != 0 || length <= 0) continue;
            RECT rect = {};
            GetWindowRect(child, &rect);
            MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&rect), 2);
            // The label on the combo box's row, left of it.
            if (rect.right > comboRect.left || rect.bottom < comboRect.top || rect.top > comboRect.bottom) continue;
            SIZE size = {};
            HDC dc = GetDC(child);
            if (!dc) continue;
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(child, WM_GETFONT, 0, 0)));
            GetTextExtentPoint32A(dc, text, length, &size);
            SelectObject(dc, old);
            ReleaseDC(child, dc);
            const LONG room = comboRect.left - gap.right - rect.left;
            const LONG width = std::min(std::max(rect.right - rect.left, size.cx), room);
            SetWindowPos(child, nullptr, 0, 0, width, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    // Sends the template's initialization data (resource type 240 of the same id)
    // to its controls: records of control id, message, byte count and bytes,
    // ended by a zero id. The message 0x403 adds a string to a combo box.
    void RunInitializationData() {
        HMODULE module = OwnModule();
        HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(kArtistTitleTemplate), MAKEINTRESOURCEA(240));
        if (!found) return;
        HGLOBAL loaded = LoadResource(module, found);
        const auto* data = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
        if (!data) return;
        const DWORD size = SizeofResource(module, found);
        DWORD at = 0;
        while (at + 2 <= size) {
            WORD id = 0, message = 0;
            DWORD length = 0;
            std::memcpy(&id, data + at, 2);
            if (id == 0 || at + 8 > size) break;
            std::memcpy(&message, data + at + 2, 2);
            std::memcpy(&length, data + at + 4, 4);
            at += 8;
            if (length > size - at) break;
            if (message == 0x403 && length > 0 && data[at + length - 1] == '\0')
                SendDlgItemMessageA(dialog_, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(data + at));
            at += length;
        }
    }

private:
    IArtistTitleEvents* events_;
    HWND dialog_ = nullptr;
};

INT_PTR CALLBACK ArtistTitleProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* view = reinterpret_cast<CWin32ArtistTitleView*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        view = reinterpret_cast<CWin32ArtistTitleView*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        view->Attach(dialog);
        view->RunInitializationData();
        view->FitFormatLabel();
        view->Events()->OnInitDialog(view);
        CentreOnOwner(dialog);
        return TRUE;
    case WM_COMMAND:
        if (view && HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            view->Events()->OnCommand(LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// A dialog made without a parent is owned, while it runs, by the thread's active
// top-level window (the host's, or the settings dialog for the artist/title
// dialog), which it disables as a modal dialog does.
HWND ModalOwner() {
    HWND active = GetActiveWindow();
    return active ? GetAncestor(active, GA_ROOT) : nullptr;
}

int ModalResult(INT_PTR result) { return result == kIdOk || result == kIdCancel ? static_cast<int>(result) : 0; }

// The settings dialog that runs on this thread, whose keys the filter below
// looks at first.
thread_local CWin32SettingsView* keyTarget = nullptr;

// Sees every message of the dialogs' modal loops before the dialog manager
// does, which has no keys of its own for changing tabs.
LRESULT CALLBACK DialogKeyFilter(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_DIALOGBOX && keyTarget && keyTarget->SwitchTab(*reinterpret_cast<const MSG*>(lParam)))
        return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

class CWin32Toolkit final : public IDialogToolkit {
public:
    int RunSettingsDialog(ISettingsEvents* events) override {
        InitControls();
        CWin32SettingsView view(events);
        CWin32SettingsView* outer = keyTarget;
        keyTarget = &view;
        HHOOK filter = SetWindowsHookExA(WH_MSGFILTER, DialogKeyFilter, nullptr, GetCurrentThreadId());
        const INT_PTR result = DialogBoxParamA(OwnModule(), MAKEINTRESOURCEA(kSettingsTemplate), ModalOwner(),
                                               SettingsProc, reinterpret_cast<LPARAM>(&view));
        if (filter) UnhookWindowsHookEx(filter);
        keyTarget = outer;
        return ModalResult(result);
    }
    bool ShowMessage(const char* title, const char* text) override {
        return MessageBoxA(ModalOwner(), text, title, MB_OK | MB_ICONINFORMATION) != 0;
    }
    int RunArtistTitleDialog(IArtistTitleEvents* events) override {
        CWin32ArtistTitleView view(events);
        return ModalResult(DialogBoxParamA(OwnModule(), MAKEINTRESOURCEA(kArtistTitleTemplate), ModalOwner(),
                                           ArtistTitleProc, reinterpret_cast<LPARAM>(&view)));
    }
};

}  // namespace

IDialogToolkit* PlatformToolkit() {
    static CWin32Toolkit toolkit;
    return &toolkit;
}

}  // namespace quelmar::ui
