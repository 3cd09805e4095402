// SPDX-License-Identifier: MIT
// Locks and threads. Part of the platform seam (Platform.h):
// posix/Threads.cpp and win32/Threads.cpp implement it.
#ifndef QUELMAR_CORE_PLATFORM_THREADS_H
#define QUELMAR_CORE_PLATFORM_THREADS_H

#include <cstdint>

namespace quelmar::platform {

// ---- Locks -------------------------------------------------------------------

// A re-entrant lock: the thread that holds it may enter again, and must leave as
// often as it entered. A critical section on Win32, a recursive mutex on POSIX.
class RecursiveLock {
public:
    RecursiveLock();
    ~RecursiveLock();
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void Enter();
    void Leave();

private:
    alignas(16) unsigned char storage_[64];
};

class LockGuard {
public:
    explicit LockGuard(RecursiveLock& lock) : lock_(lock) { lock_.Enter(); }
    ~LockGuard() { lock_.Leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    RecursiveLock& lock_;
};

// ---- Threads ------------------------------------------------------------------

// A thread running fn(arg); Join waits for it. Used where the host's threads are
// simulated (tests) and nowhere in the library's own logic.
class Thread {
public:
    using Function = void (*)(void* arg);
    Thread(Function fn, void* arg);
    ~Thread();  // joins when not yet joined
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    void Join();

private:
    void* handle_ = nullptr;
    bool joined_ = false;
};

}  // namespace quelmar::platform

#endif
