// SPDX-License-Identifier: MIT
// CListenerList: the change listeners of a manager, without references, and the
// broadcast that calls them. Safe on any thread; a listener may add or remove
// listeners from inside its OnChange.
#ifndef QUELMAR_CORE_LISTENERLIST_H
#define QUELMAR_CORE_LISTENERLIST_H

#include <vector>

#include "core/platform/Platform.h"
#include "quelmar/Manager.h"

namespace quelmar::core {

class CListenerList {
public:
    CListenerList() = default;
    CListenerList(const CListenerList&) = delete;
    CListenerList& operator=(const CListenerList&) = delete;

    // IComponentManager::Broadcast, AddListener and RemoveListener.
    bool Broadcast(int32_t code, void* sender);
    bool Add(IChangeListener* listener);
    bool Remove(IChangeListener* listener);

private:
    std::vector<IChangeListener*> listeners_;  // no references
    platform::RecursiveLock lock_;
};

}  // namespace quelmar::core

#endif
