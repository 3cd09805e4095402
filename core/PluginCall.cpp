// SPDX-License-Identifier: MIT
// The table of components set aside after a fault in their code.
#include "core/PluginCall.h"

#include <atomic>
#include <vector>

#include "core/platform/Threads.h"

namespace quelmar::core {

namespace {

struct SetAsideEntry {
    const void* component;
    std::string why;
};

platform::RecursiveLock& TableLock() {
    static auto* lock = new platform::RecursiveLock();
    return *lock;
}

// Never destroyed: the objects it names stay alive on purpose, for the rest of
// the process, and so does what keeps them.
std::vector<SetAsideEntry>& Table() {
    static auto* table = new std::vector<SetAsideEntry>();
    return *table;
}

std::vector<const void*>& Kept() {
    static auto* kept = new std::vector<const void*>();
    return *kept;
}

// Most processes never set anything aside: the look-up then takes no lock.
std::atomic<bool> g_any{false};

std::atomic<const platform::FaultGuard*> g_open{nullptr};

}  // namespace

const platform::FaultGuard* OpenPluginGuard() { return g_open.load(std::memory_order_acquire); }

void SetOpenPluginGuard(const platform::FaultGuard* guard) { g_open.store(guard, std::memory_order_release); }

void KeepForGood(const void* object) {
    if (!object) return;
    platform::LockGuard lock(TableLock());
    Kept().push_back(object);
}

bool IsSetAside(const void* component) {
    if (!g_any.load(std::memory_order_acquire)) return false;
    return SetAsideReason(component, nullptr);
}

void SetAside(const void* component, const std::string& why) {
    if (!component) return;
    platform::LockGuard lock(TableLock());
    for (const SetAsideEntry& entry : Table())
        if (entry.component == component) return;  // the first fault is the one told
    Table().push_back({component, why});
    g_any.store(true, std::memory_order_release);
}

bool SetAsideReason(const void* component, std::string* why) {
    if (!g_any.load(std::memory_order_acquire)) return false;
    platform::LockGuard lock(TableLock());
    for (const SetAsideEntry& entry : Table()) {
        if (entry.component != component) continue;
        if (why) *why = entry.why;
        return true;
    }
    return false;
}

}  // namespace quelmar::core
