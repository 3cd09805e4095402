// SPDX-License-Identifier: MIT
// The Windows plug-in links a static libsoxr built without OpenMP: nothing to keep.
#include "OpenMpRuntime.h"

namespace quelmar::soxr {

void KeepOpenMpRuntimeLoaded() {}

}  // namespace quelmar::soxr
