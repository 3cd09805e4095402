// The Win32 fault guard stands where a __try block would: exception handlers
// inside the guarded code see a fault first, and only what they leave reaches
// the guard.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/platform/Platform.h"

namespace quelmar::test {
namespace {

TEST(GuardWin32, FaultHandledInsideTheCallIsNotTheGuardsBusiness) {
    bool probed = false;
    // IsBadReadPtr handles the access violation of its own probe.
    EXPECT_TRUE(platform::Guarded([&] {
        probed = IsBadReadPtr(reinterpret_cast<const void*>(16), 4) != 0;
        return true;
    }));
    EXPECT_TRUE(probed);
}

volatile LONG g_seen = 0;

LONG CALLBACK HostHandler(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return EXCEPTION_CONTINUE_SEARCH;
    InterlockedIncrement(&g_seen);
    // Step over the faulting "mov eax, [0]" (a1 00 00 00 00).
    info->ContextRecord->Eip += 5;
    return EXCEPTION_CONTINUE_EXECUTION;
}

void __attribute__((noinline)) ReadAddressZero() { asm volatile(".byte 0xa1, 0, 0, 0, 0" ::: "eax", "memory"); }

TEST(GuardWin32, FaultOnAThreadOutsideAnyGuardIsLeftToTheHost) {
    // The host's own handler sees the fault of another thread while this thread
    // is inside a guarded call, and lets that thread go on.
    PVOID host = AddVectoredExceptionHandler(0, HostHandler);
    const bool result = platform::Guarded([] {
        platform::Thread other([](void*) { ReadAddressZero(); }, nullptr);
        other.Join();
        return true;
    });
    RemoveVectoredExceptionHandler(host);
    EXPECT_TRUE(result);
    EXPECT_EQ(g_seen, 1);
}

}  // namespace
}  // namespace quelmar::test
