// Win32 locks, atomic counts and threads: critical sections, Interlocked* and
// CreateThread.
#include "core/platform/Threads.h"

#include <windows.h>

#include <new>

namespace quelmar::platform {

// ---- Locks and counts ---------------------------------------------------------

static_assert(sizeof(CRITICAL_SECTION) <= 64, "lock storage too small");

RecursiveLock::RecursiveLock() { InitializeCriticalSection(new (storage_) CRITICAL_SECTION); }
RecursiveLock::~RecursiveLock() { DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }
void RecursiveLock::Enter() { EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }
void RecursiveLock::Leave() { LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }

int32_t InterlockedIncrement32(volatile int32_t* value) {
    return InterlockedIncrement(reinterpret_cast<volatile LONG*>(value));
}
int32_t InterlockedDecrement32(volatile int32_t* value) {
    return InterlockedDecrement(reinterpret_cast<volatile LONG*>(value));
}
int32_t InterlockedRead32(volatile int32_t* value) {
    return InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(value), 0, 0);
}
int32_t InterlockedCompareExchange32(volatile int32_t* value, int32_t exchange, int32_t comparand) {
    return InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(value), exchange, comparand);
}

// ---- Threads ------------------------------------------------------------------

namespace {
struct ThreadStart {
    Thread::Function fn;
    void* arg;
};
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
    if (!handle_) {
        delete start;
        joined_ = true;
    }
}

Thread::~Thread() { Join(); }

void Thread::Join() {
    if (joined_) return;
    joined_ = true;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
}

}  // namespace quelmar::platform
