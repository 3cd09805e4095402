// POSIX fault guard: signal handlers around calls into plug-in code.
#include "core/platform/FaultGuard.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace quelmar::platform {

// While at least one guarded call runs, the process's handlers for the fault
// signals are this file's; the first call in saves the host's handlers and
// the last call out puts them back. A fault on a thread inside a guarded call
// jumps back to that call, which then returns false; a fault anywhere else goes
// to the host's handler, or takes its default action. Each call runs its handler
// on an alternate signal stack of its own, so that a fault caused by an
// exhausted stack is caught too, and puts the thread's previous one back.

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
std::atomic<int> g_guardUsers{0};  // guarded calls running
struct sigaction g_hostActions[kSignalCount];

// The alternate stack for the calling thread, kept for its next guarded call.
struct SignalStack {
    void* memory = nullptr;
    size_t size = 0;
    ~SignalStack() { std::free(memory); }
};
thread_local SignalStack t_signalStack;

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

// Calls that find the handlers in place only count themselves in and out, so
// that threads making guarded calls at the same time do not queue on the lock:
// the lock is taken by the first call in, which puts the handlers in before it
// counts itself, and by the last one out, which counts down to 0 before it puts
// the host's back (a call arriving meanwhile waits on the lock and installs them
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
        for (size_t i = 0; i < kSignalCount; ++i) sigaction(kFaultSignals[i], &g_hostActions[i], nullptr);
    } else {
        g_guardUsers.fetch_sub(1, std::memory_order_acq_rel);  // another call came in meanwhile
    }
    pthread_mutex_unlock(&g_guardMutex);
}

// Puts this call's alternate stack in place for the calling thread and the
// previous one back when it goes.
class AlternateStack {
public:
    AlternateStack() {
        if (sigaltstack(nullptr, &previous_) != 0 || (previous_.ss_flags & SS_ONSTACK)) return;
        SignalStack& stack = t_signalStack;
        if (!stack.memory) {
            long minimum = sysconf(_SC_MINSIGSTKSZ);
            size_t size = 128 * 1024;
            if (minimum > 0 && static_cast<size_t>(minimum) * 4 > size) size = static_cast<size_t>(minimum) * 4;
            stack.memory = std::malloc(size);
            if (!stack.memory) return;
            stack.size = size;
        }
        stack_t ours;
        std::memset(&ours, 0, sizeof ours);
        ours.ss_sp = stack.memory;
        ours.ss_size = stack.size;
        installed_ = sigaltstack(&ours, nullptr) == 0;
    }
    ~AlternateStack() {
        if (!installed_) return;
        if (previous_.ss_flags & SS_DISABLE) {
            stack_t off;
            std::memset(&off, 0, sizeof off);
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        } else {
            sigaltstack(&previous_, nullptr);
        }
    }
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;

private:
    stack_t previous_ = {};
    bool installed_ = false;
};

}  // namespace

bool GuardedCall(bool (*fn)(void* context), void* context, std::string* fault) {
    AlternateStack stack;
    InstallFaultHandlers();
    GuardFrame frame;
    GuardFrame* const outer = t_guard;
    volatile bool result = false;
    if (fault) fault->clear();
    const int caught = sigsetjmp(frame.jump, 1);
    if (caught == 0) {
        t_guard = &frame;
        try {
            result = fn(context);
        } catch (const std::exception& e) {
            result = false;
            if (fault) *fault = std::string("C++ exception: ") + e.what();
        } catch (...) {
            result = false;
            if (fault) *fault = "C++ exception of a type unknown to the library";
        }
    }
    t_guard = outer;
    RemoveFaultHandlers();
    if (caught != 0 && fault) {
        const char* name = strsignal(caught);
        *fault = "signal " + std::to_string(caught) + " (" + (name ? name : "unknown") + ")";
    }
    return result;
}

}  // namespace quelmar::platform
