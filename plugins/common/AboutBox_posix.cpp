// SPDX-License-Identifier: MIT
// About box for POSIX systems: the library's message box, or the text on
// standard error when it cannot be shown (no display).
#include <cstdio>

#include "AboutBox.h"
#include "quelmar/PluginKit.h"

namespace quelmar::plugins {

bool ShowAboutBox(IComponentManager* manager, const char* title, const char* text) {
    if (kit::ShowMessage(manager, title, text)) return true;
    std::fprintf(stderr, "%s\n%s\n", title, text);
    return true;
}

}  // namespace quelmar::plugins
