// SPDX-License-Identifier: MIT
// The fault guard around calls into plug-in code: exceptions and processor faults
// make the call count as false, and the guard can be used again, nested and from
// other threads.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "core/platform/Platform.h"

namespace quelmar::test {
namespace {

// The faults are meant: the sanitizers' own checks must let them happen.
__attribute__((noinline, no_sanitize("undefined"))) bool ReadNull() {
    volatile int* volatile nowhere = nullptr;
    return *nowhere == 1;
}

__attribute__((noinline, no_sanitize("undefined"))) bool DivideByZero() {
    volatile int zero = 0;
    volatile int quotient = 1 / zero;
    return quotient == 1;
}

__attribute__((noinline)) bool IllegalInstruction() { __builtin_trap(); }

TEST(Guard, ResultPassesThrough) {
    EXPECT_TRUE(platform::Guarded([] { return true; }));
    EXPECT_FALSE(platform::Guarded([] { return false; }));
    int calls = 0;
    EXPECT_TRUE(platform::Guarded([&] { return ++calls == 1; }));
    EXPECT_EQ(calls, 1);
}

TEST(Guard, ExceptionsAndProcessorFaultsCountAsFalse) {
    const struct {
        const char* name;
        bool (*call)();
    } cases[] = {
        {"null read", ReadNull},
        {"divide by zero", DivideByZero},
        {"illegal instruction", IllegalInstruction},
        {"std exception", [] () -> bool { throw std::runtime_error("no"); }},
        {"int thrown", [] () -> bool { throw 42; }},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_FALSE(platform::Guarded([&] { return c.call(); }));
        }
    }
    EXPECT_TRUE(platform::Guarded([] { return true; }));
}

TEST(Guard, InnerFaultIsCaughtByTheInnerGuard) {
    bool innerResult = true;
    const bool outer = platform::Guarded([&] {
        innerResult = platform::Guarded([] { return ReadNull(); });
        return true;  // the outer call goes on
    });
    EXPECT_TRUE(outer);
    EXPECT_FALSE(innerResult);
}

void HostAbortHandler(int) {}

// abort() on the calling thread inside a guarded call counts as a fault, as
// std::terminate and failed assertions do, in nested calls too; the host's own
// SIGABRT handler is back once the calls are over.
TEST(Guard, AbortOnTheCallingThreadIsAFault) {
    const auto previous = std::signal(SIGABRT, HostAbortHandler);
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(platform::Guarded([]() -> bool { std::abort(); }));
        EXPECT_FALSE(platform::Guarded([]() -> bool { std::terminate(); }));
    }
    bool inner = true;
    EXPECT_TRUE(platform::Guarded([&] {
        inner = platform::Guarded([]() -> bool { std::abort(); });
        return true;
    }));
    EXPECT_FALSE(inner);
    EXPECT_TRUE(platform::Guarded([] { return true; }));
    EXPECT_EQ(std::signal(SIGABRT, previous), &HostAbortHandler);
}

TEST(Guard, WorksOnOtherThreads) {
    struct Run {
        bool faulted = true;
        bool plain = false;
    } runs[4];
    {
        platform::Thread a([](void* p) {
            auto* run = static_cast<Run*>(p);
            run->faulted = platform::Guarded([] { return ReadNull(); });
            run->plain = platform::Guarded([] { return true; });
        }, &runs[0]);
        platform::Thread b([](void* p) {
            auto* run = static_cast<Run*>(p);
            run->faulted = platform::Guarded([] { return DivideByZero(); });
            run->plain = platform::Guarded([] { return true; });
        }, &runs[1]);
        platform::Thread c([](void* p) {
            auto* run = static_cast<Run*>(p);
            run->faulted = platform::Guarded([]() -> bool { throw 1; });
            run->plain = platform::Guarded([] { return true; });
        }, &runs[2]);
        platform::Thread d([](void* p) {
            auto* run = static_cast<Run*>(p);
            run->faulted = platform::Guarded([]() -> bool { std::abort(); });
            run->plain = platform::Guarded([] { return true; });
        }, &runs[3]);
    }
    for (const Run& run : runs) {
        EXPECT_FALSE(run.faulted);
        EXPECT_TRUE(run.plain);
    }
}

}  // namespace
}  // namespace quelmar::test
