// SPDX-License-Identifier: MIT
// The dialog module's test build: the tests set a hook, which runs from inside
// each dialog's modal loop once the dialog has been shown and laid out.
#include "quelmar/Abi.h"
#include "ui/wx/WxTestHook.h"

namespace quelmar::ui {

namespace {
DialogTestHook testHook = nullptr;
void* testContext = nullptr;
}  // namespace

void AfterShown(wxDialog* dialog, IDialogAutomation* automation) {
    if (!testHook) return;
    DialogTestHook hook = testHook;
    void* context = testContext;
    dialog->CallAfter([hook, context, automation] { hook(context, automation); });
}

}  // namespace quelmar::ui

QUELMAR_EXTERN_C QUELMAR_EXPORT void QuelmarDialogsSetTestHook(quelmar::ui::DialogTestHook hook, void* context) {
    quelmar::ui::testHook = hook;
    quelmar::ui::testContext = context;
}
