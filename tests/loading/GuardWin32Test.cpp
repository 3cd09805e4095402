// SPDX-License-Identifier: MIT
// The Win32 fault guard stands where a __try block would: exception handlers
// inside the guarded code see a fault first, and only what they leave reaches
// the guard.
#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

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

// The faulting "mov eax, [0]": a1 and a 4-byte address on x86, a1 and an
// 8-byte one (movabs) on x64.
#if defined(__x86_64__)
void __attribute__((noinline)) ReadAddressZero() { asm volatile(".byte 0xa1, 0, 0, 0, 0, 0, 0, 0, 0" ::: "eax", "memory"); }
void StepOverReadAddressZero(CONTEXT* context) { context->Rip += 9; }
#else
void __attribute__((noinline)) ReadAddressZero() { asm volatile(".byte 0xa1, 0, 0, 0, 0" ::: "eax", "memory"); }
void StepOverReadAddressZero(CONTEXT* context) { context->Eip += 5; }
#endif

LONG CALLBACK HostHandler(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return EXCEPTION_CONTINUE_SEARCH;
    InterlockedIncrement(&g_seen);
    StepOverReadAddressZero(info->ContextRecord);
    return EXCEPTION_CONTINUE_EXECUTION;
}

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

// Each level takes a page and more, and works after the call, so that the
// compiler can neither drop the frames nor turn the recursion into a loop.
__attribute__((noinline)) int Recurse(volatile char* outer, int depth) {
    volatile char page[4096 + 64];
    page[0] = outer ? outer[0] + 1 : 0;
    page[64] = 0;
    if (depth == 0) return page[0];
    return Recurse(page, depth - 1) + page[64];
}

volatile int g_depth = 1 << 30;

bool OverflowTheStack() { return Recurse(nullptr, g_depth) == 1; }

// A stack overflow is caught like any fault, again on the same thread (the
// guard page comes back after each), on another thread, and inside a nested call.
TEST(GuardWin32, StackOverflowIsCaughtEachTime) {
    std::string fault;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_FALSE(platform::Guarded([] { return OverflowTheStack(); }, &fault));
        EXPECT_EQ(fault, "exception 0xC00000FD");
        EXPECT_TRUE(platform::Guarded([] { return Recurse(nullptr, 16) == 16; }));
    }
    bool inner = true;
    EXPECT_TRUE(platform::Guarded([&] {
        inner = platform::Guarded([] { return OverflowTheStack(); });
        return true;
    }));
    EXPECT_FALSE(inner);
    struct Run {
        bool first = true, second = true, plain = false;
    } run;
    platform::Thread other([](void* p) {
        auto* r = static_cast<Run*>(p);
        r->first = platform::Guarded([] { return OverflowTheStack(); });
        r->second = platform::Guarded([] { return OverflowTheStack(); });
        r->plain = platform::Guarded([] { return true; });
    }, &run);
    other.Join();
    EXPECT_FALSE(run.first);
    EXPECT_FALSE(run.second);
    EXPECT_TRUE(run.plain);
}

volatile LONG g_filtered = 0;

LONG WINAPI HostFilter(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return EXCEPTION_CONTINUE_SEARCH;
    InterlockedIncrement(&g_filtered);
    StepOverReadAddressZero(info->ContextRecord);
    return EXCEPTION_CONTINUE_EXECUTION;
}

volatile LONG g_aborts = 0;
void __cdecl HostAbort(int) { InterlockedIncrement(&g_aborts); }

// Once calls have ended in faults, an abort and a stack overflow, nothing of
// them is left on the thread: with a guard kept open (as while plug-ins are
// loaded) a fault outside any call goes all the way to the host's last filter
// and an abort signal to the host's own handler, not back to a call that ended.
TEST(GuardWin32, NothingOfAnEndedCallCatchesWhatComesAfterIt) {
    const auto hostAbort = signal(SIGABRT, HostAbort);
    const LPTOP_LEVEL_EXCEPTION_FILTER hostFilter = SetUnhandledExceptionFilter(HostFilter);
    {
        const platform::FaultGuard guard;
        EXPECT_FALSE(guard.Run([] {
            ReadAddressZero();
            return true;
        }));
        EXPECT_FALSE(guard.Run([] {
            std::abort();
            return true;
        }));
        EXPECT_FALSE(guard.Run([] { return OverflowTheStack(); }));
        g_filtered = 0;
        ReadAddressZero();
        EXPECT_EQ(g_filtered, 1);
        g_aborts = 0;
        raise(SIGABRT);
        EXPECT_EQ(g_aborts, 1);
        EXPECT_TRUE(guard.Run([] { return true; }));
    }
    SetUnhandledExceptionFilter(hostFilter);
    signal(SIGABRT, hostAbort);
}

// Uses every register that a call must preserve (x64: rbx, rbp, rsi, rdi,
// r12-r15, xmm6-xmm15; x86: ebx, esi, edi, ebp), then faults.
__attribute__((noinline)) bool ClobberPreservedRegistersAndFault() {
#if defined(__x86_64__)
    asm volatile(
        "movq $-1, %%rbx\n movq $-1, %%rsi\n movq $-1, %%rdi\n movq $-1, %%r12\n"
        "movq $-1, %%r13\n movq $-1, %%r14\n movq $-1, %%r15\n pcmpeqd %%xmm6, %%xmm6\n"
        "pcmpeqd %%xmm7, %%xmm7\n pcmpeqd %%xmm8, %%xmm8\n pcmpeqd %%xmm9, %%xmm9\n"
        "pcmpeqd %%xmm10, %%xmm10\n pcmpeqd %%xmm11, %%xmm11\n pcmpeqd %%xmm12, %%xmm12\n"
        "pcmpeqd %%xmm13, %%xmm13\n pcmpeqd %%xmm14, %%xmm14\n pcmpeqd %%xmm15, %%xmm15\n"
        ::: "rbx", "rsi", "rdi", "r12", "r13", "r14", "r15", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
        "xmm12", "xmm13", "xmm14", "xmm15");
#else
    asm volatile("movl $-1, %%ebx\n movl $-1, %%esi\n movl $-1, %%edi\n" ::: "ebx", "esi", "edi");
#endif
    ReadAddressZero();
    return true;
}

// The values that live in preserved registers across the guarded call are
// intact after a fault inside it: the way back restores them.
TEST(GuardWin32, PreservedRegistersSurviveAFault) {
    volatile unsigned seed = 7;
    const unsigned a = seed * 3, b = seed * 5, c = seed * 11, d = seed * 13, e = seed * 17, f = seed * 19,
                   g = seed * 23;
    const double x = seed * 1.5, y = seed * 2.5, z = seed * 3.5, w = seed * 4.5, v = seed * 5.5, u = seed * 6.5;
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(platform::Guarded([] { return ClobberPreservedRegistersAndFault(); }));
        EXPECT_EQ(a + b + c + d + e + f + g, seed * 91);
        EXPECT_EQ(a * b - c * d + e * f - g, seed * seed * (15 - 143 + 323) - seed * 23);
        EXPECT_EQ(x + y + z + w + v + u, seed * 24.0);
        EXPECT_EQ(x * y - z * w + v * u, seed * seed * (3.75 - 15.75 + 35.75));
    }
}

}  // namespace
}  // namespace quelmar::test
