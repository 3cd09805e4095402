// SPDX-License-Identifier: MIT
// What every operation of the SDK's interfaces may take and return, and the
// layout of the plain types, checked by the compiler for the target it builds
// for (32-bit and 64-bit Windows, Linux): each value that crosses a module
// boundary has the same size for every compiler of that target.
#ifndef QUELMAR_TESTS_HEADERS_ABI_CHECK_H
#define QUELMAR_TESTS_HEADERS_ABI_CHECK_H

#include <quelmar/Plugin.h>
#include <quelmar/Quelmar.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace quelmar::abi_check {

// Values of a fixed size on every target: the exact-width integers, bool, the
// SDK's enumerations (each with a fixed underlying type), and pointers, whose
// size is the target's. `long`, `wchar_t` and the like (4 bytes on Windows, 8 or
// 4 elsewhere) are not among them.
template <class T>
constexpr bool kFixedSize = std::is_same_v<T, bool> || std::is_same_v<T, char> || std::is_same_v<T, int8_t> ||
                            std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
                            std::is_same_v<T, uint16_t> || std::is_same_v<T, int32_t> ||
                            std::is_same_v<T, uint32_t> || std::is_same_v<T, int64_t> ||
                            std::is_same_v<T, uint64_t>;
template <class T>
constexpr bool kEnumOfFixedSize = [] {
    if constexpr (std::is_enum_v<T>)
        return kFixedSize<std::underlying_type_t<T>>;
    else
        return false;
}();

// A value that passes a module boundary: what a pointer or reference points at
// must itself be an ABI value, an SDK structure or an interface.
template <class T>
constexpr bool kAbiValue = [] {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_void_v<U> || kFixedSize<U> || kEnumOfFixedSize<U>)
        return true;
    else if constexpr (std::is_pointer_v<U>)
        return std::is_void_v<std::remove_cv_t<std::remove_pointer_t<U>>> ||
               std::is_class_v<std::remove_pointer_t<U>> || kAbiValue<std::remove_pointer_t<U>>;
    else if constexpr (std::is_reference_v<U>)
        return std::is_class_v<std::remove_reference_t<U>> || kAbiValue<std::remove_reference_t<U>>;
    else
        return false;
}();

template <class Operation>
struct Signature;
template <class R, class C, class... Args>
struct Signature<R (QUELMAR_CALL C::*)(Args...)> {
    static constexpr bool ok = kAbiValue<R> && (kAbiValue<Args> && ...);
};

#define QUELMAR_ABI_OPERATION(Interface, Operation)                                  \
    static_assert(::quelmar::abi_check::Signature<decltype(&::quelmar::Interface::Operation)>::ok, \
                  #Interface "::" #Operation " passes a value whose size differs between compilers")

// An interface is one table pointer.
#define QUELMAR_ABI_INTERFACE(Interface)                                                     \
    static_assert(sizeof(::quelmar::Interface) == sizeof(void*) &&                           \
                      alignof(::quelmar::Interface) == alignof(void*) &&                     \
                      std::is_polymorphic_v<::quelmar::Interface>,                           \
                  #Interface " is not exactly one table pointer")

// The plain structures, field by field.
static_assert(sizeof(GUID) == 16 && alignof(GUID) == 4 && offsetof(GUID, data2) == 4 && offsetof(GUID, data3) == 6 &&
              offsetof(GUID, data4) == 8);
static_assert(sizeof(AudioFormat) == 12 && alignof(AudioFormat) == 4 && offsetof(AudioFormat, bitsPerSample) == 4 &&
              offsetof(AudioFormat, channels) == 8);
static_assert(sizeof(ComponentOrigin) == 260 && offsetof(ComponentOrigin, index) == 256);

// An object with several interfaces holds one table pointer for each, in the
// order of its bases: the decoder's counted table lies one pointer behind its
// factory's, where the manager looks for it.
struct TwoTables : ISourceFactory, ISourceKinds {};
static_assert(sizeof(TwoTables) == 2 * sizeof(void*));

#if defined(_WIN32) && !defined(_WIN64)
// 32-bit Windows: interface operations use __stdcall, the plain exports cdecl.
static_assert(std::is_same_v<decltype(&IUnknown::Release), uint32_t (__attribute__((stdcall)) IUnknown::*)()>);
#endif
static_assert(std::is_same_v<decltype(&QORV_PLUGIN_GetPrimaryAudioObject), bool (*)(IComponent**)> &&
                  std::is_same_v<decltype(&QORV_PLUGIN_ReadyToFinish), bool (*)()>,
              "the plug-in exports use the default C convention");

}  // namespace quelmar::abi_check

#endif
