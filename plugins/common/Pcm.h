// Packed PCM as the shipped plug-ins exchange it: 8-bit unsigned, 16, 24 and
// 32-bit signed little-endian integers, channels interleaved.
#ifndef QUELMAR_PLUGINS_COMMON_PCM_H
#define QUELMAR_PLUGINS_COMMON_PCM_H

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

}  // namespace quelmar::pcm

#endif
