// SPDX-License-Identifier: MIT
// POSIX fault guard: signal handlers around calls into plug-in code.
#include "core/platform/FaultGuard.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/platform/NotedCall.h"

namespace quelmar::platform {

// While at least one guard is open, the process's handlers for the fault
// signals are this file's; the first guard opened saves the host's handlers and
// the last one closed puts them back (unless the host has put in handlers of its
// own meanwhile, which then stay). A fault on a thread inside a guarded call
// jumps back to that call, which then returns false; a fault anywhere else goes
// to the host's handler, or takes its default action. The handler runs on an
// alternate signal stack, so that a fault caused by an exhausted stack is caught
// too: a thread that has none gets one of the guard's at its first guarded call,
// kept until the thread ends.
//
// A call saves no signal mask (no system call on the way in): the fault signal
// that the handler left blocked is unblocked on the way back from a fault. It was
// unblocked before, or its fault could not have reached the handler.

namespace {

// SIGABRT counts only when the calling thread raised it itself (abort(), a
// failed assertion, std::terminate): one sent from elsewhere is the host's.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof kFaultSignals / sizeof kFaultSignals[0];

struct GuardFrame {
    sigjmp_buf jump;
};

thread_local GuardFrame* t_guard = nullptr;

pthread_mutex_t g_guardMutex = PTHREAD_MUTEX_INITIALIZER;
std::atomic<int> g_guardUsers{0};  // guards open
struct sigaction g_hostActions[kSignalCount];

// The guard's alternate stack of a thread, once it needed one.
struct SignalStack {
    void* memory = nullptr;
    size_t size = 0;
    bool checked = false;
    ~SignalStack() {
        if (!memory) return;
        // Taken out first should it still be in place: the thread's last
        // signals must not land in freed memory.
        stack_t current;
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory && !(current.ss_flags & SS_ONSTACK)) {
            stack_t off;
            std::memset(&off, 0, sizeof off);
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        std::free(memory);
    }
};
thread_local SignalStack t_signalStack;

// Gives the calling thread an alternate signal stack unless it has one (the
// host's serves as well as ours). A thread is looked at once, at its first call,
// and again whenever it opens a guard (`again`), should the host have taken its
// stack away meanwhile.
inline void PrepareThread(bool again) {
    SignalStack& stack = t_signalStack;
    if (stack.checked && !again) return;
    stack.checked = true;
    stack_t current;
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    if (stack.memory) {
        stack_t ours;
        std::memset(&ours, 0, sizeof ours);
        ours.ss_sp = stack.memory;
        ours.ss_size = stack.size;
        sigaltstack(&ours, nullptr);
        return;
    }
    long minimum = sysconf(_SC_MINSIGSTKSZ);
    size_t size = 128 * 1024;
    if (minimum > 0 && static_cast<size_t>(minimum) * 4 > size) size = static_cast<size_t>(minimum) * 4;
    void* memory = std::malloc(size);
    if (!memory) return;
    stack_t ours;
    std::memset(&ours, 0, sizeof ours);
    ours.ss_sp = memory;
    ours.ss_size = size;
    if (sigaltstack(&ours, nullptr) != 0) {
        std::free(memory);
        return;
    }
    stack.memory = memory;
    stack.size = size;
}

// The instruction that faulted, from the handler's context; 0 where unknown.
uintptr_t FaultingInstruction(const void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (!uc) return 0;
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    return 0;
#endif
}

// A fault that ends the process in a module's code outside any guarded call (a
// thread of its own) goes into the load notes, so that the next process leaves
// the module out: "signal 11 (Segmentation fault) outside any guarded call".
void TellFatalFault(int sig, const void* context) {
    char how[kEndedHowSize] = "signal ";
    size_t at = std::strlen(how);
    if (sig >= 10) how[at++] = static_cast<char>('0' + sig / 10);
    how[at++] = static_cast<char>('0' + sig % 10);
    const char* name = sigdescr_np(sig);
    const char tail[] = ") outside any guarded call";
    if (name && at + 2 + sizeof tail < sizeof how) {
        how[at++] = ' ';
        how[at++] = '(';
        while (*name && at + sizeof tail < sizeof how) how[at++] = *name++;
        std::memcpy(how + at, tail, sizeof tail);
    } else {
        how[at] = '\0';
    }
    TellFaultEndedProcess(FaultingInstruction(context), how);
}

void PassToHost(int sig, siginfo_t* info, void* context) {
    size_t i = 0;
    while (i < kSignalCount && kFaultSignals[i] != sig) ++i;
    if (i == kSignalCount) return;
    const struct sigaction& host = g_hostActions[i];
    // si_code <= 0: sent by kill, raise or sigqueue, not raised by an instruction.
    const bool sent = info && info->si_code <= 0;
    if (host.sa_flags & SA_SIGINFO) {
        if (host.sa_sigaction) {
            host.sa_sigaction(sig, info, context);
            return;
        }
    } else if (host.sa_handler == SIG_IGN) {
        if (sent) return;  // an instruction that faults again cannot be ignored
    } else if (host.sa_handler != SIG_DFL) {
        host.sa_handler(sig);
        return;
    }
    // The default action: a fault recurs when its instruction runs again; a sent
    // signal is sent again.
    if (!sent) TellFatalFault(sig, context);
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    if (sent) raise(sig);
}

bool RaisedByThisThread(const siginfo_t* info) {
    return info && info->si_code == SI_TKILL && info->si_pid == getpid();
}

void OnFaultSignal(int sig, siginfo_t* info, void* context) {
    // The signal number is the jump's value, so the guarded call can say which.
    GuardFrame* frame = t_guard;
    if (frame && (sig != SIGABRT || RaisedByThisThread(info))) siglongjmp(frame->jump, sig);
    PassToHost(sig, info, context);
}

// Guards that find the handlers in place only count themselves in and out, so
// that threads opening guards at the same time do not queue on the lock: the
// lock is taken by the first guard in, which puts the handlers in before it
// counts itself, and by the last one out, which counts down to 0 before it puts
// the host's back (a guard arriving meanwhile waits on the lock and installs them
// again).
void InstallFaultHandlers() {
    int users = g_guardUsers.load(std::memory_order_acquire);
    while (users > 0) {
        if (g_guardUsers.compare_exchange_weak(users, users + 1, std::memory_order_acq_rel)) return;
    }
    pthread_mutex_lock(&g_guardMutex);
    if (g_guardUsers.load(std::memory_order_acquire) == 0) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = OnFaultSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        // The host's actions are noted before ours go in: a signal on another
        // thread may arrive as soon as the first one is installed.
        for (size_t i = 0; i < kSignalCount; ++i) sigaction(kFaultSignals[i], nullptr, &g_hostActions[i]);
        for (size_t i = 0; i < kSignalCount; ++i) sigaction(kFaultSignals[i], &action, nullptr);
    }
    g_guardUsers.fetch_add(1, std::memory_order_acq_rel);
    pthread_mutex_unlock(&g_guardMutex);
}

void RemoveFaultHandlers() {
    int users = g_guardUsers.load(std::memory_order_acquire);
    while (users > 1) {
        if (g_guardUsers.compare_exchange_weak(users, users - 1, std::memory_order_acq_rel)) return;
    }
    pthread_mutex_lock(&g_guardMutex);
    int last = 1;
    if (g_guardUsers.compare_exchange_strong(last, 0, std::memory_order_acq_rel)) {
        for (size_t i = 0; i < kSignalCount; ++i) {
            struct sigaction current;
            if (sigaction(kFaultSignals[i], nullptr, &current) != 0) continue;
            const bool ours = (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnFaultSignal;
            if (ours) sigaction(kFaultSignals[i], &g_hostActions[i], nullptr);
        }
    } else {
        g_guardUsers.fetch_sub(1, std::memory_order_acq_rel);  // another call came in meanwhile
    }
    pthread_mutex_unlock(&g_guardMutex);
}

}  // namespace

FaultGuard::FaultGuard() {
    // The opening thread is looked at again only when no guard was open: guards
    // opened inside an open one (a call per plug-in method) cost no system call.
    PrepareThread(g_guardUsers.load(std::memory_order_acquire) == 0);
    InstallFaultHandlers();
}

FaultGuard::~FaultGuard() { RemoveFaultHandlers(); }

bool FaultGuard::Call(bool (*fn)(void* context), void* context, std::string* fault) const {
    PrepareThread(false);
    GuardFrame frame;
    GuardFrame* const outer = t_guard;
    volatile bool result = false;
    if (fault) fault->clear();
    const int caught = sigsetjmp(frame.jump, 0);
    if (caught == 0) {
        t_guard = &frame;
        result = CallCatchingExceptions(fn, context, fault);
        t_guard = outer;
        return result;
    }
    t_guard = outer;
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, caught);
    pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
    if (fault) {
        const char* name = sigdescr_np(caught);  // strsignal is not thread-safe
        *fault = "signal " + std::to_string(caught) + " (" + (name ? name : "unknown") + ")";
    }
    return false;
}

}  // namespace quelmar::platform
