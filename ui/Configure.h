// SPDX-License-Identifier: MIT
// The manager's IConfigurable: the settings dialog on this platform's toolkit,
// with the manager's artist/title values.
#ifndef QUELMAR_UI_CONFIGURE_H
#define QUELMAR_UI_CONFIGURE_H

#include "core/ManagerLayers.h"
#include "ui/DialogView.h"

namespace quelmar::ui {

// Runs the settings dialog for the view's manager with the toolkit given, with
// its artist/title values and, after "Close", copies them back. True when the
// dialog was closed with "Close"; false with a null toolkit.
bool ConfigureWith(const core::ManagerView& view, IDialogToolkit* toolkit);

// ConfigureWith this platform's toolkit.
bool Configure(const core::ManagerView& view);

}  // namespace quelmar::ui

#endif
