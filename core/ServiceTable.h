// SPDX-License-Identifier: MIT
// CServiceTable: objects that components and host register by GUID, each held
// with one reference. The table takes no lock; its callers serialise changes.
#ifndef QUELMAR_CORE_SERVICETABLE_H
#define QUELMAR_CORE_SERVICETABLE_H

#include <vector>

#include "quelmar/Ptr.h"
#include "quelmar/Unknown.h"

namespace quelmar::core {

class CServiceTable {
public:
    CServiceTable() = default;
    CServiceTable(const CServiceTable&) = delete;
    CServiceTable& operator=(const CServiceTable&) = delete;

    // IComponentManager::RegisterService, UnregisterService and QueryService.
    bool Register(const GUID* id, IUnknown* object);
    bool Unregister(const GUID* id);
    bool Query(const GUID* id, IUnknown** out) const;
    // Releases every object, the last registered last.
    void Clear();

private:
    struct Entry {
        GUID id;
        Ptr<IUnknown> object;
    };
    std::vector<Entry> entries_;  // registration order
};

}  // namespace quelmar::core

#endif
