// SPDX-License-Identifier: MIT
// RIFF WAVE files of more than 4 GiB written by programs that did not switch
// to RF64: their 32-bit sizes wrap, so the header announces a fraction of the
// audio (and a reader that trusts it looks for chunks in the middle of it).
#ifndef QUELMAR_PLUGINS_COMMON_WAVSIZES_H
#define QUELMAR_PLUGINS_COMMON_WAVSIZES_H

#include <cstdint>
#include <cstring>
#include <string>

#include "core/platform/Files.h"

namespace quelmar::wav {

struct WrappedData {
    int64_t offset = -1;  // where the audio data begins; -1 when the sizes did not wrap
    int64_t size = 0;     // its real size: from there to the end of the file
    int64_t sizeField = 0;  // where the header holds the data chunk's 32-bit size
    // From its format chunk: 1 integer PCM, 3 floating point (also for
    // WAVE_FORMAT_EXTENSIBLE of those), other codings as they are.
    uint16_t coding = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bits = 0;
};

// A plain WAVE file, more than 4 GiB long, whose data chunk runs to the end of
// the file with the real size cut to 32 bits in its header. `path` is in the
// system's own form.
inline WrappedData FindWrappedData(const std::string& path) {
    WrappedData found;
    constexpr int64_t k4GiB = int64_t(1) << 32;
    if (platform::SizeOfFile(path) <= k4GiB) return found;  // the usual case, without opening the file
    const platform::ReadOnlyFile file(path);
    const int64_t length = file.Length();
    if (length <= k4GiB) return found;
    auto u32 = [](const char* p) {
        const auto* b = reinterpret_cast<const uint8_t*>(p);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    };
    char head[12];
    if (!file.ReadAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return found;
    // The chunks before the audio are small; a few dozen of them at most.
    int64_t at = 12;
    for (int chunks = 0; chunks < 64 && at + 8 <= length; ++chunks) {
        char chunk[8];
        if (!file.ReadAt(at, chunk, 8)) return found;
        const uint32_t size = u32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            char fmt[40] = {0};
            if (!file.ReadAt(at + 8, fmt, size >= 40 ? 40 : 16)) return found;
            found.coding = static_cast<uint16_t>(u32(fmt) & 0xFFFF);
            found.channels = static_cast<uint16_t>(u32(fmt) >> 16);
            found.sampleRate = u32(fmt + 4);
            found.bits = static_cast<uint16_t>(u32(fmt + 12) >> 16);
            if (found.coding == 0xFFFE && size >= 40) found.coding = static_cast<uint16_t>(u32(fmt + 24) & 0xFFFF);
        }
        if (std::memcmp(chunk, "data", 4) == 0) {
            const int64_t rest = length - (at + 8);
            if (rest > k4GiB && static_cast<uint32_t>(rest) == size) {
                found.offset = at + 8;
                found.size = rest;
                found.sizeField = at + 4;
            }
            return found;
        }
        at += 8 + size + (size & 1);
    }
    return found;
}

}  // namespace quelmar::wav

#endif
