// SPDX-License-Identifier: MIT
// CErrorObject: the error object that the manager makes, from a code or a text.
#ifndef QUELMAR_CORE_ERROROBJECT_H
#define QUELMAR_CORE_ERROROBJECT_H

#include <string>

#include "quelmar/Error.h"
#include "quelmar/Object.h"

namespace quelmar::core {

// The manager's error objects carry a code or a text and nothing else: their
// system error number is 0, and their extended code is 0 too, so they refuse
// IErrorObjectEx, which is offered only with a non-zero extended code.
class CErrorObject final : public Implements<IErrorObject> {
public:
    // New objects with one reference (the creator's), or null when out of memory.
    static IErrorObject* FromCode(uint32_t code);
    static IErrorObject* FromText(const char* text);

    const char* QUELMAR_CALL GetText() override { return text_.c_str(); }
    uint32_t QUELMAR_CALL GetCode() override { return code_; }
    uint32_t QUELMAR_CALL GetSystemError() override { return 0; }

private:
    CErrorObject(uint32_t code, const char* text) : code_(code), text_(text ? text : "") {}

    uint32_t code_ = 0;
    std::string text_;
};

// Stores a new error object with `code` in *error when error is not null (null
// when none can be allocated). The caller owns what is stored.
void StoreError(IErrorObject** error, uint32_t code);

// The name of an error code ("Failure", "EOF", ...), or null when it has none.
const char* ErrorCodeName(uint32_t code);

}  // namespace quelmar::core

#endif
