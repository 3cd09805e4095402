// SPDX-License-Identifier: MIT
// Reference counting written once: an object states the interfaces it serves,
// and Implements gives it query-interface, add-reference and release.
#ifndef QUELMAR_OBJECT_H
#define QUELMAR_OBJECT_H

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "Unknown.h"

namespace quelmar {

struct ISourceFactory;
struct ISourceKinds;

namespace detail {
template <class I, class = void>
struct HasIid : std::false_type {};
template <class I>
struct HasIid<I, std::void_t<decltype(I::iid)>> : std::true_type {};

// Whether every ISourceFactory of the list is directly followed by ISourceKinds.
// Each interface is one table pointer and bases are laid out in the order of the
// list, so the counted table then lies one pointer behind the factory's table,
// where the manager looks for it (CountedTableOf).
template <class... Is>
struct FactoryBeforeKinds : std::true_type {};
template <class Last>
struct FactoryBeforeKinds<Last> : std::bool_constant<!std::is_same_v<Last, ISourceFactory>> {};
template <class First, class Second, class... Rest>
struct FactoryBeforeKinds<First, Second, Rest...>
    : std::bool_constant<(!std::is_same_v<First, ISourceFactory> || std::is_same_v<Second, ISourceKinds>) &&
                         FactoryBeforeKinds<Second, Rest...>::value> {};
}  // namespace detail

// Base for objects that implement interfaces Is... (each derived from IUnknown,
// except ISourceFactory, which must be directly followed by ISourceKinds).
// The first interface is the identity that IUnknown gives; every interface with
// an `iid` is served by query-interface. The count starts at 1: the creator's
// reference, which `new` hands over (hold it with Ptr<I>::Adopt).
//
// A class that serves more, or differently, overrides FindInterface.
template <class... Is>
class Implements : public Is... {
    static_assert(detail::FactoryBeforeKinds<Is...>::value,
                  "ISourceFactory must be directly followed by ISourceKinds in the list of interfaces");

public:
    Implements(const Implements&) = delete;
    Implements& operator=(const Implements&) = delete;

    int32_t QUELMAR_CALL QueryInterface(const GUID* iid, void** out) override {
        if (!out) return kInvalidArg;
        *out = nullptr;
        if (!iid) return kNoInterface;
        void* entry = FindInterface(*iid);
        if (!entry) return kNoInterface;
        *out = entry;
        AddRef();
        return kOk;
    }
    uint32_t QUELMAR_CALL AddRef() override {
        return static_cast<uint32_t>(count_.fetch_add(1, std::memory_order_relaxed) + 1);
    }
    uint32_t QUELMAR_CALL Release() override {
        int32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            delete this;
            return 0;
        }
        return static_cast<uint32_t>(left);
    }

protected:
    Implements() = default;
    virtual ~Implements() = default;

    // The entry for iid, or null. The default serves IUnknown as the first
    // interface and every interface of Is... that has a GUID.
    virtual void* FindInterface(const GUID& iid) {
        if (IsEqualGuid(iid, IUnknown::iid)) return Identity<Is...>();
        void* found = nullptr;
        ((found = found ? found : Match<Is>(iid)), ...);
        return found;
    }

    int32_t RefCount() const { return count_.load(); }

private:
    template <class First, class... Rest>
    void* Identity() {
        return static_cast<First*>(this);
    }
    template <class I>
    void* Match(const GUID& iid) {
        if constexpr (detail::HasIid<I>::value) {
            if (IsEqualGuid(iid, I::iid)) return static_cast<I*>(this);
        }
        return nullptr;
    }

    std::atomic<int32_t> count_{1};
};

}  // namespace quelmar

#endif
