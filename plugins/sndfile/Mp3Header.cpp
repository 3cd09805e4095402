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

}  // namespace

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
