// SPDX-License-Identifier: MIT
// The marks by which a process's notes file (ModuleLoadNote.h) tells, after the
// process died, which call into which module it was inside: stores into the
// file's mapping, no system call. Part of the platform seam; the portable
// NotedCall.cpp holds the marks, ModuleLoadNotes (posix/ and win32/) maps the
// file and hands it over.
//
// Threads: any thread. Each thread that calls into modules takes a mark of its
// own at its first noted call and gives it back when it ends (a thread that
// ended inside a call keeps it, for the next process to read); threads beyond
// kCallMarks make calls that are not noted.
#ifndef QUELMAR_CORE_PLATFORM_NOTEDCALL_H
#define QUELMAR_CORE_PLATFORM_NOTEDCALL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/platform/ModuleLoadNote.h"

namespace quelmar::platform {

// Where a module's note sits in the notes file, as a mark writes it: the seven
// digits of its offset and a space, in one word. 0 for a module without a note.
using ModuleNoteId = uint64_t;

// The name of a call as a mark holds it: a literal, of up to 54 characters.
struct CallName {
    template <size_t N>
    constexpr CallName(const char (&name)[N]) : text(name), size(N - 1) {
        static_assert(N <= kCallNameSize, "a call's name longer than a mark holds");
    }
    const char* text;
    size_t size;
};

namespace detail {
// The calling thread's mark in the file now mapped, once it took one.
struct MarkCache {
    uint64_t generation;
    char* mark;
};
extern __thread MarkCache t_markCache;
extern std::atomic<uint64_t> g_notesGeneration;  // odd while a file is mapped
// Takes a mark for the calling thread; null when no file is mapped or none is free.
char* TakeThreadMark() noexcept;
}  // namespace detail

// Marks the calling thread as inside call `what` of the module for as long as
// it lives; the mark the thread had before (a call that this one is made from)
// comes back when it goes. Nothing happens for a module without a note, or
// while no notes file is mapped.
class NotedCall {
public:
    NotedCall(ModuleNoteId module, CallName what) noexcept {
        if (!module) return;
        const uint64_t generation = detail::g_notesGeneration.load(std::memory_order_acquire);
        if (!(generation & 1)) return;
        char* mark = detail::t_markCache.generation == generation ? detail::t_markCache.mark : detail::TakeThreadMark();
        if (!mark) return;
        mark_ = mark;
        outer_ = mark[0];
        if (outer_ == kInCall || outer_ == kEndedInCall) std::memcpy(saved_, mark + 1, sizeof saved_);
        // The state goes in last: a mark cut short never reads as a call.
        mark[0] = '-';
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::memcpy(mark + 1, &module, sizeof module);
        std::memcpy(mark + kCallNameAt, what.text, what.size + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        mark[0] = kInCall;
    }
    ~NotedCall() {
        if (!mark_) return;
        mark_[0] = '-';
        if (outer_ != kInCall && outer_ != kEndedInCall) return;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::memcpy(mark_ + 1, saved_, sizeof saved_);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        mark_[0] = outer_;
    }
    NotedCall(const NotedCall&) = delete;
    NotedCall& operator=(const NotedCall&) = delete;

private:
    char* mark_ = nullptr;
    char outer_ = 0;
    char saved_[kCallMarkSize - 1];
};

// The notes file's mapping, for the marks: `view` (kNotesFileSize bytes, the
// marks idle) from now on, or none (null). Called by ModuleLoadNotes only.
void SetNotesView(char* view);
// Writes a module's note (LoadNoteText) after the ones before it; its id, or 0
// when no file is mapped or it is full.
ModuleNoteId AddModuleNote(const std::string& note);
// Whether some thread's mark shows a call (the file must then stay for the next
// process to read).
bool AnyCallMarked();

// For the handlers that see the process end (async-signal-safe, no allocation):
// every mark made idle (the process was stopped from outside, or ended by the
// host's own choice: no module is to blame); or the calling thread's mark, when
// it shows a call, turned into one whose module ended the process, and how.
void ClearCallMarks() noexcept;
bool TellCallEndedProcess(const char* how) noexcept;

// The code of a loaded module [begin, end), so that a fatal fault that no guard
// caught (on a thread of the module's own, outside any call the library made)
// can be put down to it. Forgotten with the file.
void AddModuleCode(ModuleNoteId module, uintptr_t begin, uintptr_t end);
// For such a fault at the instruction `address` (async-signal-safe): a mark of
// the module whose code holds it, in the call "own thread" (or the calling
// thread's call, when it is in one of that module's), saying how; false when no
// module's code holds it.
bool TellFaultEndedProcess(uintptr_t address, const char* how) noexcept;

}  // namespace quelmar::platform

#endif
