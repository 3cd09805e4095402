// SPDX-License-Identifier: MIT
// CComponentList: the list of components that GetComponents hands out. It holds
// one reference on each item, and its items do not change once handed out.
#ifndef QUELMAR_CORE_COMPONENTLIST_H
#define QUELMAR_CORE_COMPONENTLIST_H

#include <vector>

#include "quelmar/Component.h"
#include "quelmar/Object.h"

namespace quelmar::core {

class CComponentList final : public Implements<IComponentCollection> {
public:
    // A new empty list with one reference (the creator's), or null when out of memory.
    static CComponentList* Create();

    int32_t QUELMAR_CALL GetCount() override;
    // False for an index outside the list or a null out; otherwise *out receives
    // the item with a reference for the caller.
    bool QUELMAR_CALL GetItem(int32_t index, IComponent** out) override;

    // Appends component with a reference of the list's own; null is ignored. Used
    // only while the list is being filled, before it is handed out.
    void Add(IComponent* component);
    void Reserve(size_t count) { items_.reserve(count); }

private:
    CComponentList() = default;
    ~CComponentList() override;

    std::vector<IComponent*> items_;
};

}  // namespace quelmar::core

#endif
