// The manager's IConfigurable: shows the settings dialog on this platform's
// toolkit and takes back the artist/title values after "Close".
#include "ui/Configure.h"

#include "core/ComponentManager.h"
#include "ui/SettingsDialog.h"

namespace quelmar::ui {

bool ConfigureWith(core::CComponentManager& manager, IDialogToolkit* toolkit) {
    if (!toolkit) return false;
    CSettingsDialog dialog(*toolkit, manager.Main());
    dialog.artistTitleSource = manager.ArtistTitleSource();
    dialog.artistTitleFormat = manager.ArtistTitleFormat();
    if (dialog.DoModal() != kIdOk) return false;
    // Nothing goes to the registry here; the last Finish writes the values.
    manager.SetArtistTitleSettings(dialog.artistTitleSource, dialog.artistTitleFormat);
    return true;
}

bool Configure(core::CComponentManager& manager) { return ConfigureWith(manager, PlatformToolkit()); }

}  // namespace quelmar::ui
