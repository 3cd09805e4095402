// SPDX-License-Identifier: MIT
// The marks of calls into modules in the mapped notes file (NotedCall.h), the
// same on every system.
#include "core/platform/NotedCall.h"

#include "core/platform/Threads.h"

namespace quelmar::platform {

namespace {

static_assert(kCallMarks == 64, "one bit of g_taken for each mark");
static_assert(kCallNameAt == 1 + sizeof(ModuleNoteId), "a mark's module id is one word");

std::atomic<char*> g_view{nullptr};
std::atomic<uint64_t> g_taken{0};  // the marks that threads hold
// For the marks' taking and the modules' notes; never destroyed, as threads give
// their marks back as late as their end.
RecursiveLock& NotesLock() {
    static auto* lock = new RecursiveLock();
    return *lock;
}
size_t g_notesEnd = kModuleNotes;  // where the next module's note goes

// The mark a thread took, given back when the thread ends, unless it ended
// inside a call (its mark then tells the next process where).
struct MarkReturn {
    uint64_t generation = 0;
    size_t index = 0;
    ~MarkReturn() {
        LockGuard lock(NotesLock());
        if (!generation || detail::g_notesGeneration.load(std::memory_order_acquire) != generation) return;
        const char state = detail::t_markCache.mark[0];
        if (state == kInCall || state == kEndedInCall) return;
        g_taken.fetch_and(~(uint64_t(1) << index), std::memory_order_acq_rel);
    }
};
thread_local MarkReturn t_markReturn;

bool Marked(const char* mark) { return mark[0] == kInCall || mark[0] == kEndedInCall; }

// The modules' code, as the notes' owner found it after loading.
struct ModuleCode {
    uintptr_t begin;
    uintptr_t end;
    ModuleNoteId module;
};
constexpr size_t kModuleCodes = 1024;
ModuleCode g_codes[kModuleCodes];
std::atomic<size_t> g_codeCount{0};

void WriteText(char* to, size_t room, const char* text) {
    size_t i = 0;
    for (; i < room - 1 && text[i]; ++i) to[i] = text[i];
    to[i] = '\0';
}

// The calling thread's mark in the file now mapped, or null.
char* OwnMark() {
    const uint64_t generation = detail::g_notesGeneration.load(std::memory_order_acquire);
    return (generation & 1) && detail::t_markCache.generation == generation ? detail::t_markCache.mark : nullptr;
}

}  // namespace

namespace detail {

__thread MarkCache t_markCache = {0, nullptr};
std::atomic<uint64_t> g_notesGeneration{0};

char* TakeThreadMark() noexcept {
    LockGuard lock(NotesLock());
    const uint64_t generation = g_notesGeneration.load(std::memory_order_acquire);
    char* view = g_view.load(std::memory_order_acquire);
    if (!(generation & 1) || !view) return nullptr;
    const uint64_t taken = g_taken.load(std::memory_order_acquire);
    if (taken == ~uint64_t(0)) return nullptr;
    size_t index = 0;
    while (taken & (uint64_t(1) << index)) ++index;
    g_taken.store(taken | (uint64_t(1) << index), std::memory_order_release);
    char* mark = view + index * kCallMarkSize;
    t_markCache = {generation, mark};
    t_markReturn.generation = generation;
    t_markReturn.index = index;
    return mark;
}

}  // namespace detail

void SetNotesView(char* view) {
    LockGuard lock(NotesLock());
    if (view) {
        // Its marks are idle (a new file's zeros are), and stay untouched until
        // a thread takes one: a page of the file is written only when used.
        g_notesEnd = kModuleNotes;
        g_taken.store(0, std::memory_order_release);
    }
    g_codeCount.store(0, std::memory_order_release);
    g_view.store(view, std::memory_order_release);
    // Odd while a file is mapped; each new one leaves the marks threads took of
    // the one before behind.
    uint64_t generation = detail::g_notesGeneration.load(std::memory_order_acquire) + 1;
    if ((generation & 1) != (view ? 1u : 0u)) ++generation;
    detail::g_notesGeneration.store(generation, std::memory_order_release);
}

ModuleNoteId AddModuleNote(const std::string& note) {
    LockGuard lock(NotesLock());
    char* view = g_view.load(std::memory_order_acquire);
    if (!view || note.empty() || note.size() > kNotesFileSize - g_notesEnd) return 0;
    std::memcpy(view + g_notesEnd, note.data(), note.size());
    char id[sizeof(ModuleNoteId)];
    size_t at = g_notesEnd;
    for (int i = 6; i >= 0; --i, at /= 10) id[i] = static_cast<char>('0' + at % 10);
    id[7] = ' ';
    g_notesEnd += note.size();
    ModuleNoteId value;
    std::memcpy(&value, id, sizeof value);
    return value;
}

bool AnyCallMarked() {
    const char* view = g_view.load(std::memory_order_acquire);
    if (!view) return false;
    // Only a mark that a thread took can show a call; one that shows a call is
    // never given back.
    const uint64_t taken = g_taken.load(std::memory_order_acquire);
    for (size_t index = 0; index < kCallMarks; ++index)
        if ((taken & (uint64_t(1) << index)) && Marked(view + index * kCallMarkSize)) return true;
    return false;
}

void ClearCallMarks() noexcept {
    char* view = g_view.load(std::memory_order_acquire);
    if (!view) return;
    for (size_t mark = 0; mark < kModuleNotes; mark += kCallMarkSize)
        if (view[mark] == kInCall) view[mark] = '-';
}

bool TellCallEndedProcess(const char* how) noexcept {
    char* mark = OwnMark();
    if (!mark) return false;
    if (mark[0] != kInCall) return mark[0] == kEndedInCall;
    WriteText(mark + kEndedHowAt, kEndedHowSize, how);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    mark[0] = kEndedInCall;
    return true;
}

void AddModuleCode(ModuleNoteId module, uintptr_t begin, uintptr_t end) {
    LockGuard lock(NotesLock());
    const size_t count = g_codeCount.load(std::memory_order_acquire);
    if (!module || begin >= end || count >= kModuleCodes) return;
    g_codes[count] = {begin, end, module};
    g_codeCount.store(count + 1, std::memory_order_release);
}

bool TellFaultEndedProcess(uintptr_t address, const char* how) noexcept {
    char* view = g_view.load(std::memory_order_acquire);
    if (!view) return false;
    ModuleNoteId module = 0;
    const size_t count = g_codeCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count && !module; ++i)
        if (address >= g_codes[i].begin && address < g_codes[i].end) module = g_codes[i].module;
    if (!module) return false;
    // The thread's own mark when it is inside a call of that module; a free one
    // otherwise (no lock: this runs as the process dies).
    char* mark = OwnMark();
    const bool inItsCall = mark && mark[0] == kInCall && std::memcmp(mark + 1, &module, sizeof module) == 0;
    if (!inItsCall) {
        uint64_t taken = g_taken.load(std::memory_order_acquire);
        size_t index = 0;
        do {
            if (taken == ~uint64_t(0)) return false;
            index = 0;
            while (taken & (uint64_t(1) << index)) ++index;
        } while (!g_taken.compare_exchange_weak(taken, taken | (uint64_t(1) << index), std::memory_order_acq_rel));
        mark = view + index * kCallMarkSize;
        mark[0] = '-';
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::memcpy(mark + 1, &module, sizeof module);
        WriteText(mark + kCallNameAt, kCallNameSize, "own thread");
    }
    WriteText(mark + kEndedHowAt, kEndedHowSize, how);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    mark[0] = kEndedInCall;
    return true;
}

}  // namespace quelmar::platform
