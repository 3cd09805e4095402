// SPDX-License-Identifier: MIT
// A text that the host sets and anyone reads, on any thread. The pointer that
// Get returns stays valid as long as the object: every distinct text set is kept
// once (a host that sets the same few texts over and over keeps only those), so
// that a reader never holds a text that another thread has just freed.
#ifndef QUELMAR_CORE_HOSTTEXT_H
#define QUELMAR_CORE_HOSTTEXT_H

#include <atomic>
#include <set>
#include <string>

#include "core/platform/Platform.h"

namespace quelmar::core {

class HostText {
public:
    HostText() : current_(Keep("")) {}
    HostText(const HostText&) = delete;
    HostText& operator=(const HostText&) = delete;

    // A null text is stored as the empty one.
    void Set(const char* text) { current_.store(Keep(text ? text : ""), std::memory_order_release); }
    const char* Get() const { return current_.load(std::memory_order_acquire); }

private:
    const char* Keep(const char* text) {
        platform::LockGuard lock(lock_);
        return texts_.insert(text).first->c_str();
    }

    platform::RecursiveLock lock_;
    std::set<std::string> texts_;
    std::atomic<const char*> current_;
};

}  // namespace quelmar::core

#endif
