// SPDX-License-Identifier: MIT
#include "ui/MessageBox.h"

#include <new>

#include "quelmar/Ptr.h"

namespace quelmar::ui {

// Returns false when no toolkit can be had; since nothing is cached here, a dialog module that
// failed to load on Linux is tried again at the next message.
bool QUELMAR_CALL CMessageBox::Show(const char* title, const char* text) {
    IDialogToolkit* toolkit = toolkit_ ? toolkit_ : PlatformToolkit();
    return toolkit && toolkit->ShowMessage(title ? title : "", text ? text : "");
}

void OfferMessageBox(IComponentManager* manager) {
    if (!manager) return;
    // When memory runs out, new gives null instead of throwing, and the manager goes without this
    // service.
    Ptr<CMessageBox> box = Ptr<CMessageBox>::Adopt(new (std::nothrow) CMessageBox);
    if (box) manager->RegisterService(&IMessageBox::iid, box.Get());
}

}  // namespace quelmar::ui
