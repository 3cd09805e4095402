// SPDX-License-Identifier: MIT
// What a plug-in module exports. Define both functions in exactly one source file
// of the module:
//
//   QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_GetPrimaryAudioObject(quelmar::IComponent** out) {...}
//   QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_ReadyToFinish() {...}
#ifndef QUELMAR_PLUGIN_H
#define QUELMAR_PLUGIN_H

#include "Abi.h"
#include "Component.h"

#define QUELMAR_PLUGIN_EXPORT QUELMAR_EXTERN_C QUELMAR_EXPORT

// The caller has stored null in *out. On true the module has stored its primary
// component (often a collection) with one reference, which passes to the caller.
QUELMAR_EXTERN_C QUELMAR_EXPORT bool QORV_PLUGIN_GetPrimaryAudioObject(quelmar::IComponent** out);
// True when the module may be unloaded now.
QUELMAR_EXTERN_C QUELMAR_EXPORT bool QORV_PLUGIN_ReadyToFinish();

using QorvGetPrimaryAudioObjectFn = bool (*)(quelmar::IComponent** out);
using QorvReadyToFinishFn = bool (*)();

#endif
