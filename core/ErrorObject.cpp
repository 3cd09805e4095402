// SPDX-License-Identifier: MIT
#include "core/ErrorObject.h"

#include <new>

namespace quelmar::core {

IErrorObject* CErrorObject::FromCode(uint32_t code) {
    try {
        return new CErrorObject(code, nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

IErrorObject* CErrorObject::FromText(const char* text) {
    try {
        return new CErrorObject(0, text);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void StoreError(IErrorObject** error, uint32_t code) {
    if (error) *error = CErrorObject::FromCode(code);
}

const char* ErrorCodeName(uint32_t code) {
    static const char* const kLow[] = {"Failure",     "InvalidParameter", "InsufficientBuffer",
                                       "BadPathName", "FileInvalid",      "CallNotImplemented",
                                       "EOF",         "OpenFailed",       "SeekFailed",
                                       "BadFormat"};
    static const char* const kHigh[] = {"ServiceNotActive", "ReadFault", "WriteFault", "WrongCall",
                                        "FileNotFound"};
    if (code >= err::Failure && code <= err::BadFormat) return kLow[code - err::Failure];
    if (code >= err::ServiceNotActive && code <= err::FileNotFound) return kHigh[code - err::ServiceNotActive];
    return nullptr;
}

}  // namespace quelmar::core
