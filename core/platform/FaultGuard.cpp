// SPDX-License-Identifier: MIT
// What the fault guards of both systems share: the catch of C++ exceptions.
#include "core/platform/FaultGuard.h"

#include <exception>

namespace quelmar::platform {

namespace {

// Without memory for the text the call still counts as false, with no text.
void Describe(std::string* fault, const char* prefix, const char* what) noexcept {
    if (!fault) return;
    try {
        *fault = prefix;
        if (what) *fault += what;
    } catch (...) {
        fault->clear();
    }
}

}  // namespace

bool CallCatchingExceptions(bool (*fn)(void* context), void* context, std::string* fault) noexcept {
    try {
        return fn(context);
    } catch (const std::exception& e) {
        Describe(fault, "C++ exception: ", e.what());
    } catch (...) {
        Describe(fault, "C++ exception of a type unknown to the library", nullptr);
    }
    return false;
}

bool GuardedCall(bool (*fn)(void* context), void* context, std::string* fault) {
    const FaultGuard guard;
    return guard.Call(fn, context, fault);
}

}  // namespace quelmar::platform
