// SPDX-License-Identifier: MIT
// The shipped dialog module: no test automation.
#include "ui/wx/WxTestHook.h"

namespace quelmar::ui {

void AfterShown(wxDialog*, IDialogAutomation*) {}

}  // namespace quelmar::ui
