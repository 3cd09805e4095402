// SPDX-License-Identifier: MIT
// Calls into plug-in code that survive the plug-in's faults. Part of the platform seam
// (Platform.h): posix/FaultGuard.cpp and win32/FaultGuard.cpp implement the
// mechanisms, FaultGuard.cpp the part both share.
#ifndef QUELMAR_CORE_PLATFORM_FAULT_GUARD_H
#define QUELMAR_CORE_PLATFORM_FAULT_GUARD_H

#include <string>
#include <type_traits>

namespace quelmar::platform {

// A guard kept open: while one lives, the process's fault handlers are the
// guard's (the first guard opened installs them, the last one closed puts the
// host's back), so that each Call costs only a jump point and a thread-local
// pointer, no system call. Open one for a stretch of calls (an adapter opens one
// for its life and calls its reader through it); GuardedCall opens one for a
// single call.
//
// Call runs fn(context) so that a C++ exception or a processor fault raised inside
// it (POSIX: SIGSEGV, SIGBUS, SIGILL, SIGFPE, and SIGABRT raised by the calling
// thread itself, on the calling thread; Win32: structured exceptions and abort())
// makes the call count as false. A fault on the calling thread outside any Call,
// or on another thread, goes to the host's handler, or takes its default action.
// When `fault` is not null it receives what was caught ("signal 11 (Segmentation
// fault)", "exception 0xC0000005", "C++ exception: <what>"), or is emptied when
// the call returned normally.
//
// Threads: a guard may be called from any thread, by several at once, and closed
// on any thread once no call through it runs. Calls nest: a fault is caught by
// the innermost call of its thread.
class FaultGuard {
public:
    FaultGuard();
    ~FaultGuard();
    FaultGuard(const FaultGuard&) = delete;
    FaultGuard& operator=(const FaultGuard&) = delete;

    bool Call(bool (*fn)(void* context), void* context, std::string* fault = nullptr) const;

    template <class F>
    bool Run(F&& f, std::string* fault = nullptr) const {
        using Fn = std::remove_reference_t<F>;
        return Call([](void* c) -> bool { return (*static_cast<Fn*>(c))(); },
                    const_cast<void*>(static_cast<const void*>(&f)), fault);
    }
};

// One call under a guard of its own.
bool GuardedCall(bool (*fn)(void* context), void* context, std::string* fault = nullptr);

template <class F>
bool Guarded(F&& f, std::string* fault = nullptr) {
    using Fn = std::remove_reference_t<F>;
    return GuardedCall([](void* c) -> bool { return (*static_cast<Fn*>(c))(); },
                       const_cast<void*>(static_cast<const void*>(&f)), fault);
}

// The part of a guarded call that both systems share: fn(context), with a C++
// exception caught and described in *fault. The mechanisms call it after their
// jump point is set; it keeps no object with a destructor on its frame, so that
// a jump back over it (a fault inside fn) leaves nothing undone.
bool CallCatchingExceptions(bool (*fn)(void* context), void* context, std::string* fault) noexcept;

}  // namespace quelmar::platform

#endif
