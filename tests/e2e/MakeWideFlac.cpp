// SPDX-License-Identifier: MIT
// Writes a FLAC file of 32-bit samples, which libFLAC encodes since 1.4 and
// which neither sox nor FFmpeg's encoder writes: a 1 kHz tone at three quarters
// of full scale in every channel, whose lowest bits are not zero (each sample
// is odd), so that a decoder that drops bits shows it. OUT.oga is FLAC in Ogg.
//
//   e2e_make_wide_flac OUT.flac|OUT.oga SECONDS [RATE CHANNELS]
#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: e2e_make_wide_flac OUT.flac|OUT.oga SECONDS [RATE CHANNELS]\n");
        return 1;
    }
    const unsigned rate = argc == 5 ? static_cast<unsigned>(std::atoi(argv[3])) : 44100;
    const unsigned channels = argc == 5 ? static_cast<unsigned>(std::atoi(argv[4])) : 2;
    const auto frames = static_cast<unsigned>(std::atof(argv[2]) * rate + 0.5);
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (!encoder) return 1;
    FLAC__stream_encoder_set_channels(encoder, channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 32);
    FLAC__stream_encoder_set_sample_rate(encoder, rate);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, frames);
    const std::string path = argv[1];
    const bool ogg = path.size() > 4 && path.compare(path.size() - 4, 4, ".oga") == 0;
    const auto init = ogg ? FLAC__stream_encoder_init_ogg_file : FLAC__stream_encoder_init_file;
    if (init(encoder, argv[1], nullptr, nullptr) != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        std::fprintf(stderr, "e2e_make_wide_flac: cannot start the encoder for %s\n", argv[1]);
        FLAC__stream_encoder_delete(encoder);
        return 1;
    }
    std::vector<FLAC__int32> samples(4096 * channels);
    bool ok = true;
    for (unsigned done = 0; ok && done < frames;) {
        const unsigned count = frames - done < 4096 ? frames - done : 4096;
        for (unsigned i = 0; i < count; ++i) {
            const double value = 0.75 * 2147483647.0 * std::sin(2 * M_PI * 1000.0 * (done + i) / rate);
            for (unsigned c = 0; c < channels; ++c)
                samples[i * channels + c] = static_cast<FLAC__int32>(std::lround(value)) | 1;
        }
        ok = FLAC__stream_encoder_process_interleaved(encoder, samples.data(), count);
        done += count;
    }
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    FLAC__stream_encoder_delete(encoder);
    if (!ok) std::fprintf(stderr, "e2e_make_wide_flac: cannot write %s\n", argv[1]);
    return ok ? 0 : 1;
}
