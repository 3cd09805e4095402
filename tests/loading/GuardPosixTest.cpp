// SPDX-License-Identifier: MIT
// The POSIX fault guard leaves the host's signal handling as it found it.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "core/platform/Platform.h"

namespace quelmar::test {
namespace {

std::atomic<int> g_hostCalls{0};
std::atomic<bool> g_hostOnGuardedThread{false};
pthread_t g_guardedThread;

void HostHandler(int, siginfo_t*, void*) {
    ++g_hostCalls;
    if (pthread_equal(pthread_self(), g_guardedThread)) g_hostOnGuardedThread = true;
}

// Installs a host handler for the fault signals and puts the old ones back.
class HostHandlers {
public:
    HostHandlers() {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = HostHandler;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGUSR2);
        for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &action, &saved_[i]);
    }
    ~HostHandlers() {
        for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
    }
    static constexpr int kSignals[4] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

private:
    struct sigaction saved_[4];
};

TEST(GuardPosix, HostHandlersAndSignalStackAreRestored) {
    HostHandlers host;
    static char hostStack[64 * 1024];
    stack_t mine;
    std::memset(&mine, 0, sizeof mine);
    mine.ss_sp = hostStack;
    mine.ss_size = sizeof hostStack;
    stack_t none;
    std::memset(&none, 0, sizeof none);
    none.ss_flags = SS_DISABLE;
    for (stack_t* before : {&none, &mine}) {
        ASSERT_EQ(sigaltstack(before, nullptr), 0);
        EXPECT_FALSE(platform::Guarded([] {
            raise(SIGBUS);
            return true;
        }));
        for (int sig : HostHandlers::kSignals) {
            struct sigaction now;
            sigaction(sig, nullptr, &now);
            EXPECT_EQ(now.sa_sigaction, HostHandler) << sig;
            EXPECT_EQ(now.sa_flags & (SA_SIGINFO | SA_RESTART), SA_SIGINFO | SA_RESTART) << sig;
            EXPECT_TRUE(sigismember(&now.sa_mask, SIGUSR2)) << sig;
        }
        // The host's own stack stays; a thread without one keeps the guard's.
        stack_t after;
        ASSERT_EQ(sigaltstack(nullptr, &after), 0);
        EXPECT_FALSE(after.ss_flags & SS_DISABLE);
        if (!(before->ss_flags & SS_DISABLE)) {
            EXPECT_EQ(after.ss_sp, hostStack);
        }
    }
    sigaltstack(&none, nullptr);
    EXPECT_EQ(g_hostCalls.load(), 0);
}

// A fault signal on a thread outside any guarded call, while another thread is
// inside one, goes to the host's handler.
TEST(GuardPosix, SignalOnAnotherThreadReachesTheHost) {
    HostHandlers host;
    g_hostCalls = 0;
    std::atomic<int> stage{0};
    g_guardedThread = pthread_self();
    const bool result = platform::Guarded([&] {
        platform::Thread other([](void* p) {
            auto* s = static_cast<std::atomic<int>*>(p);
            raise(SIGSEGV);
            *s = 1;
        }, &stage);
        other.Join();
        return true;
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(stage.load(), 1);
    EXPECT_EQ(g_hostCalls.load(), 1);
    EXPECT_FALSE(g_hostOnGuardedThread.load());
}

// Guarded calls on many threads at once, coming and going in every overlap:
// each one's fault is its own, none reaches the host, and when the last call is
// out the host's handlers are back.
TEST(GuardPosix, OverlappingCallsOnManyThreadsKeepTheirHandlers) {
    HostHandlers host;
    g_hostCalls = 0;
    struct Worker {
        int missed = 0;  // faults that did not end their call
    } workers[8];
    {
        std::vector<std::unique_ptr<platform::Thread>> threads;
        for (Worker& worker : workers)
            threads.push_back(std::make_unique<platform::Thread>(
                [](void* p) {
                    auto* w = static_cast<Worker*>(p);
                    for (int i = 0; i < 2000; ++i) {
                        if (platform::Guarded([] {
                                raise(SIGSEGV);
                                return true;
                            }))
                            ++w->missed;
                    }
                },
                &worker));
    }
    for (const Worker& worker : workers) EXPECT_EQ(worker.missed, 0);
    EXPECT_EQ(g_hostCalls.load(), 0);
    for (int sig : HostHandlers::kSignals) {
        struct sigaction now;
        sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_sigaction, HostHandler) << sig;
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int Recurse(int depth) {
    volatile char room[512];
    room[0] = static_cast<char>(depth);
    return Recurse(depth + 1) + room[0];
}
#pragma GCC diagnostic pop

// The handler runs on a stack of its own, so an exhausted stack is caught too.
TEST(GuardPosix, StackOverflowIsCaught) {
    bool result = true;
    platform::Thread worker([](void* p) { *static_cast<bool*>(p) = platform::Guarded([] { return Recurse(0) > 0; }); },
                            &result);
    worker.Join();
    EXPECT_FALSE(result);
}

// A SIGABRT sent by kill is not the plug-in's and takes its action.
TEST(GuardPosixDeathTest, SigabrtSentByKillTakesItsAction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::Guarded([] {
                ::kill(::getpid(), SIGABRT);
                return true;
            });
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGABRT), "");
}

// With no handler of the host's, such a signal takes its default action.
TEST(GuardPosixDeathTest, SignalOnAnotherThreadTakesTheDefaultAction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGSEGV, SIG_DFL);
            platform::Guarded([] {
                platform::Thread other([](void*) { raise(SIGSEGV); }, nullptr);
                other.Join();
                return true;
            });
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
}  // namespace quelmar::test
