// SPDX-License-Identifier: MIT
// The header of a WAV file written to a stream, whose length is not known when
// the header leaves: its RIFF and data sizes are 0xFFFFFFFF, the form that
// players and decoders read as "to the end of the stream".
#include "ChannelLayout.h"
#include "Sndfile.h"

namespace quelmar::sndfile {

namespace {

void Put16(std::string& to, uint32_t v) {
    to += static_cast<char>(v & 0xff);
    to += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& to, uint32_t v) {
    Put16(to, v & 0xffff);
    Put16(to, v >> 16);
}

}  // namespace

bool StreamsContainer(const std::string& container) {
    for (const char* c : {"wav", "flac", "ogg", "opus", "mp3"})
        if (kit::ExtensionSet::EqualNoCase(container, c)) return true;
    return false;
}

std::string StreamedWavHeader(const AudioFormat& format, uint32_t mask) {
    constexpr uint32_t kUnknown = 0xFFFFFFFF;
    const uint32_t blockAlign = static_cast<uint32_t>(format.channels) * static_cast<uint32_t>(format.bitsPerSample / 8);
    // More than two channels need WAVE_FORMAT_EXTENSIBLE for their positions, as
    // in the files the sink writes.
    const bool extensible = format.channels > 2;
    std::string h = "RIFF";
    Put32(h, kUnknown);
    h += "WAVEfmt ";
    Put32(h, extensible ? 40 : 16);
    Put16(h, extensible ? 0xFFFE : 1);
    Put16(h, static_cast<uint32_t>(format.channels));
    Put32(h, static_cast<uint32_t>(format.sampleRate));
    Put32(h, static_cast<uint32_t>(format.sampleRate) * blockAlign);
    Put16(h, blockAlign);
    Put16(h, static_cast<uint32_t>(format.bitsPerSample));
    if (extensible) {
        Put16(h, 22);
        Put16(h, static_cast<uint32_t>(format.bitsPerSample));
        Put32(h, mask);
        // KSDATAFORMAT_SUBTYPE_PCM
        static const unsigned char kPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                               0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        h.append(reinterpret_cast<const char*>(kPcm), sizeof kPcm);
    }
    h += "data";
    Put32(h, kUnknown);
    return h;
}

}  // namespace quelmar::sndfile
