// Calls into plug-in code that survive the plug-in's faults. Part of the platform seam
// (Platform.h): posix/FaultGuard.cpp and win32/FaultGuard.cpp implement it.
#ifndef QUELMAR_CORE_PLATFORM_FAULT_GUARD_H
#define QUELMAR_CORE_PLATFORM_FAULT_GUARD_H

#include <string>
#include <type_traits>

namespace quelmar::platform {

// Runs fn(context) so that a C++ exception or a processor fault raised inside it
// (POSIX: SIGSEGV, SIGBUS, SIGILL, SIGFPE, and SIGABRT raised by the calling
// thread itself, on the calling thread; Win32: structured
// exceptions) makes the call count as false. The host's own handlers are restored
// afterwards. When `fault` is not null it receives what was caught ("signal 11
// (Segmentation fault)", "exception 0xC0000005", "C++ exception: <what>"), or is
// emptied when the call returned normally.
bool GuardedCall(bool (*fn)(void* context), void* context, std::string* fault = nullptr);

template <class F>
bool Guarded(F&& f, std::string* fault = nullptr) {
    using Fn = std::remove_reference_t<F>;
    return GuardedCall([](void* c) -> bool { return (*static_cast<Fn*>(c))(); },
                       const_cast<void*>(static_cast<const void*>(&f)), fault);
}

}  // namespace quelmar::platform

#endif
