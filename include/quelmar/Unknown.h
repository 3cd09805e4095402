// SPDX-License-Identifier: MIT
// The base of every counted interface: query-interface, add-reference, release.
#ifndef QUELMAR_UNKNOWN_H
#define QUELMAR_UNKNOWN_H

#include "Abi.h"
#include "Types.h"

namespace quelmar {

// An interface is a struct of pure virtual operations in slot order: no data, no
// virtual destructor, no overloads. Each counted interface carries its GUID as
// `iid`, so code asks for an interface by type (see Ptr.h) and never passes a GUID
// and a type that disagree.
struct IUnknown {
    static constexpr GUID iid = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    // 0 with one reference added and the entry in *out; 0x80070057 when out is
    // null; 0x80004002 with null in *out when the GUID is not served.
    virtual int32_t QUELMAR_CALL QueryInterface(const GUID* iid, void** out) = 0;
    // Both return the count that results from the change; the release that brings
    // it to 0 destroys the object and returns 0.
    virtual uint32_t QUELMAR_CALL AddRef() = 0;
    virtual uint32_t QUELMAR_CALL Release() = 0;
};

}  // namespace quelmar

#endif
