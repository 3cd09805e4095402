// SPDX-License-Identifier: MIT
// The entry of libquelmar-tags, the module of the TagLib code that the plug-ins
// open the first time they read or write tags (TagLibrary_posix.cpp).
#include "TagLibrary.h"
#include "quelmar/Abi.h"

QUELMAR_EXTERN_C QUELMAR_EXPORT const QuelmarTagLibrary* QuelmarTagLibraryTable() {
    return &quelmar::plugins::TagLibTable();
}
