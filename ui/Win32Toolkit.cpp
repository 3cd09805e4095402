// The toolkit on Windows: native controls (list view, tab control, buttons)
// built from templates 6000 and 6004 and bitmap 6001 of the library's own
// resources, never the host's. Holds only Win32 code.
#include <windows.h>
#include <commctrl.h>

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
        // 20 pixels wide, growing by 1, white as the mask; the list destroys it.
        HIMAGELIST pictures = ImageList_LoadImageA(OwnModule(), MAKEINTRESOURCEA(kKindPictures), 20, 1,
                                                   RGB(255, 255, 255), IMAGE_BITMAP, 0);
        if (pictures) ListView_SetImageList(list_, pictures, LVSIL_SMALL);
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
    void ShowControl(int id, bool shown) override { ShowWindow(GetDlgItem(dialog_, id), shown ? SW_SHOW : SW_HIDE); }
    void EnableControl(int id, bool enabled) override { EnableWindow(GetDlgItem(dialog_, id), enabled); }
    void EndDialog(int code) override { ::EndDialog(dialog_, code); }

private:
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
        view->Events()->OnInitDialog(view);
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

class CWin32Toolkit final : public IDialogToolkit {
public:
    int RunSettingsDialog(ISettingsEvents* events) override {
        InitControls();
        CWin32SettingsView view(events);
        return ModalResult(DialogBoxParamA(OwnModule(), MAKEINTRESOURCEA(kSettingsTemplate), ModalOwner(),
                                           SettingsProc, reinterpret_cast<LPARAM>(&view)));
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
