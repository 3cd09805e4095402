// SPDX-License-Identifier: MIT
// The floor of the conversion benchmark: the libraries called directly, with
// nothing between them. It reads a file with libsndfile, resamples it with
// libsoxr at the settings of the zqsoxr converter (HQ, flat passband, one
// thread, no dither) and writes a WAV with libsndfile, so that
// `quelmar convert -r RATE -b BITS` has to produce the same bytes. Lossy files
// (MP3, Ogg, ...) are read as reals and rounded to 16 bits, as the libsndfile
// decoder delivers them.
//
//   bench_floor IN OUT.wav RATE BITS      BITS: 16 or 32; the channels are kept
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr sf_count_t kBlockFrames = 65536;

int Fail(const char* what, const char* detail) {
    std::fprintf(stderr, "bench_floor: %s: %s\n", what, detail);
    return 1;
}

// Writes `frames` frames of `samples` (int16_t or int32_t) to `file`.
bool WriteFrames(SNDFILE* file, const void* samples, size_t frames, int bits) {
    const auto n = static_cast<sf_count_t>(frames);
    if (n == 0) return true;
    return bits == 16 ? sf_writef_short(file, static_cast<const short*>(samples), n) == n
                      : sf_writef_int(file, static_cast<const int*>(samples), n) == n;
}

// Integer PCM keeps its values; everything else is what the decoder delivers.
bool IntegerPcm(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
            return true;
        default:
            return false;
    }
}

// Reads up to `frames` frames as left-justified 32-bit samples; lossy data is
// rounded to 16 bits (to the nearest, ties to even, clipped) first.
sf_count_t ReadFrames(SNDFILE* file, bool integer, int* samples, std::vector<double>* reals, sf_count_t frames,
                      int channels) {
    if (integer) return sf_readf_int(file, samples, frames);
    reals->resize(static_cast<size_t>(frames * channels));
    const sf_count_t got = sf_readf_double(file, reals->data(), frames);
    for (sf_count_t i = 0; i < got * channels; ++i) {
        const double v = std::nearbyint(std::clamp((*reals)[static_cast<size_t>(i)] * 32768.0, -32768.0, 32767.0));
        samples[i] = static_cast<int>(v) * 65536;
    }
    return got;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_floor IN OUT.wav RATE BITS (16 or 32)\n");
        return 2;
    }
    const int rate = std::atoi(argv[3]);
    const int bits = std::atoi(argv[4]);
    if (rate <= 0 || (bits != 16 && bits != 32)) return Fail("bad arguments", "RATE > 0, BITS 16 or 32");

    SF_INFO inInfo{};
    SNDFILE* in = sf_open(argv[1], SFM_READ, &inInfo);
    if (!in) return Fail(argv[1], sf_strerror(nullptr));
    const auto channels = static_cast<unsigned>(inInfo.channels);

    SF_INFO outInfo{};
    outInfo.samplerate = rate;
    outInfo.channels = inInfo.channels;
    outInfo.format = SF_FORMAT_WAV | (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_32);
    SNDFILE* out = sf_open(argv[2], SFM_WRITE, &outInfo);
    if (!out) return Fail(argv[2], sf_strerror(nullptr));

    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT32_I, bits == 16 ? SOXR_INT16_I : SOXR_INT32_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_ROLLOFF_NONE);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_t resampler = soxr_create(inInfo.samplerate, rate, channels, &error, &io, &quality, &runtime);
    if (!resampler || error) return Fail("soxr_create", error ? error : "failed");

    const size_t outBytes = bits / 8;
    std::vector<int> input(static_cast<size_t>(kBlockFrames) * channels);
    const size_t room = static_cast<size_t>(double(kBlockFrames) * rate / inInfo.samplerate) + 1024;
    std::vector<unsigned char> output(room * channels * outBytes);
    const bool integer = IntegerPcm(inInfo.format);
    std::vector<double> reals;
    for (bool ended = false; !ended;) {
        const sf_count_t got = ReadFrames(in, integer, input.data(), &reals, kBlockFrames, inInfo.channels);
        ended = got <= 0;
        const size_t count = ended ? 0 : static_cast<size_t>(got);
        size_t done = 0;
        // At the end, null input drains what libsoxr holds.
        do {
            size_t used = 0, produced = 0;
            error = soxr_process(resampler, ended ? nullptr : input.data() + done * channels, count - done, &used,
                                 output.data(), room, &produced);
            if (error) return Fail("soxr_process", error);
            done += used;
            if (!WriteFrames(out, output.data(), produced, bits)) return Fail(argv[2], sf_strerror(out));
            if (ended ? produced == 0 : (used == 0 && produced == 0)) break;
        } while (ended || done < count);
    }
    soxr_delete(resampler);
    sf_close(in);
    if (sf_close(out) != 0) return Fail(argv[2], "cannot finish the file");
    return 0;
}
