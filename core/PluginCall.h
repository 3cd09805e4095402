// SPDX-License-Identifier: MIT
// Calls the library makes into plug-in code. Each runs under the fault guard: a
// fault, a C++ exception or abort() inside it makes the call fail as the
// plug-in's own failure would, and sets its component aside for the rest of the
// process. The library then calls nothing of a set-aside component again, hands
// it to no host, and the load report names it with what was caught.
//
// Threads: any thread; the set-aside table has a lock of its own.
#ifndef QUELMAR_CORE_PLUGINCALL_H
#define QUELMAR_CORE_PLUGINCALL_H

#include <string>
#include <utility>

#include "core/platform/FaultGuard.h"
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

// Runs call() under the guard on behalf of `owner`: false, without calling, when
// the owner was set aside, and false (setting it aside with "<what>: <fault>")
// when the call faulted. A call that returns normally gives true.
template <class Call>
bool PluginCall(const void* owner, const char* what, Call&& call) {
    if (IsSetAside(owner)) return false;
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
    if (!returned) SetAside(owner, std::string(what) + ": " + (fault.empty() ? "fault" : fault));
    return returned;
}

// The value that call() gives, or `fallback` when it did not return.
template <class T, class Call>
T PluginValue(const void* owner, const char* what, T fallback, Call&& call) {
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
