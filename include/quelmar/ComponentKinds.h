// SPDX-License-Identifier: MIT
// The kinds of component that the manager lists, in the order in which they are
// shown: the one table that the loader, the settings dialog, its pictures and
// hosts read.
#ifndef QUELMAR_COMPONENTKINDS_H
#define QUELMAR_COMPONENTKINDS_H

#include <cstdint>

#include "Types.h"

namespace quelmar {

struct ComponentKind {
    int32_t type;         // what IComponent::GetType returns
    const char* name;     // in the singular, lower case
    const char* tabText;  // the settings dialog's tab
    int32_t picture;      // the picture in the kind pictures (bitmap 6001)
    bool ordered;         // the user puts them in priority order (ISourceOrder)
};

// Collections (kTypeCollection) are no kind: their items are listed instead.
inline constexpr ComponentKind kComponentKinds[] = {
    {kTypeDecoder, "decoder", "Decoders", 0, true},
    {kTypeEncoder, "encoder", "Encoders", 1, false},
    {kTypeConverter, "converter", "Convertors", 2, false},
    {kTypeDownloader, "downloader", "Downloaders", 3, false},
};
inline constexpr int32_t kComponentKindCount = sizeof kComponentKinds / sizeof kComponentKinds[0];

// The index in kComponentKinds of a component type, or -1.
constexpr int32_t ComponentKindIndex(int32_t type) {
    for (int32_t i = 0; i < kComponentKindCount; ++i)
        if (kComponentKinds[i].type == type) return i;
    return -1;
}

}  // namespace quelmar

#endif
