// CSourceOrder: the user's decoder order. It keeps the saved order keys, makes
// the key of a component, and gives out the decoders in the order the keys say.
#ifndef QUELMAR_AUDIO_SOURCEORDER_H
#define QUELMAR_AUDIO_SOURCEORDER_H

#include <string>
#include <vector>

#include "core/platform/Platform.h"
#include "quelmar/Manager.h"

namespace quelmar::core {
class CComponentManager;
}

namespace quelmar::audio {

class CSourceOrder {
public:
    explicit CSourceOrder(core::CComponentManager& manager) : manager_(manager) {}
    CSourceOrder(const CSourceOrder&) = delete;
    CSourceOrder& operator=(const CSourceOrder&) = delete;

    // The identity key of a component that has IComponentIdentity, else its
    // module file name and collection index ("name*index").
    std::string MakeOrderKey(IComponent* component);
    // ISourceOrder::SetOrder and GetComponents.
    bool SetOrder(IComponent** components, int32_t count);
    bool GetComponents(int32_t type, IComponentCollection** out);

    // A copy of the saved keys, taken under the order's lock.
    std::vector<std::string> SavedOrder();
    void AppendSavedOrder(const std::vector<std::string>& keys);

private:
    core::CComponentManager& manager_;
    std::vector<std::string> savedOrder_;
    // Guards savedOrder_ against GetComponents and SetOrder on different threads.
    platform::RecursiveLock orderLock_;
};

}  // namespace quelmar::audio

#endif
