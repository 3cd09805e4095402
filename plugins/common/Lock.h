// A mutual-exclusion lock for the shipped plug-ins (the Windows toolchain's
// thread model has no std::mutex).
#ifndef QUELMAR_PLUGINS_COMMON_LOCK_H
#define QUELMAR_PLUGINS_COMMON_LOCK_H

namespace quelmar::plugins {

class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void Acquire();
    void Release();

private:
    struct State;
    State* state_;
};

// Holds a lock for its scope.
class LockGuard {
public:
    explicit LockGuard(Lock& lock) : lock_(lock) { lock_.Acquire(); }
    ~LockGuard() { lock_.Release(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock& lock_;
};

}  // namespace quelmar::plugins

#endif
