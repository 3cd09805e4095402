// The manager's IConfigurable: the settings dialog on this platform's toolkit,
// with the manager's artist/title values.
#ifndef QUELMAR_UI_CONFIGURE_H
#define QUELMAR_UI_CONFIGURE_H

#include "ui/DialogView.h"

namespace quelmar::core {
class CComponentManager;
}

namespace quelmar::ui {

// Runs the settings dialog for manager with the toolkit given, with the manager's
// artist/title values and, after "Close", copies them back. True when the dialog
// was closed with "Close"; false with a null toolkit.
bool ConfigureWith(core::CComponentManager& manager, IDialogToolkit* toolkit);

// ConfigureWith this platform's toolkit.
bool Configure(core::CComponentManager& manager);

}  // namespace quelmar::ui

#endif
