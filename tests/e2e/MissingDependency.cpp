// SPDX-License-Identifier: MIT
// A plug-in module that imports a library which is not installed beside it: the
// system loader refuses it before any of its code runs.
#include "quelmar/Plugin.h"

extern "C" __declspec(dllimport) int QuelmarAbsentFunction();

QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_GetPrimaryAudioObject(quelmar::IComponent** out) {
    return QuelmarAbsentFunction() == 0 && out != nullptr;
}

QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_ReadyToFinish() { return true; }
