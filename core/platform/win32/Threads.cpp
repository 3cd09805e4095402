// SPDX-License-Identifier: MIT
// Win32 locks and threads: critical sections and CreateThread.
#include "core/platform/Threads.h"

#include <windows.h>

#include <new>

namespace quelmar::platform {

// ---- Locks -------------------------------------------------------------------

static_assert(sizeof(CRITICAL_SECTION) <= 64, "lock storage too small");

// The critical section is built inside storage_, so the lock needs no heap block. A thread may
// enter again while holding it and must leave as many times.
RecursiveLock::RecursiveLock() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }
RecursiveLock::~RecursiveLock() { DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }
void RecursiveLock::Enter() { EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }
void RecursiveLock::Leave() { LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }

// ---- Threads ------------------------------------------------------------------

namespace {
struct ThreadStart {
    Thread::Function fn;
    void* arg;
};
// Owns the ThreadStart it receives, and copies and frees it before calling fn, so the block is
// gone even if fn never returns.
DWORD WINAPI RunThread(LPVOID p) {
    ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    start.fn(start.arg);
    return 0;
}
}  // namespace

Thread::Thread(Function fn, void* arg) {
    auto* start = new ThreadStart{fn, arg};
    handle_ = CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
    // Without a thread RunThread never takes over start, so it is freed here; joined_ keeps Join
    // from waiting on a null handle.
    if (!handle_) {
        delete start;
        joined_ = true;
    }
}

Thread::~Thread() { Join(); }

// Blocks until fn returns, so fn must not call it on its own thread. Later calls, such as the
// destructor's, return at once.
void Thread::Join() {
    if (joined_) return;
    joined_ = true;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
}

}  // namespace quelmar::platform
