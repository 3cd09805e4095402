// The plug-ins' lock on a slim reader/writer lock, taken exclusively.
#include <windows.h>

#include "Lock.h"

namespace quelmar::plugins {

struct Lock::State {
    SRWLOCK lock = SRWLOCK_INIT;
};

Lock::Lock() : state_(new State) {}
Lock::~Lock() { delete state_; }
void Lock::Acquire() { AcquireSRWLockExclusive(&state_->lock); }
void Lock::Release() { ReleaseSRWLockExclusive(&state_->lock); }

}  // namespace quelmar::plugins
