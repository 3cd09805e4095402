// SPDX-License-Identifier: MIT
// gtest's Notification helper uses std::mutex and std::condition_variable,
// which the win32 thread model of the Windows toolchain leaves out. This header
// is force-included into gtest and the test programs of the Windows build only
// and supplies both on top of slim reader/writer locks. The library itself never
// sees it: its locks come from its own platform layer.
#ifndef QUELMAR_TESTS_SUPPORT_WIN32_STDMUTEXSHIM_H
#define QUELMAR_TESTS_SUPPORT_WIN32_STDMUTEXSHIM_H

#ifdef __cplusplus
#include <windows.h>

#include <bits/std_mutex.h>
#include <bits/unique_lock.h>

namespace std {

class mutex {
public:
    using native_handle_type = PSRWLOCK;
    constexpr mutex() noexcept = default;
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;
    void lock() { AcquireSRWLockExclusive(&lock_); }
    bool try_lock() { return TryAcquireSRWLockExclusive(&lock_) != 0; }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }
    native_handle_type native_handle() { return &lock_; }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

class condition_variable {
public:
    condition_variable() noexcept = default;
    condition_variable(const condition_variable&) = delete;
    condition_variable& operator=(const condition_variable&) = delete;
    void notify_one() noexcept { WakeConditionVariable(&cv_); }
    void notify_all() noexcept { WakeAllConditionVariable(&cv_); }
    void wait(unique_lock<mutex>& lock) {
        SleepConditionVariableSRW(&cv_, lock.mutex()->native_handle(), INFINITE, 0);
    }
    template <class Predicate>
    void wait(unique_lock<mutex>& lock, Predicate ready) {
        while (!ready()) wait(lock);
    }

private:
    CONDITION_VARIABLE cv_ = CONDITION_VARIABLE_INIT;
};

}  // namespace std
#endif

#endif
