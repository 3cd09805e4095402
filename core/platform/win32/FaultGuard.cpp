// SPDX-License-Identifier: MIT
// Win32 fault guard: an exception handler of the guard's own around calls into
// plug-in code, frame-based on 32-bit x86, table-based on x64.
#include "core/platform/FaultGuard.h"

#include <windows.h>

#include <malloc.h>
#include <setjmp.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

namespace quelmar::platform {

// This gcc has no __try/__except, so the guard builds what one would. Handlers
// inside the plug-in's code, and those of the system functions it calls, see a
// fault first, as they would with __try; a fault that none of them handles
// reaches the guard's handler, which brings the thread back to the guard's call.
// Faults of other threads never see the guard. C++ exceptions end in the catch
// of CallCatchingExceptions (on x86 they unwind with DWARF tables and raise no
// structured exception; on x64 they are structured exceptions of gcc's own
// code, which the guard's handler leaves alone).
//
// 32-bit x86 keeps exception handlers in a chain of frames on the stack, headed
// by fs:[0]: Call links a frame of its own into the calling thread's chain for
// the length of the call. Its handler lets the thread resume in
// ResumeAfterFault, outside the exception dispatch; that jumps back (longjmp) to
// the point saved before the call, and the chain is cut back to the guard's
// frame.
//
// x64 finds handlers through the unwind tables of the code on the stack, so the
// guard's handler belongs to a small routine, GuardTrampoline, whose unwind data
// names it as the routine's exception handler: Call runs the plug-in's code from
// inside that routine. For a fault, the handler does what the compiler's own
// __except does: RtlUnwindEx unwinds to the trampoline's frame (the frames in
// between run their termination handlers, and the processor's non-volatile
// registers are restored from their unwind data) and the trampoline returns
// kFaulted. Nothing process-wide is installed for it. Code on the stack without
// unwind data (hand-written assembly that uses the stack) hides the frames above
// it from the search; its faults then go to the host's handlers.
//
// Stack overflow: the system raises it once the stack's guard page is used up,
// on the little stack that remains. The first Call on a thread asks for
// kStackReserve bytes to be kept for that (SetThreadStackGuarantee), enough for
// the dispatch, the guard's handler and the unwind (see MarkOverflowPoint);
// after one is caught, the guard page is put back (_resetstkoflw), so that the
// next overflow on that thread is caught too.
//
// abort() (and so std::terminate and failed assertions) raises no structured
// exception: the C runtime raises SIGABRT, then ends the process. While a guard
// is open, the SIGABRT handler is this file's: an abort on a thread inside a
// Call goes back to that call (x86: a jump; x64: a structured exception of the
// guard's own, kAbortException, which its handler catches like a fault); one on
// any other thread gets the host's handler, or the default action. The first
// guard opened notes the host's handler and error mode, the last one closed puts
// them back. The runtime writes its "abnormal program termination" before it
// raises the signal, in a message box in windowed programs: while a guard is
// open it goes to the standard error stream, so that a caught abort cannot stop
// the host in a box.

namespace {

// The trampoline's result when the call faulted (0 and 1 are the call's result).
constexpr int kFaulted = 2;

// What the SIGABRT handler raises on x64: "customer" bit set, not a system code.
constexpr DWORD kAbortException = 0xE0514162;

// Stack kept for the handling of a stack overflow (the system's default on x64
// is two pages, on x86 one).
constexpr ULONG kStackReserve = 64 * 1024;

struct GuardFrame;

#if defined(__i386__)
struct FrameRecord {
    FrameRecord* next;
    void* handler;
};
#endif

struct GuardFrame {
#if defined(__i386__)
    FrameRecord record;  // first: the handler finds the frame from its record
    jmp_buf jump;
#endif
    volatile LONG resuming;
    volatile DWORD code;  // the exception code of the fault that was caught
};

using SignalHandler = void(__cdecl*)(int);

thread_local GuardFrame* t_guard = nullptr;  // the innermost Call of this thread
thread_local bool t_stackReserved = false;

SRWLOCK g_abortLock = SRWLOCK_INIT;
int g_openGuards = 0;  // under the lock
SignalHandler g_hostAbort = SIG_DFL;
int g_hostErrorMode = _OUT_TO_DEFAULT;

bool IsCaughtException(DWORD code) {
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
        case EXCEPTION_STACK_OVERFLOW:
        case kAbortException:
            return true;
        default:
            return false;
    }
}

constexpr DWORD kUnwindFlags = 0x2 | 0x4;  // EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND

// Back to the innermost Call of this thread, from the SIGABRT handler.
[[noreturn]] void LeaveAfterAbort(GuardFrame* frame) {
#if defined(__i386__)
    longjmp(frame->jump, kFaulted);
#else
    (void)frame;
    RaiseException(kAbortException, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    std::abort();  // not reached: the guard's handler unwinds to its call
#endif
}

void __cdecl OnAbort(int) {
    AcquireSRWLockExclusive(&g_abortLock);
    // raise() puts the default action back before it calls a handler.
    if (g_openGuards > 0) signal(SIGABRT, OnAbort);
    const SignalHandler host = g_hostAbort;
    ReleaseSRWLockExclusive(&g_abortLock);
    if (GuardFrame* frame = t_guard) {
        frame->code = kAbortException;
        LeaveAfterAbort(frame);
    }
    if (host == SIG_IGN) return;  // abort() then ends the process itself
    if (host != SIG_DFL && host != OnAbort) {
        host(SIGABRT);
        return;
    }
    signal(SIGABRT, SIG_DFL);
    raise(SIGABRT);
}

// The system raises a stack overflow when the stack's guard page is touched with
// less than the thread's guarantee left below it. Where the stack below is
// committed already (Wine commits a thread's whole stack, with one guard page at
// its very end), nothing would mark where the guarantee begins: the overflow
// would come with a page or two left, too little to handle it. So the page just
// above the guaranteed space gets a guard of its own, as a stack that grows page
// by page has there.
void MarkOverflowPoint() {
    char here = 0;
    MEMORY_BASIC_INFORMATION stack;
    if (!VirtualQuery(&here, &stack, sizeof stack) || !stack.AllocationBase) return;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    ULONG guarantee = 0;
    if (!SetThreadStackGuarantee(&guarantee)) return;
    char* const mark = static_cast<char*>(stack.AllocationBase) + page + (guarantee + page - 1) / page * page;
    MEMORY_BASIC_INFORMATION at;
    if (mark + 4 * page > &here || !VirtualQuery(mark, &at, sizeof at)) return;
    if (at.State != MEM_COMMIT || (at.Protect & (PAGE_GUARD | PAGE_NOACCESS))) return;
    DWORD previous;
    VirtualProtect(mark, page, PAGE_READWRITE | PAGE_GUARD, &previous);
}

// Once per thread: room on the stack to handle its overflow.
void ReserveStackForOverflow() {
    t_stackReserved = true;
    ULONG current = 0;
    if (!SetThreadStackGuarantee(&current)) return;
    if (current < kStackReserve) {
        ULONG wanted = kStackReserve;
        SetThreadStackGuarantee(&wanted);  // a stack too small for it keeps what it has
    }
    MarkOverflowPoint();
}

// After a caught overflow: the guard page the overflow used up comes back.
void RearmAfterOverflow() {
    _resetstkoflw();
    MarkOverflowPoint();
}

#if defined(__i386__)
// Entered with the guard's frame in ECX (fastcall) by the redirected thread.
[[noreturn]] __attribute__((fastcall)) void ResumeAfterFault(GuardFrame* frame) { longjmp(frame->jump, kFaulted); }

EXCEPTION_DISPOSITION __cdecl OnGuardedException(EXCEPTION_RECORD* record, void* establisher, CONTEXT* context,
                                                 void*) {
    if ((record->ExceptionFlags & kUnwindFlags) || !IsCaughtException(record->ExceptionCode))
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

int RunGuarded(GuardFrame& frame, bool (*body)(void*), void* arg) {
    frame.record.next = FrameChain();
    frame.record.handler = reinterpret_cast<void*>(&OnGuardedException);
    SetFrameChain(&frame.record);
    // The jump back unwinds the frames that the plug-in linked in after ours
    // and leaves ours at the head of the chain.
    volatile int result = kFaulted;
    if (setjmp(frame.jump) == 0) result = body(arg) ? 1 : 0;
    SetFrameChain(frame.record.next);
    return result;
}

#elif defined(__x86_64__)
}  // namespace

// GuardTrampoline(body, arg, frame) returns body(arg) (0 or 1), or kFaulted
// when the guard's handler caught a fault inside it. Its frame holds the guard
// frame's address at kFrameSlot, where the handler finds it.
extern "C" int QuelmarGuardTrampoline(bool (*body)(void*), void* arg, GuardFrame* frame);
extern "C" const char QuelmarGuardResume[];
extern "C" EXCEPTION_DISPOSITION QuelmarGuardHandler(EXCEPTION_RECORD* record, void* establisher, CONTEXT* context,
                                                     DISPATCHER_CONTEXT* dispatch);

namespace {
constexpr size_t kFrameSlot = 32;  // above the callee's 32 bytes of register home space
}  // namespace

// The frame: 40 bytes (home space and the slot) keep the stack 16-byte aligned
// at the call. The unwind data describes the prologue and names the handler.
asm(R"(
    .text
    .p2align 4
    .globl QuelmarGuardTrampoline
    .def QuelmarGuardTrampoline; .scl 2; .type 32; .endef
QuelmarGuardTrampoline:
    .seh_proc QuelmarGuardTrampoline
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    movq %r8, 32(%rsp)
    movq %rcx, %rax
    movq %rdx, %rcx
    call *%rax
    movzbl %al, %eax
    .globl QuelmarGuardResume
QuelmarGuardResume:
    addq $40, %rsp
    ret
    .seh_handler QuelmarGuardHandler, @except
    .seh_endproc
)");

extern "C" __attribute__((used)) EXCEPTION_DISPOSITION QuelmarGuardHandler(EXCEPTION_RECORD* record,
                                                                           void* establisher, CONTEXT*,
                                                                           DISPATCHER_CONTEXT* dispatch) {
    // Unwinding (another handler's, or ours arriving at the trampoline): nothing to do.
    if ((record->ExceptionFlags & kUnwindFlags) || !IsCaughtException(record->ExceptionCode))
        return ExceptionContinueSearch;
    auto* frame = *reinterpret_cast<GuardFrame* const*>(static_cast<const char*>(establisher) + kFrameSlot);
    // A fault while unwinding to the guard: leave it to the host.
    if (InterlockedExchange(&frame->resuming, 1) != 0) return ExceptionContinueSearch;
    frame->code = record->ExceptionCode;
    RtlUnwindEx(establisher, const_cast<char*>(QuelmarGuardResume), record, reinterpret_cast<void*>(kFaulted),
                dispatch->ContextRecord, dispatch->HistoryTable);
    return ExceptionContinueSearch;  // not reached
}

namespace {
int RunGuarded(GuardFrame& frame, bool (*body)(void*), void* arg) { return QuelmarGuardTrampoline(body, arg, &frame); }

#else
#error "the Windows fault guard is written for x86 and x64"
#endif

struct Body {
    bool (*fn)(void*);
    void* context;
    std::string* fault;
};

bool RunBody(void* p) {
    const Body& body = *static_cast<const Body*>(p);
    return CallCatchingExceptions(body.fn, body.context, body.fault);
}

}  // namespace

FaultGuard::FaultGuard() {
    AcquireSRWLockExclusive(&g_abortLock);
    if (g_openGuards++ == 0) {
        g_hostAbort = signal(SIGABRT, OnAbort);
        if (g_hostAbort == SIG_ERR) g_hostAbort = SIG_DFL;
        g_hostErrorMode = _set_error_mode(_OUT_TO_STDERR);
    }
    ReleaseSRWLockExclusive(&g_abortLock);
}

FaultGuard::~FaultGuard() {
    AcquireSRWLockExclusive(&g_abortLock);
    if (--g_openGuards == 0) {
        // A handler the host put in meanwhile stays.
        const SignalHandler current = signal(SIGABRT, g_hostAbort);
        if (current != OnAbort && current != SIG_ERR) signal(SIGABRT, current);
        if (g_hostErrorMode >= 0) _set_error_mode(g_hostErrorMode);
    }
    ReleaseSRWLockExclusive(&g_abortLock);
}

bool FaultGuard::Call(bool (*fn)(void* context), void* context, std::string* fault) const {
    if (!t_stackReserved) ReserveStackForOverflow();
    if (fault) fault->clear();
    GuardFrame frame;
    frame.resuming = 0;
    frame.code = 0;
    Body body{fn, context, fault};
    GuardFrame* const outer = t_guard;
    t_guard = &frame;
    const int result = RunGuarded(frame, RunBody, &body);
    t_guard = outer;
    if (result != kFaulted) return result != 0;
    if (frame.code == EXCEPTION_STACK_OVERFLOW) RearmAfterOverflow();
    if (fault) {
        if (frame.code == kAbortException) {
            *fault = "abort()";
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(frame.code));
            *fault = text;
        }
    }
    return false;
}

}  // namespace quelmar::platform
