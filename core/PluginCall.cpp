// SPDX-License-Identifier: MIT
// The table of components set aside after a fault in their code.
#include "core/PluginCall.h"

#include <atomic>
#include <cstdint>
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

// Owners and their modules' notes: an open-addressed table of pointers, written
// while the registry loads (a few entries per module) and read by every call.
constexpr size_t kNoteOwners = 4096;
struct NoteOwner {
    std::atomic<const void*> owner{nullptr};
    std::atomic<platform::ModuleNoteId> note{0};
};
NoteOwner g_noteOwners[kNoteOwners];
std::atomic<size_t> g_noteOwnerCount{0};

size_t NoteSlot(const void* owner) {
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(owner));
    return static_cast<size_t>(((key >> 4) * 0x9E3779B97F4A7C15ull) >> 52) & (kNoteOwners - 1);
}

}  // namespace

platform::ModuleNoteId NoteOf(const void* owner) {
    if (!owner || g_noteOwnerCount.load(std::memory_order_acquire) == 0) return 0;
    for (size_t i = NoteSlot(owner), probes = 0; probes < kNoteOwners; i = (i + 1) & (kNoteOwners - 1), ++probes) {
        const void* held = g_noteOwners[i].owner.load(std::memory_order_acquire);
        if (held == owner) return g_noteOwners[i].note.load(std::memory_order_relaxed);
        if (!held) return 0;
    }
    return 0;
}

void TellNoteOf(const void* owner, platform::ModuleNoteId note) {
    if (!owner || !note) return;
    platform::LockGuard lock(TableLock());
    // Three quarters full at most, so that look-ups stay short.
    if (g_noteOwnerCount.load(std::memory_order_relaxed) >= kNoteOwners / 4 * 3) return;
    for (size_t i = NoteSlot(owner);; i = (i + 1) & (kNoteOwners - 1)) {
        const void* held = g_noteOwners[i].owner.load(std::memory_order_relaxed);
        if (held == owner) {
            g_noteOwners[i].note.store(note, std::memory_order_release);
            return;
        }
        if (held) continue;
        g_noteOwners[i].note.store(note, std::memory_order_relaxed);
        g_noteOwners[i].owner.store(owner, std::memory_order_release);
        g_noteOwnerCount.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
}

void ForgetNotes() {
    if (g_noteOwnerCount.load(std::memory_order_acquire) == 0) return;
    platform::LockGuard lock(TableLock());
    g_noteOwnerCount.store(0, std::memory_order_release);
    for (NoteOwner& entry : g_noteOwners) {
        entry.owner.store(nullptr, std::memory_order_relaxed);
        entry.note.store(0, std::memory_order_relaxed);
    }
}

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
