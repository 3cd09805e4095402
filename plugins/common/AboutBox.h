// SPDX-License-Identifier: MIT
// The about box of the shipped plug-ins: the message box that the library offers
// in the manager's service table, or, without one, a message box of the system
// on Windows and the text on standard error elsewhere.
#ifndef QUELMAR_PLUGINS_COMMON_ABOUTBOX_H
#define QUELMAR_PLUGINS_COMMON_ABOUTBOX_H

#include "quelmar/Manager.h"

namespace quelmar::plugins {

// Shows `text` under `title`; returns when the user has dismissed it. `manager`
// is the one the component was initialized with, or null.
bool ShowAboutBox(IComponentManager* manager, const char* title, const char* text);

}  // namespace quelmar::plugins

#endif
