// SPDX-License-Identifier: MIT
// About box for Windows: the library's message box, or the system's own when
// the manager offers none.
#include <windows.h>

#include "AboutBox.h"
#include "quelmar/PluginKit.h"

namespace quelmar::plugins {

bool ShowAboutBox(IComponentManager* manager, const char* title, const char* text) {
    if (kit::ShowMessage(manager, title, text)) return true;
    MessageBoxA(nullptr, text, title, MB_OK | MB_ICONINFORMATION);
    return true;
}

}  // namespace quelmar::plugins
