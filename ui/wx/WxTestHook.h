// SPDX-License-Identifier: MIT
// What happens once a dialog of the module has been shown: in the module's test
// build the tests' hook runs (TestHook.cpp); in the shipped module nothing
// (NoTestHook.cpp), which exports no way to set one.
#ifndef QUELMAR_UI_WX_WXTESTHOOK_H
#define QUELMAR_UI_WX_WXTESTHOOK_H

#include <wx/dialog.h>

#include "ui/DialogModule.h"

namespace quelmar::ui {

// Called before the dialog's modal loop starts; runs nothing itself before the
// dialog has been shown and laid out.
void AfterShown(wxDialog* dialog, IDialogAutomation* automation);

}  // namespace quelmar::ui

#endif
