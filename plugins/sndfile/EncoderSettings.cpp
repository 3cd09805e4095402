// SPDX-License-Identifier: MIT
// The settings of the libsndfile encoder's containers (bit rate, quality,
// compression), and how each becomes libsndfile's commands. libsndfile takes
// one "compression level" between 0 and 1 for every codec and maps it to the
// codec's own scale; the mappings below invert its mappings so that the value
// the user gives is the one the codec receives.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "Sndfile.h"

namespace quelmar::sndfile {

namespace {

using kit::ExtensionSet;

enum class Codec { kNone, kMp3, kVorbis, kOpus, kFlac };

Codec CodecOf(const std::string& container) {
    if (ExtensionSet::EqualNoCase(container, "mp3")) return Codec::kMp3;
    if (ExtensionSet::EqualNoCase(container, "ogg")) return Codec::kVorbis;
    if (ExtensionSet::EqualNoCase(container, "opus")) return Codec::kOpus;
    if (ExtensionSet::EqualNoCase(container, "flac")) return Codec::kFlac;
    return Codec::kNone;
}

// The highest MP3 bit rate for a sample rate, by MPEG version (libsndfile maps
// its level to the range of the version; MPEG 1 starts at 32 kb/s).
int32_t Mp3Highest(int32_t rate) { return rate >= 32000 ? 320 : rate >= 16000 ? 160 : 64; }
int32_t Mp3Lowest(int32_t rate) { return rate >= 32000 ? 32 : 8; }

// Vorbis's nominal bit rates of its quality steps 0..10 for two channels (kb/s),
// as libvorbis aims at them at 44.1 and 48 kHz.
constexpr double kVorbisStereoRates[] = {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 500};

// The quality (0..10, fractional) whose nominal rate is `kbps` for `channels`.
double VorbisQualityFor(int32_t kbps, int32_t channels) {
    const double stereo = kbps * 2.0 / std::max(channels, 1);
    const double* rates = kVorbisStereoRates;
    const int steps = static_cast<int>(std::size(kVorbisStereoRates));
    if (stereo <= rates[0]) return 0;
    for (int q = 1; q < steps; ++q)
        if (stereo <= rates[q]) return q - 1 + (stereo - rates[q - 1]) / (rates[q] - rates[q - 1]);
    return steps - 1;
}

int32_t PerChannelRange(double stereoRate, int32_t channels) {
    return static_cast<int32_t>(std::lround(stereoRate * std::max(channels, 1) / 2.0));
}

}  // namespace

bool DescribeSetting(const std::string& container, const AudioFormat& accepted, int32_t setting,
                     EncoderSettingRange* out) {
    const int32_t channels = std::max(accepted.channels, 1);
    switch (CodecOf(container)) {
        case Codec::kMp3:
            if (setting == kEncoderBitrate) {
                *out = {Mp3Lowest(accepted.sampleRate), Mp3Highest(accepted.sampleRate),
                        std::min(192, Mp3Highest(accepted.sampleRate)), 0,
                        "MP3 constant bit rate in kb/s (LAME takes the nearest rate MPEG has)"};
                return true;
            }
            if (setting == kEncoderQuality) {
                *out = {0, 9, 2, 1, "LAME VBR quality: 0 best and largest .. 9 smallest"};
                return true;
            }
            return false;
        case Codec::kVorbis:
            if (setting == kEncoderBitrate) {
                *out = {PerChannelRange(kVorbisStereoRates[0], channels),
                        PerChannelRange(kVorbisStereoRates[std::size(kVorbisStereoRates) - 1], channels),
                        PerChannelRange(160, channels), 0,
                        "Vorbis nominal bit rate in kb/s, through the VBR quality that aims at it"};
                return true;
            }
            if (setting == kEncoderQuality) {
                *out = {0, 10, 5, 1, "Vorbis VBR quality: 0 smallest .. 10 best and largest"};
                return true;
            }
            return false;
        case Codec::kOpus:
            if (setting == kEncoderBitrate) {
                *out = {6 * channels, 256 * channels, 64 * channels, 1, "Opus target bit rate in kb/s (VBR)"};
                return true;
            }
            return false;
        case Codec::kFlac:
            if (setting == kEncoderCompression) {
                *out = {0, 8, 5, 1, "FLAC compression level: 0 fastest .. 8 smallest"};
                return true;
            }
            return false;
        case Codec::kNone:
            return false;
    }
    return false;
}

bool ApplySettings(SNDFILE* file, const std::string& container, const AudioFormat& accepted,
                   const EncoderChoice& choice, std::string* error) {
    // Every setting in force: the one chosen, or the container's default.
    int32_t setting = choice.setting, value = choice.value;
    EncoderSettingRange range{};
    if (setting && (!DescribeSetting(container, accepted, setting, &range) || value < range.lowest ||
                    value > range.highest)) {
        // The container changed after the setting was given.
        *error = "the container " + container + " does not take that encoder setting";
        return false;
    }
    if (!setting) {
        for (const int32_t s : {kEncoderBitrate, kEncoderQuality, kEncoderCompression}) {
            EncoderSettingRange range{};
            if (DescribeSetting(container, accepted, s, &range) && range.inForce) {
                setting = s;
                value = range.defaultValue;
            }
        }
        if (!setting) return true;
    }
    const int32_t channels = std::max(accepted.channels, 1);
    double level = 0;
    int mode = -1;  // an SF_BITRATE_MODE_*, or none
    switch (CodecOf(container)) {
        case Codec::kMp3:
            if (setting == kEncoderQuality) {
                mode = SF_BITRATE_MODE_VARIABLE;
                level = value / 10.0;  // LAME's VBR quality is level x 10
            } else {
                // libsndfile's rate is highest - level x (highest - lowest), truncated:
                // aim half a kb/s above the wanted rate.
                mode = SF_BITRATE_MODE_CONSTANT;
                const double highest = Mp3Highest(accepted.sampleRate);
                const double lowest = accepted.sampleRate >= 32000 ? 32 : 8;
                level = (highest - value - 0.5) / (highest - lowest);
            }
            break;
        case Codec::kVorbis:
            level = 1.0 - (setting == kEncoderQuality ? value : VorbisQualityFor(value, channels)) / 10.0;
            break;
        case Codec::kOpus:
            // libsndfile: bits per second per channel = (1 - level) x 250000 + 6000.
            level = 1.0 - ((value * 1000.0 / channels + 0.5) - 6000.0) / 250000.0;
            break;
        case Codec::kFlac:
            level = value / 8.0;
            break;
        case Codec::kNone:
            return true;
    }
    level = std::clamp(level, 0.0, 1.0);
    // The level first: a change of the MP3 mode applies the level kept, and
    // refuses while there is none.
    if (sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE) {
        *error = "libsndfile refused the encoder setting";
        return false;
    }
    if (mode >= 0 && sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode) != SF_TRUE) {
        *error = "libsndfile refused the bit-rate mode";
        return false;
    }
    return true;
}

}  // namespace quelmar::sndfile
