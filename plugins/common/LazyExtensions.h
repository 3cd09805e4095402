// SPDX-License-Identifier: MIT
// A component's list of extensions that is asked of its library the first time a
// host wants it, not when the component is made, so that listing the component at
// start-up does not load the library.
#ifndef QUELMAR_PLUGINS_COMMON_LAZYEXTENSIONS_H
#define QUELMAR_PLUGINS_COMMON_LAZYEXTENSIONS_H

#include <atomic>

#include "Lock.h"
#include "quelmar/PluginKit.h"

namespace quelmar::plugins {

class LazyExtensions {
public:
    using Fill = kit::ExtensionSet (*)();
    explicit LazyExtensions(Fill fill) : fill_(fill) {}
    LazyExtensions(const LazyExtensions&) = delete;
    LazyExtensions& operator=(const LazyExtensions&) = delete;

    // Filled once, by the first caller, whatever the thread.
    const kit::ExtensionSet& Get() const {
        if (!filled_.load(std::memory_order_acquire)) {
            LockGuard guard(lock_);
            if (!filled_.load(std::memory_order_relaxed)) {
                set_ = fill_();
                filled_.store(true, std::memory_order_release);
            }
        }
        return set_;
    }

private:
    Fill fill_;
    mutable Lock lock_;
    mutable std::atomic<bool> filled_{false};
    mutable kit::ExtensionSet set_;
};

}  // namespace quelmar::plugins

#endif
