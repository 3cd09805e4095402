// SPDX-License-Identifier: MIT
// The table of components set aside after a fault in their code.
#include "core/PluginCall.h"

#include <atomic>
#include <cstdint>
#include <new>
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

// Owners and their modules' notes: open-addressed tables of pointers, written
// while the registry loads (a few entries per module) and read by every call.
// The first table is one page, which holds the owners of a few modules; a
// registry with more moves them into the large one. A table never goes away
// under a reader: the large one, once made, is kept for the process.
struct NoteOwner {
    std::atomic<const void*> owner{nullptr};
    std::atomic<platform::ModuleNoteId> note{0};
};
struct NoteOwners {
    NoteOwner* slots;
    unsigned bits;  // 1 << bits slots
    size_t Size() const { return size_t(1) << bits; }
    // Three quarters full at most, so that look-ups stay short.
    size_t MostHeld() const { return Size() / 4 * 3; }
};
constexpr unsigned kFirstOwnerBits = 8;   // 256 slots of 16 bytes: one page
constexpr unsigned kLargeOwnerBits = 12;  // 4096 slots
alignas(4096) NoteOwner g_firstOwners[size_t(1) << kFirstOwnerBits];
NoteOwners g_first{g_firstOwners, kFirstOwnerBits};
NoteOwners g_large{nullptr, kLargeOwnerBits};  // its slots are made when first needed
std::atomic<const NoteOwners*> g_owners{&g_first};
std::atomic<size_t> g_noteOwnerCount{0};

size_t NoteSlot(const void* owner, unsigned bits) {
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(owner));
    return static_cast<size_t>(((key >> 4) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

// The slot that holds `owner` in `table`, or the free one where it goes; null
// when neither is found.
NoteOwner* FindSlot(const NoteOwners& table, const void* owner) {
    const size_t mask = table.Size() - 1;
    for (size_t i = NoteSlot(owner, table.bits), probes = 0; probes <= mask; i = (i + 1) & mask, ++probes) {
        const void* held = table.slots[i].owner.load(std::memory_order_acquire);
        if (held == owner || !held) return &table.slots[i];
    }
    return nullptr;
}

void Clear(const NoteOwners& table) {
    for (size_t i = 0; i < table.Size(); ++i) {
        table.slots[i].owner.store(nullptr, std::memory_order_relaxed);
        table.slots[i].note.store(0, std::memory_order_relaxed);
    }
}

// With the table lock held: the first table's owners copied into the large one,
// which then stands for it. False when it cannot be made.
bool MoveToLargeTable() {
    if (!g_large.slots) {
        g_large.slots = new (std::nothrow) NoteOwner[g_large.Size()];
        if (!g_large.slots) return false;
    } else {
        Clear(g_large);
    }
    for (const NoteOwner& entry : g_firstOwners) {
        const void* owner = entry.owner.load(std::memory_order_relaxed);
        if (!owner) continue;
        NoteOwner* slot = FindSlot(g_large, owner);
        slot->note.store(entry.note.load(std::memory_order_relaxed), std::memory_order_relaxed);
        slot->owner.store(owner, std::memory_order_release);
    }
    g_owners.store(&g_large, std::memory_order_release);
    return true;
}

}  // namespace

platform::ModuleNoteId NoteOf(const void* owner) {
    if (!owner || g_noteOwnerCount.load(std::memory_order_acquire) == 0) return 0;
    const NoteOwner* slot = FindSlot(*g_owners.load(std::memory_order_acquire), owner);
    return slot && slot->owner.load(std::memory_order_acquire) == owner ? slot->note.load(std::memory_order_relaxed)
                                                                         : 0;
}

void TellNoteOf(const void* owner, platform::ModuleNoteId note) {
    if (!owner || !note) return;
    platform::LockGuard lock(TableLock());
    const size_t count = g_noteOwnerCount.load(std::memory_order_relaxed);
    const NoteOwners* table = g_owners.load(std::memory_order_relaxed);
    if (count >= table->MostHeld()) {
        if (table != &g_first || !MoveToLargeTable()) return;
        table = &g_large;
    }
    NoteOwner* slot = FindSlot(*table, owner);
    if (!slot) return;
    if (slot->owner.load(std::memory_order_relaxed) == owner) {
        slot->note.store(note, std::memory_order_release);
        return;
    }
    slot->note.store(note, std::memory_order_relaxed);
    slot->owner.store(owner, std::memory_order_release);
    g_noteOwnerCount.fetch_add(1, std::memory_order_acq_rel);
}

void ForgetNotes() {
    if (g_noteOwnerCount.load(std::memory_order_acquire) == 0) return;
    platform::LockGuard lock(TableLock());
    g_noteOwnerCount.store(0, std::memory_order_release);
    if (g_owners.load(std::memory_order_relaxed) == &g_large) Clear(g_large);
    Clear(g_first);
    g_owners.store(&g_first, std::memory_order_release);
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
