// SPDX-License-Identifier: MIT
#include "Mp3Header.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace quelmar::sndfile {

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The size of the ID3v2 tag at the start of `head` (with its footer), or 0.
int64_t Id3v2Size(const uint8_t* head, size_t size) {
    if (size < 10 || std::memcmp(head, "ID3", 3) != 0) return 0;
    int64_t tag = 10 + ((int64_t(head[6] & 0x7f) << 21) | (int64_t(head[7] & 0x7f) << 14) |
                        (int64_t(head[8] & 0x7f) << 7) | int64_t(head[9] & 0x7f));
    if (head[5] & 0x10) tag += 10;
    return tag;
}

// One MPEG audio frame header: its bit rate index and the frame's length in
// bytes, or a length of 0 when the four bytes are not a frame header (or one of
// the free format, whose length the header does not give).
struct FrameHeader {
    int bitrate = 0;
    int length = 0;
    int samples = 0;  // a channel's samples that the frame decodes to
};

// What a frame header says of the stream's format: version, layer, rate and
// whether it is mono. Stereo, joint stereo and dual channel all decode to two
// channels, and encoders mark a header frame stereo before joint-stereo audio.
uint8_t StreamLayout(const uint8_t* p) {
    const bool mono = (p[3] >> 6) == 3;
    return static_cast<uint8_t>((p[1] & 0x1E) << 3 | (p[2] & 0x0C) | (mono ? 1 : 0));
}

FrameHeader ParseFrameHeader(const uint8_t* p) {
    FrameHeader h;
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return h;
    const int version = (p[1] >> 3) & 3;  // 0: MPEG-2.5, 2: MPEG-2, 3: MPEG-1
    const int layer = (p[1] >> 1) & 3;    // 1: III, 2: II, 3: I
    const int index = p[2] >> 4, rateIndex = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1;
    if (version == 1 || layer == 0 || index == 0 || index == 15 || rateIndex == 3) return h;
    static const int kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int kbps = kBitrates[mpeg1 ? 0 : 1][3 - layer][index];
    h.bitrate = index;
    h.samples = layer == 3 ? 384 : layer == 1 && !mpeg1 ? 576 : 1152;
    if (layer == 3)  // layer I: slots of four bytes
        h.length = (12 * kbps * 1000 / rate + padding) * 4;
    else
        h.length = (layer == 1 && !mpeg1 ? 72 : 144) * kbps * 1000 / rate + padding;
    return h;
}

}  // namespace

MpegFrames WalkFrames(const std::string& path) {
    MpegFrames result;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return result;
    const int64_t size = file.tellg();
    // The file is read in blocks; a frame header that straddles two is read
    // again at the start of the next.
    std::vector<uint8_t> block(1 << 20);
    int64_t blockStart = 0;
    size_t filled = 0;
    auto load = [&](int64_t at) {
        file.clear();
        file.seekg(at);
        file.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
        blockStart = at;
        filled = static_cast<size_t>(file.gcount());
    };
    load(0);
    int64_t at = Id3v2Size(block.data(), filled);
    bool first = true;
    int bitrate = -1;
    uint8_t layout = 0;  // version, layer, rate and mode of the first frame
    for (;;) {
        if (at >= size) return result;  // the end, after a whole frame
        if (at < blockStart || at + 10 > blockStart + static_cast<int64_t>(filled)) load(at);
        const uint8_t* p = block.data() + (at - blockStart);
        const size_t left = filled - static_cast<size_t>(at - blockStart);
        const FrameHeader h = left >= 4 ? ParseFrameHeader(p) : FrameHeader{};
        if (h.length == 0 || at + h.length > size) {
            // Tags at the end, or zeros that pad it, are not damage.
            const bool tag = (left >= 3 && std::memcmp(p, "TAG", 3) == 0) ||
                             (left >= 8 && std::memcmp(p, "APETAGEX", 8) == 0) ||
                             (left >= 6 && std::memcmp(p, "LYRICS", 6) == 0);
            bool zeros = static_cast<int64_t>(left) == size - at;
            for (size_t i = 0; zeros && i < left; ++i) zeros = p[i] == 0;
            result.damaged = !tag && !zeros && !first;
            return result;
        }
        if (first) {
            // Xing and Info sit after the side information, VBRI 32 bytes after
            // the header; all within the first frame.
            const size_t room = std::min<size_t>(static_cast<size_t>(h.length), left);
            for (size_t i = 4; i + 4 <= std::min<size_t>(room, 200); ++i)
                if (std::memcmp(p + i, "Xing", 4) == 0 || std::memcmp(p + i, "Info", 4) == 0 ||
                    std::memcmp(p + i, "VBRI", 4) == 0)
                    result.lengthHeader = true;
            layout = StreamLayout(p);
            first = false;
        } else if (StreamLayout(p) != layout) {
            result.formatChanges = true;
        }
        if (bitrate >= 0 && h.bitrate != bitrate) result.bitrateChanges = true;
        bitrate = h.bitrate;
        result.samples += h.samples;
        at += h.length;
    }
}

int64_t BytesBeyondAnnouncedStream(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return 0;
    const int64_t size = file.tellg();
    // What the first frame's header holds, after an ID3v2 tag.
    std::vector<uint8_t> head(4096);
    file.seekg(0);
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    int64_t start = 0;
    if (head.size() >= 10 && std::memcmp(head.data(), "ID3", 3) == 0) {
        start = 10 + ((int64_t(head[6] & 0x7f) << 21) | (int64_t(head[7] & 0x7f) << 14) |
                      (int64_t(head[8] & 0x7f) << 7) | int64_t(head[9] & 0x7f));
        if (head[5] & 0x10) start += 10;  // footer
        file.clear();
        file.seekg(start);
        head.assign(4096, 0);
        file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<size_t>(file.gcount()));
    }
    // The tag sits within the first frame, after the side information.
    const size_t window = std::min<size_t>(head.size(), 200);
    for (size_t i = 0; i + 16 <= window; ++i) {
        if (std::memcmp(&head[i], "Xing", 4) != 0 && std::memcmp(&head[i], "Info", 4) != 0) continue;
        const uint32_t flags = BigEndian32(&head[i + 4]);
        if (!(flags & 0x2)) return 0;  // no stream size
        const size_t at = i + 8 + ((flags & 0x1) ? 4 : 0);
        if (at + 4 > head.size()) return 0;
        const int64_t announced = BigEndian32(&head[at]);
        int64_t end = size;
        // An ID3v1 tag at the end is not audio.
        char tail[3] = {0};
        file.clear();
        if (size >= 128 && file.seekg(size - 128) && file.read(tail, 3) && std::memcmp(tail, "TAG", 3) == 0)
            end -= 128;
        const int64_t beyond = end - start - announced;
        return beyond > announced / 100 + 2048 || -beyond > announced / 100 + 2048 ? beyond : 0;
    }
    return 0;
}

bool LooksLikeMpegAudio(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    uint8_t head[4] = {0};
    if (!file.read(reinterpret_cast<char*>(head), 4)) return false;
    if (std::memcmp(head, "ID3", 3) == 0) return true;
    // Frame sync (11 bits), a version other than the reserved one, a layer.
    return head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 && (head[1] & 0x18) != 0x08 && (head[1] & 0x06) != 0;
}

}  // namespace quelmar::sndfile
