// The plug-ins' lock on std::mutex.
#include <mutex>

#include "Lock.h"

namespace quelmar::plugins {

struct Lock::State {
    std::mutex mutex;
};

Lock::Lock() : state_(new State) {}
Lock::~Lock() { delete state_; }
void Lock::Acquire() { state_->mutex.lock(); }
void Lock::Release() { state_->mutex.unlock(); }

}  // namespace quelmar::plugins
