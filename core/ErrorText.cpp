// SPDX-License-Identifier: MIT
// GetErrorText: any error object, the manager's or a plug-in's, turned into one
// that carries a displayable text.
#include "core/ErrorText.h"

#include <cstdio>
#include <string>

#include "core/ErrorObject.h"
#include "core/platform/Platform.h"

namespace quelmar::core {

bool ErrorTextOf(IErrorObject* error, IErrorObject** out) {
    if (!error || !out) return false;
    const char* text = error->GetText();
    if (text && *text) {
        error->AddRef();
        *out = error;
        return true;
    }
    uint32_t code = error->GetCode();
    if (code == 0) {
        uint32_t number = error->GetSystemError();
        std::string message;
        if (!platform::SystemErrorText(number, &message)) message = "Unknown system error";
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, " (error # %x)", static_cast<unsigned>(number));
        *out = CErrorObject::FromText((message + suffix).c_str());
        return true;
    }
    const char* name = ErrorCodeName(code);
    if (!name) return false;
    *out = CErrorObject::FromText(name);
    return true;
}

}  // namespace quelmar::core
