// The speaker positions that the shipped plug-ins assume for a channel count when
// a file names none: the usual layouts, with the channels in WAVE order (the order
// of the speaker bits of WAVE_FORMAT_EXTENSIBLE).
#ifndef QUELMAR_PLUGINS_COMMON_CHANNELLAYOUT_H
#define QUELMAR_PLUGINS_COMMON_CHANNELLAYOUT_H

#include <cstdint>

namespace quelmar::channels {

// Speaker bits of a WAVE_FORMAT_EXTENSIBLE channel mask.
enum Speaker : uint32_t {
    kFrontLeft = 0x1,
    kFrontRight = 0x2,
    kFrontCenter = 0x4,
    kLowFrequency = 0x8,
    kBackLeft = 0x10,
    kBackRight = 0x20,
    kBackCenter = 0x100,
    kSideLeft = 0x200,
    kSideRight = 0x400,
};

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
        case 7: return k51 | kBackCenter;
        case 8: return k51 | kSideLeft | kSideRight;
        default: return 0;
    }
}

}  // namespace quelmar::channels

#endif
