// SPDX-License-Identifier: MIT
// A smart pointer for interface pointers, and query-interface by type.
#ifndef QUELMAR_PTR_H
#define QUELMAR_PTR_H

#include <cstddef>
#include <utility>

#include "Unknown.h"

namespace quelmar {

// Holds one reference on an interface pointer. There are two ways in, and mixing
// them up either leaks or over-releases:
//   Ptr<I>::Adopt(p)   takes over the reference that p already carries (an
//                      out-parameter, a new object);
//   Ptr<I>::Retain(p)  adds a reference of its own (a lent pointer).
// Out() hands the address of the held pointer to an operation that stores a new
// reference through an out-parameter: `collection->GetItem(i, item.Out())`.
template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    Ptr(const Ptr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    Ptr(Ptr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ~Ptr() { Reset(); }

    Ptr& operator=(Ptr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }

    static Ptr Adopt(T* p) {
        Ptr r;
        r.p_ = p;
        return r;
    }
    static Ptr Retain(T* p) {
        Ptr r;
        r.p_ = p;
        if (p) p->AddRef();
        return r;
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Releases what is held and returns the slot for an out-parameter.
    T** Out() {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    // Gives up the reference without releasing it.
    T* Detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    void Reset() {
        T* p = p_;
        p_ = nullptr;
        if (p) p->Release();
    }

private:
    T* p_ = nullptr;
};

// Asks obj for interface I by I's GUID; an empty Ptr when it is not served.
template <class I, class T>
Ptr<I> Query(T* obj) {
    void* p = nullptr;
    if (obj && obj->QueryInterface(&I::iid, &p) == kOk && p)
        return Ptr<I>::Adopt(static_cast<I*>(p));
    return Ptr<I>();
}

template <class I, class T>
Ptr<I> Query(const Ptr<T>& obj) {
    return Query<I>(obj.Get());
}

}  // namespace quelmar

#endif
