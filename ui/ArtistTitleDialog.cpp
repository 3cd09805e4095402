// SPDX-License-Identifier: MIT
// The artist/title source dialog: the two fields go into the controls when it
// opens and come back out only when it is closed with OK.
#include "ui/ArtistTitleDialog.h"

namespace quelmar::ui {

int CArtistTitleDialog::DoModal() {
    const int code = toolkit_.RunArtistTitleDialog(this);
    view_ = nullptr;
    return code;
}

void CArtistTitleDialog::OnInitDialog(IArtistTitleView* view) {
    view_ = view;
    // Values outside the radio group or the combo items leave them unset.
    view_->CheckRadio(source);
    view_->SelectComboItem(fileNameFormat);
}

void CArtistTitleDialog::OnCommand(int id) {
    if (!view_) return;
    if (id == kIdOk) {
        // Neither transfer can fail, so OK always closes the dialog.
        source = view_->CheckedRadio();
        fileNameFormat = view_->SelectedComboItem();
        view_->EndDialog(kIdOk);
    } else if (id == kIdCancel) {
        view_->EndDialog(kIdCancel);
    }
}

}  // namespace quelmar::ui
