// SPDX-License-Identifier: MIT
// CMessageBox: the IMessageBox service that every manager offers from the moment
// it is made, shown on this platform's toolkit (on Linux the dialog module,
// loaded when a first message is shown).
#ifndef QUELMAR_UI_MESSAGEBOX_H
#define QUELMAR_UI_MESSAGEBOX_H

#include "quelmar/Extensions.h"
#include "quelmar/Manager.h"
#include "quelmar/Object.h"
#include "ui/DialogView.h"

namespace quelmar::ui {

class CMessageBox final : public Implements<IMessageBox> {
public:
    // With a null toolkit, this platform's, looked up at each message.
    explicit CMessageBox(IDialogToolkit* toolkit = nullptr) : toolkit_(toolkit) {}
    bool QUELMAR_CALL Show(const char* title, const char* text) override;

private:
    IDialogToolkit* toolkit_;
};

// Registers a new CMessageBox in the manager's service table under
// IMessageBox::iid; nothing happens when that GUID is taken.
void OfferMessageBox(IComponentManager* manager);

}  // namespace quelmar::ui

#endif
