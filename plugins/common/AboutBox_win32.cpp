// About box for Windows: a modal message box.
#include <windows.h>

#include "AboutBox.h"

namespace quelmar::plugins {

bool ShowAboutBox(const char* title, const char* text) {
    MessageBoxA(nullptr, text, title, MB_OK | MB_ICONINFORMATION);
    return true;
}

}  // namespace quelmar::plugins
