// SPDX-License-Identifier: MIT
// Speaker positions of channels as the shipped plug-ins carry them: a channel
// mask whose set bits, lowest first, name the channels in turn (the speaker bits
// of WAVE_FORMAT_EXTENSIBLE, in their order), the layouts assumed for a channel
// count when a file names none, and the order in which Ogg Vorbis and Opus
// streams hold their channels.
#ifndef QUELMAR_PLUGINS_COMMON_CHANNELLAYOUT_H
#define QUELMAR_PLUGINS_COMMON_CHANNELLAYOUT_H

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quelmar::channels {

// Speaker bits of a WAVE_FORMAT_EXTENSIBLE channel mask.
enum Speaker : uint32_t {
    kFrontLeft = 0x1,
    kFrontRight = 0x2,
    kFrontCenter = 0x4,
    kLowFrequency = 0x8,
    kBackLeft = 0x10,
    kBackRight = 0x20,
    kFrontLeftOfCenter = 0x40,
    kFrontRightOfCenter = 0x80,
    kBackCenter = 0x100,
    kSideLeft = 0x200,
    kSideRight = 0x400,
    kTopCenter = 0x800,
    kTopFrontLeft = 0x1000,
    kTopFrontCenter = 0x2000,
    kTopFrontRight = 0x4000,
    kTopBackLeft = 0x8000,
    kTopBackCenter = 0x10000,
    kTopBackRight = 0x20000,
};

// The positions a mask can name.
constexpr uint32_t kKnownSpeakers = 0x3FFFF;

inline int32_t CountOf(uint32_t mask) { return std::popcount(mask); }

// The mask of the default layout for 1 to 8 channels (mono, stereo, 3.0, quad,
// 5.0, 5.1, 6.1, 7.1), or 0 when there is none.
inline uint32_t DefaultMask(int32_t count) {
    constexpr uint32_t kStereo = kFrontLeft | kFrontRight;
    constexpr uint32_t k51 = kStereo | kFrontCenter | kLowFrequency | kBackLeft | kBackRight;
    switch (count) {
        case 1: return kFrontCenter;
        case 2: return kStereo;
        case 3: return kStereo | kFrontCenter;
        case 4: return kStereo | kBackLeft | kBackRight;
        case 5: return kStereo | kFrontCenter | kBackLeft | kBackRight;
        case 6: return k51;
        // 6.1 with side channels and a back centre: what FLAC, Vorbis and Opus
        // hold in seven channels.
        case 7: return kStereo | kFrontCenter | kLowFrequency | kBackCenter | kSideLeft | kSideRight;
        case 8: return k51 | kSideLeft | kSideRight;
        default: return 0;
    }
}

// `mask` when it names `count` known positions, otherwise the default layout of
// the count (0 when there is none).
inline uint32_t MaskFor(int32_t count, uint32_t mask) {
    return mask && (mask & ~kKnownSpeakers) == 0 && CountOf(mask) == count ? mask : DefaultMask(count);
}

// The positions of a mask in channel order.
inline std::vector<uint32_t> Positions(uint32_t mask) {
    std::vector<uint32_t> positions;
    for (uint32_t bit = 1; bit && bit <= mask; bit <<= 1)
        if (mask & bit) positions.push_back(bit);
    return positions;
}

// The positions of the channels of an Ogg Vorbis or Opus stream of 1 to 8
// channels in the order the stream holds them; empty for other counts, which
// have no defined order.
inline std::vector<uint32_t> VorbisOrder(int32_t count) {
    switch (count) {
        case 1: return {kFrontCenter};
        case 2: return {kFrontLeft, kFrontRight};
        case 3: return {kFrontLeft, kFrontCenter, kFrontRight};
        case 4: return {kFrontLeft, kFrontRight, kBackLeft, kBackRight};
        case 5: return {kFrontLeft, kFrontCenter, kFrontRight, kBackLeft, kBackRight};
        case 6: return {kFrontLeft, kFrontCenter, kFrontRight, kBackLeft, kBackRight, kLowFrequency};
        case 7: return {kFrontLeft, kFrontCenter, kFrontRight, kSideLeft, kSideRight, kBackCenter, kLowFrequency};
        case 8:
            return {kFrontLeft, kFrontCenter, kFrontRight, kSideLeft, kSideRight, kBackLeft, kBackRight, kLowFrequency};
        default: return {};
    }
}

// For each position of `to` (in order), the index of the channel of `from`
// that goes there: the channel at the same position, otherwise the channels of
// `from` that found no such place, in their order (so a 5.1 with side channels
// fills the back slots of another 5.1). Both lists have one entry per channel.
inline std::vector<int32_t> Placement(const std::vector<uint32_t>& from, const std::vector<uint32_t>& to) {
    std::vector<int32_t> source(to.size(), -1);
    std::vector<bool> placed(from.size(), false);
    for (size_t t = 0; t < to.size(); ++t)
        for (size_t f = 0; f < from.size(); ++f)
            if (!placed[f] && from[f] == to[t]) {
                source[t] = static_cast<int32_t>(f);
                placed[f] = true;
                break;
            }
    size_t next = 0;
    for (size_t t = 0; t < to.size(); ++t) {
        if (source[t] >= 0) continue;
        while (next < from.size() && placed[next]) ++next;
        if (next == from.size()) break;
        source[t] = static_cast<int32_t>(next);
        placed[next] = true;
    }
    return source;
}

// True when a placement moves no channel.
inline bool IsIdentity(const std::vector<int32_t>& placement) {
    for (size_t i = 0; i < placement.size(); ++i)
        if (placement[i] != static_cast<int32_t>(i)) return false;
    return true;
}

// Reorders `frames` interleaved frames in place: output channel c takes input
// channel placement[c]. `sampleBytes` is the size of one sample.
inline void Reorder(void* data, size_t frames, const std::vector<int32_t>& placement, size_t sampleBytes) {
    const size_t channels = placement.size();
    const size_t frameBytes = channels * sampleBytes;
    auto* bytes = static_cast<uint8_t*>(data);
    uint8_t frame[32 * 8];
    if (frameBytes > sizeof frame) return;
    for (size_t f = 0; f < frames; ++f, bytes += frameBytes) {
        std::memcpy(frame, bytes, frameBytes);
        for (size_t c = 0; c < channels; ++c)
            std::memcpy(bytes + c * sampleBytes, frame + static_cast<size_t>(placement[c]) * sampleBytes, sampleBytes);
    }
}

}  // namespace quelmar::channels

#endif
