// SPDX-License-Identifier: MIT
// CDecoderOrder: the user's decoder order (ISourceOrder). It keeps the saved
// order keys, makes the key of a component, and gives out the decoders of the
// component registry in the order the keys say. The settings read the saved keys
// at the first Initialize and write them at the last Finish.
#ifndef QUELMAR_CORE_DECODERORDER_H
#define QUELMAR_CORE_DECODERORDER_H

#include <string>
#include <vector>

#include "core/platform/Platform.h"
#include "quelmar/Manager.h"

namespace quelmar::core {

class CComponentRegistry;
class LoadReport;

class CDecoderOrder {
public:
    explicit CDecoderOrder(const CComponentRegistry& registry) : registry_(registry) {}
    CDecoderOrder(const CDecoderOrder&) = delete;
    CDecoderOrder& operator=(const CDecoderOrder&) = delete;

    // The identity key of a component that has IComponentIdentity, else its
    // module file name and collection index ("name*index").
    std::string MakeOrderKey(IComponent* component) const;
    // ISourceOrder::SetOrder and GetComponents.
    bool SetOrder(IComponent** components, int32_t count);
    bool GetComponents(int32_t type, IComponentCollection** out);

    // A copy of the saved keys, taken under the order's lock.
    std::vector<std::string> SavedOrder() const;
    void AppendSavedOrder(const std::vector<std::string>& keys);

    // Decoders with the same identifier have one order key: the saved order
    // cannot tell them apart, and the report says so for each of them.
    void NoteSharedKeys(LoadReport& report) const;

private:
    const CComponentRegistry& registry_;
    std::vector<std::string> savedOrder_;
    // Guards savedOrder_ against GetComponents and SetOrder on different threads.
    mutable platform::RecursiveLock orderLock_;
};

}  // namespace quelmar::core

#endif
