// The service table: objects that components and host register by GUID. The
// table takes no lock; its callers serialise changes.
#include "core/ServiceTable.h"

#include <new>

#include "core/ComponentManager.h"

namespace quelmar::core {

bool QUELMAR_CALL CComponentManager::RegisterService(const GUID* id, IUnknown* object) {
    if (!id) return false;
    if (Main()->QueryService(id, nullptr)) return false;
    auto* entry = new (std::nothrow) CServiceEntry(*id, object);
    if (!entry) return false;
    try {
        services_.push_back(entry);
    } catch (...) {
        delete entry;
        return false;
    }
    return true;
}

bool QUELMAR_CALL CComponentManager::UnregisterService(const GUID* id) {
    if (!id) return false;
    for (auto it = services_.begin(); it != services_.end(); ++it) {
        if (IsEqualGuid((*it)->Id(), *id)) {
            CServiceEntry* entry = *it;
            services_.erase(it);
            delete entry;
            return true;
        }
    }
    return false;
}

bool QUELMAR_CALL CComponentManager::QueryService(const GUID* id, IUnknown** out) {
    if (!id) return false;
    for (CServiceEntry* entry : services_) {
        if (!IsEqualGuid(entry->Id(), *id)) continue;
        if (out) {
            IUnknown* object = entry->Object();
            if (object) object->AddRef();
            *out = object;
        }
        return true;
    }
    return false;
}

}  // namespace quelmar::core
