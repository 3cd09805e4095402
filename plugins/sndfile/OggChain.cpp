#include "OggChain.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace quelmar::sndfile {

int CountChainedStreams(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return 0;
    // A page: "OggS", version, header type (bit 1: first page of a stream),
    // granule position, serial, sequence, checksum, segment count, then the
    // segment table, whose lengths add up to the page's body.
    constexpr int kHeader = 27;
    constexpr uint8_t kBeginsStream = 0x02;
    int chained = 0;
    bool pastHeaders = false;  // a page that does not begin a stream was seen
    for (;;) {
        uint8_t header[kHeader];
        if (!file.read(reinterpret_cast<char*>(header), kHeader)) break;
        if (std::memcmp(header, "OggS", 4) != 0 || header[4] != 0) break;  // damage: stop counting
        uint8_t table[255];
        const int segments = header[26];
        if (!file.read(reinterpret_cast<char*>(table), segments)) break;
        int body = 0;
        for (int i = 0; i < segments; ++i) body += table[i];
        if (header[5] & kBeginsStream) {
            if (pastHeaders) ++chained;
            pastHeaders = false;
        } else {
            pastHeaders = true;
        }
        if (!file.seekg(body, std::ios::cur)) break;
    }
    return chained;
}

}  // namespace quelmar::sndfile
