// SPDX-License-Identifier: MIT
// The list of components that the decoder order hands out.
#include "core/ComponentList.h"

#include <new>

#include "core/PluginCall.h"

namespace quelmar::core {

CComponentList* CComponentList::Create() { return new (std::nothrow) CComponentList(); }

CComponentList::~CComponentList() {
    for (IComponent* item : items_) PluginRelease(item, item);
}

int32_t QUELMAR_CALL CComponentList::GetCount() { return static_cast<int32_t>(items_.size()); }

bool QUELMAR_CALL CComponentList::GetItem(int32_t index, IComponent** out) {
    if (!out || index < 0 || index >= GetCount()) return false;
    IComponent* item = items_[static_cast<size_t>(index)];
    if (item && !PluginCall(item, "AddRef", [item] { item->AddRef(); })) return false;
    *out = item;
    return true;
}

void CComponentList::Add(IComponent* component) {
    if (!component || !PluginCall(component, "AddRef", [component] { component->AddRef(); })) return;
    items_.push_back(component);
}

}  // namespace quelmar::core
