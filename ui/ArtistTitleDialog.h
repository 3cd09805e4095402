// SPDX-License-Identifier: MIT
// CArtistTitleDialog: where artist and title come from, and how a file name is
// laid out when they are taken from it (template 6004). It edits two numbers and
// never touches the manager.
#ifndef QUELMAR_UI_ARTISTTITLEDIALOG_H
#define QUELMAR_UI_ARTISTTITLEDIALOG_H

#include <cstdint>

#include "ui/DialogView.h"

namespace quelmar::ui {

class CArtistTitleDialog final : public IArtistTitleEvents {
public:
    explicit CArtistTitleDialog(IDialogToolkit& toolkit) : toolkit_(toolkit) {}

    // Runs the dialog modally; kIdOk, kIdCancel, or 0 when it could not be shown.
    // The two fields are set before and read after a run that ended with kIdOk.
    int DoModal();

    // Index of the selected combo item (0 artist first, 1 title first), -1 none.
    int32_t fileNameFormat = -1;
    // Position of the checked radio button (0 combined, 1 information block,
    // 2 file name), -1 none.
    int32_t source = -1;

    // ---- IArtistTitleEvents
    void OnInitDialog(IArtistTitleView* view) override;
    void OnCommand(int id) override;

private:
    IDialogToolkit& toolkit_;
    IArtistTitleView* view_ = nullptr;
};

}  // namespace quelmar::ui

#endif
