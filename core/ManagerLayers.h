// IAudioPath: the audio layer as the manager reaches it. The manager's
// operations that belong to the audio path (opening sources, wrapping sinks, the
// decoder order) are handed to this interface; audio/ implements it, and the
// library's entry point (lib/GetQuelmar.cpp) gives each manager one when it makes
// it. Nothing in core/ knows the class behind it.
#ifndef QUELMAR_CORE_AUDIOPATH_H
#define QUELMAR_CORE_AUDIOPATH_H

#include <string>
#include <vector>

#include "quelmar/Extensions.h"
#include "quelmar/Manager.h"

namespace quelmar::core {

class CComponentManager;

class IAudioPath {
public:
    virtual ~IAudioPath() = default;

    // ---- What IComponentManager and ISourceOrder ask for, with their contracts.
    // `observer` (null for IComponentManager::OpenSource) hears how the call went.
    virtual bool OpenSource(const char* path, const AudioFormat* format, void** out, int32_t pass,
                            uint32_t required, uint32_t excluded, IErrorObject** error,
                            IOpenObserver* observer) = 0;
    virtual bool WrapSink(ISinkFactory* factory, void** out, const AudioFormat* format, int32_t mode) = 0;
    virtual bool SetOrder(IComponent** components, int32_t count) = 0;
    virtual bool GetComponents(int32_t type, IComponentCollection** out) = 0;

    // ---- The saved decoder order, which the manager's settings keep.
    // The key under which the order remembers a component.
    virtual std::string MakeOrderKey(IComponent* component) = 0;
    // A copy of the saved keys, taken under the order's lock.
    virtual std::vector<std::string> SavedOrder() = 0;
    virtual void AppendSavedOrder(const std::vector<std::string>& keys) = 0;
};

// The layers above core that a manager is made with; both are called with the
// manager they serve.
struct ManagerLayers {
    // A new audio path, or null when it cannot be allocated.
    IAudioPath* (*makeAudioPath)(CComponentManager& manager);
    // What IConfigurable::Configure shows: the settings dialog.
    bool (*configure)(CComponentManager& manager);
};

}  // namespace quelmar::core

#endif
