// SPDX-License-Identifier: MIT
// The dialog module's entry point: starts wxWidgets inside the host's process
// when a display is available and runs the two dialogs modally. The module's
// test build lets tests drive the dialogs (TestHook.cpp); the shipped one does
// nothing once a dialog is shown (NoTestHook.cpp).
#include <wx/app.h>
#include <wx/fontenum.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>

#include <cstdlib>

#include "quelmar/Abi.h"
#include "ui/wx/WxDialogs.h"
#include "ui/wx/WxTestHook.h"

// Bitmap 6001, compiled in from res/kinds.bmp.
extern const unsigned char kKindPicturesBmp[];
extern const unsigned long kKindPicturesBmpSize;

namespace quelmar::ui {

namespace {

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Starts wxWidgets once for the process, unless the host already runs it. A
// toolkit that failed to start is not tried again: GTK cannot start twice.
bool StartToolkit() {
    enum class State { NotStarted, Running, Failed };
    static State state = State::NotStarted;
    if (state == State::NotStarted) {
        if (wxTheApp) {
            // The host's own application object; a console one has no windows.
            state = wxTheApp->IsGUI() ? State::Running : State::Failed;
        } else {
            if (!HasDisplay()) return false;  // may be tried again with a display
            static int argc = 1;
            static char name[] = "quelmar";
            static char* argv[] = {name, nullptr};
            wxLogNull quiet;  // no console messages from a failed start
            // A GUI application object of our own; without one wxWidgets would
            // start as a console program. wxEntryStart deletes it when it fails.
            wxApp::SetInstance(new wxApp);
            state = wxEntryStart(argc, argv) ? State::Running : State::Failed;
        }
    }
    return state == State::Running;
}

int EndCode(int code) { return code == kIdOk || code == kIdCancel ? code : 0; }

// The dialog that runs now; a dialog opened from it belongs to it.
wxWindow* runningDialog = nullptr;

// The window a new dialog belongs to: the dialog it is opened from, or else the
// host's active window when the host runs wxWidgets itself; null for none.
wxWindow* Owner() {
    if (runningDialog) return runningDialog;
    wxWindow* active = wxGetActiveWindow();
    return active ? wxGetTopLevelParent(active) : nullptr;
}

template <class Dialog, class Events>
int RunModal(Events* events) {
    Dialog dialog(Owner(), events);
    events->OnInitDialog(&dialog);
    AfterShown(&dialog, &dialog);
    // Centred on its owner, or on the screen without one.
    dialog.CentreOnParent();
    wxWindow* outer = runningDialog;
    runningDialog = &dialog;
    const int code = dialog.ShowModal();
    runningDialog = outer;
    return EndCode(code);
}

class CWxToolkit final : public IDialogToolkit {
public:
    int RunSettingsDialog(ISettingsEvents* events) override {
        return RunModal<CWxSettingsDialog>(events);
    }
    int RunArtistTitleDialog(IArtistTitleEvents* events) override {
        return RunModal<CWxArtistTitleDialog>(events);
    }
    bool ShowMessage(const char* title, const char* text) override {
        wxMessageDialog box(Owner(), wxString::FromUTF8(text), wxString::FromUTF8(title),
                            wxOK | wxICON_INFORMATION | wxCENTRE);
        box.ShowModal();
        return true;
    }
};

}  // namespace

wxFont DialogFont() {
    wxFontInfo info(8);
    info.Family(wxFONTFAMILY_SWISS);
    if (wxFontEnumerator::IsValidFacename("MS Sans Serif")) info.FaceName("MS Sans Serif");
    return wxFont(info);
}

wxImageList* MakeKindPictures(double scale) {
    wxMemoryInputStream stream(kKindPicturesBmp, kKindPicturesBmpSize);
    wxImage strip(stream, wxBITMAP_TYPE_BMP);
    const int width = wxRound(20 * scale);
    const int height = wxRound(16 * scale);
    // Text a little larger than the template's keeps the pictures sharp.
    if (scale < 1.2) {
        auto* pictures = new wxImageList(20, 16, true, 5);
        // The strip is cut into pictures of the list's width.
        if (strip.IsOk()) pictures->Add(wxBitmap(strip), *wxWHITE);
        return pictures;
    }
    // Larger text: each picture scaled smoothly, white made transparent first.
    auto* pictures = new wxImageList(width, height, false, 5);
    if (!strip.IsOk()) return pictures;
    strip.SetMaskColour(255, 255, 255);
    strip.InitAlpha();
    for (int x = 0; x + 20 <= strip.GetWidth(); x += 20)
        pictures->Add(wxBitmap(strip.GetSubImage(wxRect(x, 0, 20, 16)).Scale(width, height, wxIMAGE_QUALITY_HIGH)));
    return pictures;
}

}  // namespace quelmar::ui

QUELMAR_EXTERN_C QUELMAR_EXPORT quelmar::ui::IDialogToolkit* QuelmarDialogsToolkit() {
    if (!quelmar::ui::StartToolkit()) return nullptr;
    static quelmar::ui::CWxToolkit toolkit;
    return &toolkit;
}
