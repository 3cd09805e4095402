// The manager's IConfigurable: shows the settings dialog on this platform's
// toolkit and takes back the artist/title values after "Close".
#include "core/ComponentManager.h"
#include "ui/SettingsDialog.h"

namespace quelmar::ui {

bool ConfigureWith(core::CComponentManager& manager, IDialogToolkit* toolkit) {
    if (!toolkit) return false;
    CSettingsDialog dialog(*toolkit);
    dialog.artistTitleSource = manager.ArtistTitleSource();
    dialog.artistTitleFormat = manager.ArtistTitleFormat();
    if (dialog.DoModal() != kIdOk) return false;
    // Nothing goes to the registry here; the last Finish writes the values.
    manager.SetArtistTitleSettings(dialog.artistTitleSource, dialog.artistTitleFormat);
    return true;
}

}  // namespace quelmar::ui

namespace quelmar::core {

bool QUELMAR_CALL CComponentManager::Configure() { return ui::ConfigureWith(*this, ui::PlatformToolkit()); }

}  // namespace quelmar::core
