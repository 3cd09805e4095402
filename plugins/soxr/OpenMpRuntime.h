// SPDX-License-Identifier: MIT
// The OpenMP runtime that libsoxr may bring in.
#ifndef QUELMAR_PLUGINS_SOXR_OPENMPRUNTIME_H
#define QUELMAR_PLUGINS_SOXR_OPENMPRUNTIME_H

namespace quelmar::soxr {

// Keeps the OpenMP runtime loaded for the rest of the process when libsoxr uses
// one: it cannot be unloaded cleanly (it keeps memory and may keep threads), so
// the manager may then unload this module while the runtime stays.
void KeepOpenMpRuntimeLoaded();

}  // namespace quelmar::soxr

#endif
