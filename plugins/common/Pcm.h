// SPDX-License-Identifier: MIT
// Packed PCM as the shipped plug-ins exchange it: 8-bit unsigned, 16, 24 and
// 32-bit signed little-endian integers, channels interleaved.
#ifndef QUELMAR_PLUGINS_COMMON_PCM_H
#define QUELMAR_PLUGINS_COMMON_PCM_H

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "quelmar/Types.h"

namespace quelmar::pcm {

inline bool SupportedBits(int32_t bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// A format the shipped plug-ins can carry: known bit depth, 1 to 32 channels and a
// rate that leaves the byte rate within 32 bits.
inline bool Usable(const AudioFormat& f) {
    return SupportedBits(f.bitsPerSample) && f.channels >= 1 && f.channels <= 32 && f.sampleRate >= 1 &&
           f.sampleRate <= 2000000;
}

inline int32_t FrameBytes(const AudioFormat& f) { return f.bitsPerSample / 8 * f.channels; }

// One sample as a left-justified 32-bit value (full scale is the int32 range).
inline int32_t Load(const uint8_t* p, int32_t bits) {
    switch (bits) {
        case 8:
            return static_cast<int32_t>((static_cast<uint32_t>(p[0]) ^ 0x80u) << 24);
        case 16:
            return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 24));
        case 24:
            return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                        (static_cast<uint32_t>(p[2]) << 24));
        default:
            return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                        (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
    }
}

// Stores the top `bits` of a left-justified value (exact when it came from a
// sample of that depth or less).
inline void Store(uint8_t* p, int32_t bits, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    switch (bits) {
        case 8:
            p[0] = static_cast<uint8_t>((v >> 24) ^ 0x80u);
            break;
        case 16:
            p[0] = static_cast<uint8_t>(v >> 16);
            p[1] = static_cast<uint8_t>(v >> 24);
            break;
        case 24:
            p[0] = static_cast<uint8_t>(v >> 8);
            p[1] = static_cast<uint8_t>(v >> 16);
            p[2] = static_cast<uint8_t>(v >> 24);
            break;
        default:
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v >> 16);
            p[3] = static_cast<uint8_t>(v >> 24);
            break;
    }
}

// A sample in [-1, 1) as a double.
inline double LoadReal(const uint8_t* p, int32_t bits) { return Load(p, bits) * (1.0 / 2147483648.0); }

// Rounds x (full scale [-1, 1)) to the nearest `bits`-bit value, clipping.
inline void StoreReal(uint8_t* p, int32_t bits, double x) {
    const double scale = std::ldexp(1.0, bits - 1);
    double v = std::nearbyint(x * scale);
    const double top = scale - 1.0;
    if (v > top) v = top;
    if (v < -scale) v = -scale;
    int64_t q = static_cast<int64_t>(v);
    int32_t left = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(q) << (32 - bits)));
    Store(p, bits, left);
}

namespace detail {

// Rounds to the nearest integer, ties to even, for |x| < 2^51 (the default
// floating-point rounding of the addition does the work; no library call).
// The addition must round to double: x87 arithmetic keeps 64 bits of mantissa
// and the result would come out truncated.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round to double (on 32-bit x86: -msse2 -mfpmath=sse)");
inline double RoundNearest(double x) {
    constexpr double kMagic = 6755399441055744.0;  // 1.5 * 2^52
    const double shifted = x + kMagic;
    return shifted - kMagic;
}

// Returns the number of values that lay beyond full scale and were clipped.
template <int Bits>
inline size_t StoreRealAs(uint8_t* out, const double* values, size_t count) {
    constexpr double kScale = static_cast<double>(int64_t(1) << (Bits - 1));
    size_t clipped = 0;
    for (size_t i = 0; i < count; ++i) {
        double v = values[i] * kScale;
        // Values beyond full scale by half a step or more are clipped and counted;
        // the top value of a deeper format, which rounds past the last step, is
        // clipped without counting.
        if (v > kScale - 1 || v < -kScale) {
            clipped += v >= kScale + 0.5 || v < -kScale - 0.5;
            v = v > 0 ? kScale - 1 : -kScale;
        }
        const auto q = static_cast<int64_t>(RoundNearest(v));
        Store(out + i * (Bits / 8), Bits,
              static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(q) << (32 - Bits))));
    }
    return clipped;
}

template <int Bits>
inline void LoadRealAs(const uint8_t* in, double* values, size_t count) {
    for (size_t i = 0; i < count; ++i) values[i] = Load(in + i * (Bits / 8), Bits) * (1.0 / 2147483648.0);
}

}  // namespace detail

// StoreReal and LoadReal over a block of samples. StoreRealBlock returns how many
// values it clipped.
inline size_t StoreRealBlock(uint8_t* out, int32_t bits, const double* values, size_t count) {
    switch (bits) {
        case 8: return detail::StoreRealAs<8>(out, values, count);
        case 16: return detail::StoreRealAs<16>(out, values, count);
        case 24: return detail::StoreRealAs<24>(out, values, count);
        default: return detail::StoreRealAs<32>(out, values, count);
    }
}

inline void LoadRealBlock(const uint8_t* in, int32_t bits, double* values, size_t count) {
    switch (bits) {
        case 8: detail::LoadRealAs<8>(in, values, count); break;
        case 16: detail::LoadRealAs<16>(in, values, count); break;
        case 24: detail::LoadRealAs<24>(in, values, count); break;
        default: detail::LoadRealAs<32>(in, values, count); break;
    }
}

}  // namespace quelmar::pcm

#endif
