// SPDX-License-Identifier: MIT
// The entry points of the dialog module (quelmar/libquelmar-dialogs.so), the library's
// wxWidgets views. The library loads the module by path, from its private folder,
// the first time a dialog is to be shown, and keeps it loaded: a GUI toolkit
// cannot be unloaded once it has started.
#ifndef QUELMAR_UI_DIALOGMODULE_H
#define QUELMAR_UI_DIALOGMODULE_H

#include "ui/DialogView.h"

namespace quelmar::ui {

// Path of the module from the library's folder: the library's private folder.
inline constexpr char kDialogModuleFile[] = "quelmar/libquelmar-dialogs.so";

// Starts the toolkit on first use and returns it, or null when no display is
// available (then nothing is started, and a later call tries again).
inline constexpr char kDialogToolkitEntry[] = "QuelmarDialogsToolkit";
using DialogToolkitEntry = IDialogToolkit* (*)();

// ---- Test automation. When set, the hook is called once each dialog has been
// shown and laid out, from inside the dialog's modal loop. Tests drive the
// dialogs through it, either by the calls below or with real input events aimed
// at the rectangles that ControlRect reports, then Settle to let them arrive.
class IDialogAutomation {
public:
    // kSettingsTemplate or kArtistTitleTemplate.
    virtual int TemplateId() = 0;
    // Presses a button by control id, as a click would (kIdCancel: Escape).
    virtual void Click(int id) = 0;
    // Settings dialog: selects a tab as a click on it would.
    virtual void SelectTab(int index) = 0;
    // Settings dialog: selects and focuses a row as a click on it would.
    virtual void ClickRow(int row) = 0;
    virtual int RowCount() = 0;
    // Copies a cell's text into buffer (size bytes, zero-terminated).
    virtual void RowText(int row, int column, char* buffer, int size) = 0;
    virtual int RowPicture(int row) = 0;
    virtual int TabCount() = 0;
    virtual bool IsShown(int id) = 0;
    virtual bool IsEnabled(int id) = 0;
    // Artist/title dialog: checks a radio button / picks a combo item by index,
    // as the user would.
    virtual void ClickRadio(int id) = 0;
    virtual void PickComboItem(int index) = 0;
    // A key press delivered to the dialog as the toolkit delivers it: 13 Enter,
    // 27 Escape. With a non-negative focus id, that control has the focus first.
    virtual void PressKey(int key, int focusId) = 0;
    // Lets the dialog draw itself completely.
    virtual void Settle() = 0;
    // The dialog's outer rectangle on the screen, in pixels.
    virtual void ScreenRect(int* x, int* y, int* width, int* height) = 0;
    // A control's rectangle on the screen, in pixels: with `part` -1 the whole
    // control; for the tab strip, tab `part`; for the list, row `part`. False
    // when there is no such control or part, or it is not shown.
    virtual bool ControlRect(int id, int part, int* x, int* y, int* width, int* height) = 0;
    // The id of the control that has the keyboard focus; 0 for the dialog itself
    // or any window that is not a control of the template (a tab's page), -1
    // when the focus is outside the dialog.
    virtual int FocusedControl() = 0;
    // The selected tab, -1 without tabs (the artist/title dialog has none).
    virtual int CurrentTab() = 0;
    // Settings dialog: the size of the list's pictures in screen pixels (0 x 0
    // without pictures).
    virtual void PictureSize(int* width, int* height) = 0;
    // False once the dialog has been ended (its modal run stops when the hook
    // returns).
    virtual bool IsOpen() = 0;

protected:
    ~IDialogAutomation() = default;
};

using DialogTestHook = void (*)(void* context, IDialogAutomation* dialog);
// Sets (or, with null, clears) the hook.
inline constexpr char kDialogTestHookEntry[] = "QuelmarDialogsSetTestHook";
using DialogTestHookEntry = void (*)(DialogTestHook hook, void* context);

}  // namespace quelmar::ui

#endif
