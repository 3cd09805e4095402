// SPDX-License-Identifier: MIT
// The test signal of the conversion benchmark and its quality measure.
//
//   bench_signal make OUT.wav SECONDS     48 kHz, 24-bit, stereo sum of sines
//   bench_signal quality FILE.wav...      SNR of each file (any rate) against the
//                                         same sines computed exactly at its rate
//
// Left channel: 997 Hz, 3 kHz and 15 kHz; right channel: 440 Hz, 7.5 kHz and
// 19 kHz; amplitudes 0.3, 0.2 and 0.1. The quality skips the first and last 50 ms
// (filter edges) and reports 10 log10(signal power / error power) in dB.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Tone {
    double frequency, amplitude;
};
const Tone kTones[2][3] = {{{997, 0.3}, {3000, 0.2}, {15000, 0.1}}, {{440, 0.3}, {7500, 0.2}, {19000, 0.1}}};

double Exact(int channel, double seconds) {
    double v = 0;
    for (const Tone& t : kTones[channel]) v += t.amplitude * std::sin(2 * M_PI * t.frequency * seconds);
    return v;
}

int Make(const char* path, double seconds) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "cannot write %s: %s\n", path, sf_strerror(nullptr));
        return 1;
    }
    const long frames = std::lround(seconds * 48000);
    std::vector<int> block(2 * 48000);
    for (long start = 0; start < frames; start += 48000) {
        const long n = std::min<long>(48000, frames - start);
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c) {
                // Rounded to 24 bits, left-justified in 32.
                const double v = std::nearbyint(Exact(c, double(start + i) / 48000) * 8388608.0);
                block[static_cast<size_t>(2 * i + c)] = static_cast<int>(v) * 256;
            }
        sf_writef_int(file, block.data(), n);
    }
    sf_close(file);
    return 0;
}

int Quality(const char* path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file || info.channels != 2) {
        std::fprintf(stderr, "cannot read %s as stereo\n", path);
        return 1;
    }
    const double rate = info.samplerate;
    const long skip = std::lround(rate * 0.05);
    double signal = 0, noise = 0;
    std::vector<double> block(2 * 65536);
    long position = 0;
    for (;;) {
        const sf_count_t n = sf_readf_double(file, block.data(), 65536);
        if (n <= 0) break;
        for (sf_count_t i = 0; i < n; ++i, ++position) {
            if (position < skip || position >= info.frames - skip) continue;
            for (int c = 0; c < 2; ++c) {
                const double exact = Exact(c, position / rate);
                const double error = block[static_cast<size_t>(2 * i + c)] - exact;
                signal += exact * exact;
                noise += error * error;
            }
        }
    }
    sf_close(file);
    std::printf("%s: %ld frames at %d Hz, SNR %.2f dB\n", path, static_cast<long>(info.frames), info.samplerate,
                10 * std::log10(signal / noise));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 4) return Make(argv[2], std::atof(argv[3]));
    if (command == "quality" && argc >= 3) {
        int status = 0;
        for (int i = 2; i < argc; ++i) status |= Quality(argv[i]);
        return status;
    }
    std::fprintf(stderr, "usage: bench_signal make OUT.wav SECONDS | bench_signal quality FILE.wav...\n");
    return 2;
}
