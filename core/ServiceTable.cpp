// SPDX-License-Identifier: MIT
// The service table: objects that components and host register by GUID.
#include "core/ServiceTable.h"

namespace quelmar::core {

bool CServiceTable::Register(const GUID* id, IUnknown* object) {
    if (!id) return false;
    if (Query(id, nullptr)) return false;
    try {
        entries_.push_back(Entry{*id, Ptr<IUnknown>::Retain(object)});
    } catch (...) {
        return false;  // the entry's reference went with it
    }
    return true;
}

bool CServiceTable::Unregister(const GUID* id) {
    if (!id) return false;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (IsEqualGuid(it->id, *id)) {
            // Out of the table before the object is released, which may call back.
            Ptr<IUnknown> object = std::move(it->object);
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

bool CServiceTable::Query(const GUID* id, IUnknown** out) const {
    if (!id) return false;
    for (const Entry& entry : entries_) {
        if (!IsEqualGuid(entry.id, *id)) continue;
        if (out) *out = Ptr<IUnknown>(entry.object).Detach();
        return true;
    }
    return false;
}

void CServiceTable::Clear() {
    for (Entry& entry : entries_) entry.object.Reset();
    entries_.clear();
}

}  // namespace quelmar::core
