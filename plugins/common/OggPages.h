// SPDX-License-Identifier: MIT
// What the page headers of an Ogg file tell about it as a whole, without
// decoding: logical streams chained one after another (what joining two Ogg
// files gives; some decoders read only the first), and whether the file ends
// where its last stream does.
#ifndef QUELMAR_PLUGINS_COMMON_OGGPAGES_H
#define QUELMAR_PLUGINS_COMMON_OGGPAGES_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/platform/Files.h"

namespace quelmar::ogg {

struct PageSummary {
    bool ogg = false;          // the file begins with an Ogg page
    int chainedStreams = 0;    // streams that begin after another one has ended
    bool endsCleanly = false;  // the last page is whole and ends its stream
    bool hasAudio = false;     // a page ends audio (a granule position other than
                               // 0 and -1), so the codec's headers are complete
    bool codecChanges = false; // a chained stream is of another codec than the first
    bool audioInOnePage = false;  // the first page that ends audio also ends the
                                  // stream: all of a short stream's audio is in it
};

// Walks the page headers of `path`, skipping the page bodies.
inline PageSummary ReadPages(const std::string& path) {
    PageSummary summary;
    const platform::ReadOnlyFile file(path);
    const int64_t length = file.Length();
    if (length < 0) return summary;
    // A page: "OggS", version, header type (0x02 first page of a stream, 0x04
    // last page), granule position, serial, sequence, checksum, segment count,
    // then the segment table, whose lengths add up to the page's body.
    constexpr int kHeader = 27;
    constexpr uint8_t kBeginsStream = 0x02, kEndsStream = 0x04;
    bool pastHeaders = false;  // a page that does not begin a stream was seen
    std::string firstCodec;    // how the first stream's first packet begins
    for (int64_t at = 0;;) {
        uint8_t header[kHeader];
        if (!file.ReadAt(at, header, kHeader)) break;  // a part page
        if (std::memcmp(header, "OggS", 4) != 0 || header[4] != 0) break;  // damage
        summary.ogg = true;
        uint8_t table[255];
        const int segments = header[26];
        if (!file.ReadAt(at + kHeader, table, static_cast<size_t>(segments))) break;
        int body = 0;
        for (int i = 0; i < segments; ++i) body += table[i];
        uint64_t granule = 0;
        for (int i = 13; i >= 6; --i) granule = granule << 8 | header[i];
        if (granule != 0 && granule != ~uint64_t(0) && !summary.hasAudio) {
            summary.hasAudio = true;
            summary.audioInOnePage = (header[5] & kEndsStream) != 0;
        }
        const int64_t bodyAt = at + kHeader + segments;
        if (header[5] & kBeginsStream) {
            // The first packet names the codec ("\x01vorbis", "OpusHead", "\x7f" "FLAC", ...);
            // of a body cut short by the file's end, what is there.
            char codec[8] = {0};
            const int64_t there = std::max<int64_t>(0, std::min<int64_t>(body < 8 ? body : 8, length - bodyAt));
            file.ReadAt(bodyAt, codec, static_cast<size_t>(there));
            const std::string name(codec, static_cast<size_t>(body < 8 ? body : 8));
            if (firstCodec.empty()) firstCodec = name;
            else if (name != firstCodec) summary.codecChanges = true;
            if (pastHeaders) ++summary.chainedStreams;
            pastHeaders = false;
        } else {
            pastHeaders = true;
        }
        // A clean end falls exactly after a page that ends its stream.
        at = bodyAt + body;
        if (at >= length) {
            summary.endsCleanly = at == length && (header[5] & kEndsStream);
            break;
        }
    }
    return summary;
}

}  // namespace quelmar::ogg

#endif
