// SPDX-License-Identifier: MIT
// Error objects: how failures travel between host, manager and plug-ins.
#ifndef QUELMAR_ERROR_H
#define QUELMAR_ERROR_H

#include "Unknown.h"

namespace quelmar {

// An error carries a code (Types.h, namespace err), an operating-system error
// number (when the code is 0), or a ready text. Whoever receives one through an
// out-parameter owns its reference.
struct IErrorObject : IUnknown {
    static constexpr GUID iid = {0xC6D81A4A, 0xA3CB, 0x4D32, {0x9B, 0xB9, 0xB3, 0x70, 0xBC, 0x4E, 0xDE, 0x6C}};
    // Owned by the error object, valid while it lives; may be empty.
    virtual const char* QUELMAR_CALL GetText() = 0;
    // 0 when the error is described by its text or by a system error number.
    virtual uint32_t QUELMAR_CALL GetCode() = 0;
    virtual uint32_t QUELMAR_CALL GetSystemError() = 0;
};

// A separate interface of the same object, offered only when the extended code is
// not 0.
struct IErrorObjectEx : IUnknown {
    static constexpr GUID iid = {0x3CCD01A1, 0x474C, 0x4517, {0xA9, 0xC4, 0xD1, 0xE3, 0x0D, 0x62, 0x92, 0x2B}};
    virtual uint32_t QUELMAR_CALL GetExtendedCode() = 0;
};

}  // namespace quelmar

#endif
