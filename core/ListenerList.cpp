// SPDX-License-Identifier: MIT
// Change notification: the listener list and Broadcast.
#include "core/ListenerList.h"

#include <algorithm>

namespace quelmar::core {

bool CListenerList::Broadcast(int32_t code, void* sender) {
    platform::LockGuard lock(lock_);
    // A listener may add or remove listeners from inside OnChange (the lock is
    // re-entrant). The broadcast walks the list as it stood at the start and
    // skips any listener removed meanwhile, so it never calls a pointer that has
    // left the list; listeners added meanwhile hear the next broadcast.
    const std::vector<IChangeListener*> snapshot = listeners_;
    for (IChangeListener* listener : snapshot) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
        listener->OnChange(code, sender);
    }
    return true;
}

bool CListenerList::Add(IChangeListener* listener) {
    if (!listener) return true;  // a broadcast could not call it
    platform::LockGuard lock(lock_);
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
    return true;
}

bool CListenerList::Remove(IChangeListener* listener) {
    platform::LockGuard lock(lock_);
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return false;
    listeners_.erase(it);
    return true;
}

}  // namespace quelmar::core
