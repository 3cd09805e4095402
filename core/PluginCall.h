// SPDX-License-Identifier: MIT
// Calls the library makes into plug-in code. Each runs under the fault guard: a
// fault, a C++ exception or abort() inside it makes the call fail as the
// plug-in's own failure would, and sets its component aside for the rest of the
// process. The library then calls nothing of a set-aside component again, hands
// it to no host, and the load report names it with what was caught. Each is
// marked in the notes file too (NotedCall.h), so that a module that ends the
// process where no guard can stop it (exit, a kill, a hang) is known to the next.
//
// Threads: any thread; the set-aside table has a lock of its own.
#ifndef QUELMAR_CORE_PLUGINCALL_H
#define QUELMAR_CORE_PLUGINCALL_H

#include <string>
#include <utility>

#include "core/platform/FaultGuard.h"
#include "core/platform/NotedCall.h"
#include "quelmar/Unknown.h"

namespace quelmar::core {

// `component` is the pointer as the registry lists it (or, for an object that is
// not listed, the object's own pointer: its set-aside mark stops the library's
// later calls of it all the same).
bool IsSetAside(const void* component);
void SetAside(const void* component, const std::string& why);
// What set the component aside ("GetName: signal 11 (Segmentation fault)");
// false when it was not.
bool SetAsideReason(const void* component, std::string* why);

// Keeps an object that the library will not release (a module whose code
// faulted, and what it handed out) for the rest of the process.
void KeepForGood(const void* object);

// The guard that plug-in calls go through while modules are loaded (the registry
// opens one for that time), so that each call costs a jump point; null otherwise,
// when each call opens a guard of its own.
const platform::FaultGuard* OpenPluginGuard();
void SetOpenPluginGuard(const platform::FaultGuard* guard);

// The note of the module that `owner` (a module, a component as the list holds
// it, or another object that the library calls on a module's behalf) belongs
// to, for the marks of its calls; 0 when none was told. Told by the registry
// while it loads, forgotten when it unloads.
platform::ModuleNoteId NoteOf(const void* owner);
void TellNoteOf(const void* owner, platform::ModuleNoteId note);
void ForgetNotes();

// Runs call() under the guard on behalf of `owner`: false, without calling, when
// the owner was set aside, and false (setting it aside with "<what>: <fault>")
// when the call faulted. A call that returns normally gives true.
template <class Call>
bool PluginCallNoted(const void* owner, platform::CallName what, platform::ModuleNoteId note, Call&& call) {
    if (IsSetAside(owner)) return false;
    const platform::NotedCall noted(note, what);
    std::string fault;
    bool returned = false;
    auto run = [&] {
        call();
        returned = true;
        return true;
    };
    if (const platform::FaultGuard* open = OpenPluginGuard())
        open->Run(run, &fault);
    else
        platform::Guarded(run, &fault);
    if (!returned) SetAside(owner, std::string(what.text) + ": " + (fault.empty() ? "fault" : fault));
    return returned;
}

// PluginCallNoted with the mark of the owner's module; PluginCallNoted itself
// for a call that is not to be marked (note 0).
template <class Call>
bool PluginCall(const void* owner, platform::CallName what, Call&& call) {
    return PluginCallNoted(owner, what, NoteOf(owner), std::forward<Call>(call));
}

// The value that call() gives, or `fallback` when it did not return.
template <class T, class Call>
T PluginValue(const void* owner, platform::CallName what, T fallback, Call&& call) {
    T value = fallback;
    if (!PluginCall(owner, what, [&] { value = call(); })) return fallback;
    return value;
}

// Releases one reference of a plug-in object under the guard. A reference that
// is not released (its owner was set aside, or the release faulted) is left and
// kept for good.
inline void PluginRelease(const void* owner, IUnknown* object) {
    if (object && !PluginCall(owner, "Release", [object] { object->Release(); })) KeepForGood(object);
}

// One reference on a plug-in's object (a component as the component list hands
// it out), released under the guard on the object's own behalf.
template <class T>
class PluginRef {
public:
    PluginRef() = default;
    ~PluginRef() { PluginRelease(object_, object_); }
    PluginRef(const PluginRef&) = delete;
    PluginRef& operator=(const PluginRef&) = delete;
    T** Out() {
        PluginRelease(object_, object_);
        object_ = nullptr;
        return &object_;
    }
    T* Get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace quelmar::core

#endif
