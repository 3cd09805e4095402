// One entry of the manager's service table: a GUID and the object registered
// under it, on which the entry holds one reference.
#ifndef QUELMAR_CORE_SERVICETABLE_H
#define QUELMAR_CORE_SERVICETABLE_H

#include "quelmar/Ptr.h"
#include "quelmar/Unknown.h"

namespace quelmar::core {

class CServiceEntry {
public:
    CServiceEntry(const GUID& id, IUnknown* object) : id_(id), object_(Ptr<IUnknown>::Retain(object)) {}
    virtual ~CServiceEntry() = default;  // releases the object

    const GUID& Id() const { return id_; }
    IUnknown* Object() const { return object_.Get(); }

private:
    GUID id_;
    Ptr<IUnknown> object_;
};

}  // namespace quelmar::core

#endif
