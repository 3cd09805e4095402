// Win32 fault guard: an exception frame handler around calls into plug-in code.
#include "core/platform/FaultGuard.h"

#include <windows.h>

#include <setjmp.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

namespace quelmar::platform {

// This gcc has no __try/__except, so the guard builds what one would: on 32-bit
// x86 it links a frame handler of its own into the calling thread's chain of
// exception frames (fs:[0]) for the length of the call. Handlers inside the
// plug-in's code, and those of the system functions it calls, come first, as
// they would with __try; a processor fault that none of them handles reaches
// the guard's handler, which lets the thread resume in ResumeAfterFault, outside
// the exception dispatch; that jumps back to the point saved before the call.
// Faults of other threads never see the frame. C++ exceptions (DWARF unwinding,
// no structured exception) end in the catch.
//
// abort() (and so std::terminate and failed assertions) raises no structured
// exception: the C runtime raises SIGABRT, then ends the process. While at least
// one guarded call runs, the SIGABRT handler is this file's: an abort on a thread
// inside a guarded call jumps back to that call; one on any other thread gets
// the host's handler, or the default action. The first call in notes the host's
// handler and error mode, the last call out puts them back. The runtime writes
// its "abnormal program termination" before it raises the signal, in a message
// box in windowed programs: for the length of guarded calls it goes to the
// standard error stream, so that a caught abort cannot stop the host in a box.

namespace {

#if defined(__i386__)
struct FrameRecord {
    FrameRecord* next;
    void* handler;
};
#endif

struct GuardFrame {
#if defined(__i386__)
    FrameRecord record;  // first: the handler finds the frame from its record
#endif
    jmp_buf jump;
    volatile LONG resuming;
    volatile DWORD code;  // the exception code of the fault that was caught
};

// The setjmp value of a jump back from the SIGABRT handler (1: a processor fault).
constexpr int kAborted = 2;

using SignalHandler = void(__cdecl*)(int);

thread_local GuardFrame* t_guard = nullptr;

SRWLOCK g_abortLock = SRWLOCK_INIT;
int g_abortUsers = 0;  // guarded calls running, under the lock
SignalHandler g_hostAbort = SIG_DFL;
int g_hostErrorMode = _OUT_TO_DEFAULT;

void __cdecl OnAbort(int) {
    AcquireSRWLockExclusive(&g_abortLock);
    // raise() puts the default action back before it calls a handler.
    if (g_abortUsers > 0) signal(SIGABRT, OnAbort);
    const SignalHandler host = g_hostAbort;
    ReleaseSRWLockExclusive(&g_abortLock);
    if (GuardFrame* frame = t_guard) longjmp(frame->jump, kAborted);
    if (host == SIG_IGN) return;  // abort() then ends the process itself
    if (host != SIG_DFL && host != OnAbort) {
        host(SIGABRT);
        return;
    }
    signal(SIGABRT, SIG_DFL);
    raise(SIGABRT);
}

void InstallAbortHandler() {
    AcquireSRWLockExclusive(&g_abortLock);
    if (g_abortUsers++ == 0) {
        g_hostAbort = signal(SIGABRT, OnAbort);
        if (g_hostAbort == SIG_ERR) g_hostAbort = SIG_DFL;
        g_hostErrorMode = _set_error_mode(_OUT_TO_STDERR);
    }
    ReleaseSRWLockExclusive(&g_abortLock);
}

void RemoveAbortHandler() {
    AcquireSRWLockExclusive(&g_abortLock);
    if (--g_abortUsers == 0) {
        signal(SIGABRT, g_hostAbort);
        if (g_hostErrorMode >= 0) _set_error_mode(g_hostErrorMode);
    }
    ReleaseSRWLockExclusive(&g_abortLock);
}

#if defined(__i386__)
bool IsProcessorFault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_FLT_DENORMAL_OPERAND:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INEXACT_RESULT:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        case EXCEPTION_FLT_STACK_CHECK:
        case EXCEPTION_FLT_UNDERFLOW:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_PRIV_INSTRUCTION:
            return true;
        default:
            return false;
    }
}

// Entered with the guard's frame in ECX (fastcall) by the redirected thread.
[[noreturn]] __attribute__((fastcall)) void ResumeAfterFault(GuardFrame* frame) { longjmp(frame->jump, 1); }

constexpr DWORD kUnwindFlags = 0x2 | 0x4;  // EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND

EXCEPTION_DISPOSITION __cdecl OnGuardedException(EXCEPTION_RECORD* record, void* establisher, CONTEXT* context,
                                                 void*) {
    if ((record->ExceptionFlags & kUnwindFlags) || !IsProcessorFault(record->ExceptionCode))
        return ExceptionContinueSearch;
    auto* frame = reinterpret_cast<GuardFrame*>(establisher);
    // A fault while resuming would repeat for ever: leave it to the host.
    if (InterlockedExchange(&frame->resuming, 1) != 0) return ExceptionContinueSearch;
    frame->code = record->ExceptionCode;
    // Resume on the faulting thread's stack, aligned as after a call.
    context->Esp = (context->Esp & ~static_cast<DWORD>(15)) - 4;
    context->Ecx = reinterpret_cast<DWORD>(frame);
    context->Eip = reinterpret_cast<DWORD>(&ResumeAfterFault);
    return ExceptionContinueExecution;
}

FrameRecord* FrameChain() {
    FrameRecord* head;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetFrameChain(FrameRecord* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }
#endif

}  // namespace

// The handlers go in for each call (what a guard kept open could save is left
// for later): opening and closing a guard costs nothing.
FaultGuard::FaultGuard() = default;

FaultGuard::~FaultGuard() = default;

bool FaultGuard::Call(bool (*fn)(void* context), void* context, std::string* fault) const {
    GuardFrame frame;
    frame.resuming = 0;
    frame.code = 0;
    if (fault) fault->clear();
#if defined(__i386__)
    frame.record.next = FrameChain();
    frame.record.handler = reinterpret_cast<void*>(&OnGuardedException);
    SetFrameChain(&frame.record);
#endif
    volatile bool result = false;
    GuardFrame* const outer = t_guard;
    InstallAbortHandler();
    // The jump back unwinds the frames that the plug-in linked in after ours
    // and leaves ours at the head of the chain.
    const int caught = setjmp(frame.jump);
    if (caught == 0) {
        t_guard = &frame;
        result = CallCatchingExceptions(fn, context, fault);
    } else if (caught == kAborted) {
        if (fault) *fault = "abort()";
    } else if (fault) {
        char text[32];
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(frame.code));
        *fault = text;
    }
    t_guard = outer;
    RemoveAbortHandler();
#if defined(__i386__)
    SetFrameChain(frame.record.next);
#endif
    // Other processors: only C++ exceptions are caught (x64 keeps its frame
    // handlers in unwind tables, which this code does not build).
    return result;
}

}  // namespace quelmar::platform
