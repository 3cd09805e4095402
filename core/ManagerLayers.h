// SPDX-License-Identifier: MIT
// The layers above core as a manager is made with them, and what they see of it.
// audio/ implements IAudioPath and ui/ the settings dialog; the library's entry
// point (lib/GetQuelmar.cpp) gives each manager both when it makes it. Neither
// layer sees the manager's class: each gets a ManagerView, the few interfaces it
// needs.
#ifndef QUELMAR_CORE_MANAGERLAYERS_H
#define QUELMAR_CORE_MANAGERLAYERS_H

#include "quelmar/Extensions.h"
#include "quelmar/Manager.h"

namespace quelmar::core {

class CArtistTitleSettings;

// What the layers above core are given of a manager. Every pointer is the
// manager's own and lives as long as the manager; none carries a reference.
struct ManagerView {
    // The main interface: the default converter, and the object that an adapter
    // keeps a reference on while it lives.
    IComponentManager* manager = nullptr;
    // The flat component list, in discovery order.
    IComponentCollection* components = nullptr;
    // The user's decoder order (GetComponents), which core keeps.
    ISourceOrder* order = nullptr;
    // Read by the source adapters, written by the settings dialog.
    CArtistTitleSettings* artistTitle = nullptr;
};

// What only the audio layer does for the manager: opening sources and wrapping
// sinks, with the contracts of IComponentManager::OpenSource and WrapSink.
class IAudioPath {
public:
    virtual ~IAudioPath() = default;

    // `observer` (null for IComponentManager::OpenSource) hears how the call went.
    virtual bool OpenSource(const char* path, const AudioFormat* format, void** out, int32_t pass,
                            uint32_t required, uint32_t excluded, IErrorObject** error,
                            IOpenObserver* observer) = 0;
    virtual bool WrapSink(ISinkFactory* factory, void** out, const AudioFormat* format, int32_t mode) = 0;
};

// The layers above core that a manager is made with; both are called with the
// view of the manager they serve.
struct ManagerLayers {
    // A new audio path, or null when it cannot be allocated.
    IAudioPath* (*makeAudioPath)(const ManagerView& view);
    // What IConfigurable::Configure shows: the settings dialog.
    bool (*configure)(const ManagerView& view);
};

}  // namespace quelmar::core

#endif
