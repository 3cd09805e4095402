// SPDX-License-Identifier: MIT
// On Windows the TagLib code is linked into the plug-ins, with a static TagLib.
#include "TagLibrary.h"

namespace quelmar::plugins {

const QuelmarTagLibrary* TagLibrary(std::string*) { return &TagLibTable(); }

}  // namespace quelmar::plugins
