// SPDX-License-Identifier: MIT
// The manager's IConfigurable: shows the settings dialog on this platform's
// toolkit and takes back the artist/title values after "Close".
#include "ui/Configure.h"

#include "core/ArtistTitleSettings.h"
#include "ui/SettingsDialog.h"

namespace quelmar::ui {

bool ConfigureWith(const core::ManagerView& view, IDialogToolkit* toolkit) {
    if (!toolkit) return false;
    CSettingsDialog dialog(*toolkit, view.manager);
    const core::CArtistTitleSettings::Values values = view.artistTitle->Get();
    dialog.artistTitleSource = values.source;
    dialog.artistTitleFormat = values.format;
    if (dialog.DoModal() != kIdOk) return false;
    // Nothing goes to the registry here; the last Finish writes the values.
    view.artistTitle->Set(dialog.artistTitleSource, dialog.artistTitleFormat);
    return true;
}

bool Configure(const core::ManagerView& view) { return ConfigureWith(view, PlatformToolkit()); }

}  // namespace quelmar::ui
