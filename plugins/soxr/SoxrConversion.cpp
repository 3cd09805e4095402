// SPDX-License-Identifier: MIT
// One conversion between two sample formats.
//
// Each Convert call takes bytes of the `from` format (a frame split across two
// calls is kept until its rest arrives), changes the channel count, resamples
// through libsoxr when the rates differ, and rounds to the `to` bit depth.
// Convert with a size of 0 (or no data) marks the end of the input: it drains the
// samples that libsoxr still holds, in pieces over repeated calls, until a call
// gives nothing; input that arrives after it starts a fresh stream. Each call's
// output stays in proportion to its input, so that it fits the read that asked.
//
// Channel rule, from N input channels to M output channels, by the channels'
// speaker positions (IChannelMix; the usual layouts of the counts by default):
//   N == M  unchanged (the output keeps the input's positions);
//   N > M   the down-mix of DownmixMatrix (centre and surrounds at -3 dB, LFE
//           dropped, no clipping);
//   N < M   the up-mix of UpmixMatrix (one channel to the centre, or to left and
//           right; others each to its own position).
// The channel count is reduced before resampling and widened after it, so the
// resampler works on the smaller count. Samples that the output depth cannot hold
// are clipped and counted (IConversionReport).
//
// When the channel count stays and the rates differ, libsoxr reads the input
// samples and writes the output samples itself, in the integer formats it has
// (16 and 32 bits; 8 and 24-bit input is widened to them first, 8 and 24-bit output
// comes as doubles and is rounded here), and its output goes straight into the
// buffer that GetOutput hands out. Otherwise the samples pass as doubles. Both
// give the same bytes: libsoxr rounds to the nearest value, ties to even, as
// pcm::StoreRealBlock does. Once the buffers have grown to the largest call, a
// conversion allocates nothing.
#include <soxr.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "ChannelLayout.h"
#include "ChannelMatrix.h"
#include "Pcm.h"
#include "SoxrConverter.h"
#include "quelmar/Extensions.h"

namespace quelmar::soxr {

// libsoxr's integer samples are the machine's; the packed PCM is little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

// A buffer that grows to the largest size asked of it and keeps it, without
// filling what it adds: callers write every element they then read.
template <class T>
class Scratch {
public:
    // Room for n elements (the old contents are lost when it grows), or null. It
    // grows by half again at least, so that sizes that creep up settle soon.
    T* Room(size_t n) {
        if (n > capacity_) {
            const size_t grown = std::max(n, capacity_ + capacity_ / 2);
            data_.reset(new (std::nothrow) T[grown]);
            capacity_ = data_ ? grown : 0;
        }
        return data_.get();
    }
    T* Data() const { return data_.get(); }

private:
    std::unique_ptr<T[]> data_;
    size_t capacity_ = 0;
};

class CSoxrConversion final : public Implements<IConversion, IConversionReport, IChannelMix, IChannelLayout> {
public:
    CSoxrConversion(const AudioFormat& from, const AudioFormat& to)
        : from_(from), to_(to), inFrame_(pcm::FrameBytes(from)), outFrame_(pcm::FrameBytes(to)),
          work_(std::min(from.channels, to.channels)) {
        MakeMatrices(channels::DefaultMask(from.channels), channels::DefaultMask(to.channels));
    }
    ~CSoxrConversion() override {
        if (resampler_) soxr_delete(resampler_);
    }

    bool Start(Quality quality) {
        if (work_ < from_.channels && mix_.empty()) return false;  // no matrix for this down-mix
        if (from_.sampleRate == to_.sampleRate) return true;
        direct_ = from_.channels == to_.channels;
        soxr_error_t error = nullptr;
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        if (direct_) {
            io = soxr_io_spec(from_.bitsPerSample <= 16 ? SOXR_INT16_I : SOXR_INT32_I,
                              to_.bitsPerSample == 16   ? SOXR_INT16_I
                              : to_.bitsPerSample == 32 ? SOXR_INT32_I
                                                        : SOXR_FLOAT64_I);
            io.flags |= SOXR_NO_DITHER;  // rounded to the nearest value, as the other path does
        }
        // A flat passband: the default roll-off of up to 0.01 dB near the band
        // edge costs more accuracy (about 80 dB SNR at 19 kHz) than 16 bits hold.
        const soxr_quality_spec_t q =
            soxr_quality_spec(quality == kQualityVeryHigh ? SOXR_VHQ : SOXR_HQ, SOXR_ROLLOFF_NONE);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        resampler_ = soxr_create(from_.sampleRate, to_.sampleRate, static_cast<unsigned>(work_), &error, &io, &q,
                                 &runtime);
        return resampler_ && !error;
    }

    // ---- IChannelMix
    bool QUELMAR_CALL SetChannelMasks(uint32_t from, uint32_t to) override {
        if (converted_) return false;
        if ((from && channels::CountOf(from) != from_.channels) || (to && channels::CountOf(to) != to_.channels))
            return false;
        return MakeMatrices(channels::MaskFor(from_.channels, from), channels::MaskFor(to_.channels, to));
    }

    // ---- IChannelLayout: the output's positions
    uint32_t QUELMAR_CALL GetChannelMask() override { return toMask_; }

    bool QUELMAR_CALL Convert(const void* data, int32_t size, int32_t) override {
        converted_ = true;
        outputSize_ = 0;
        if (size == 0 || !data) return Drain();
        if (size < 0) return false;
        if (flushed_) {
            // Input after the end starts a new stream.
            clipped_ += *soxr_num_clips(resampler_);
            soxr_clear(resampler_);
            *soxr_num_clips(resampler_) = 0;
            consumed_ = 0;
            flushed_ = false;
        }

        const auto* bytes = static_cast<const uint8_t*>(data);
        size_t left = static_cast<size_t>(size);
        const size_t frameBytes = static_cast<size_t>(inFrame_);
        bool carried = false;
        if (carried_ > 0) {
            // Complete the frame left over from the last call first.
            const size_t take = std::min(frameBytes - carried_, left);
            std::memcpy(carry_.data() + carried_, bytes, take);
            carried_ += take;
            bytes += take;
            left -= take;
            if (carried_ < frameBytes) return true;
            carried = true;
        }
        const size_t count = left / frameBytes;
        if (!ReserveOutput(MostOutputFor((carried ? 1 : 0) + count))) return false;
        if (carried && !Process(carry_.data(), 1)) return false;
        carried_ = 0;
        if (!Process(bytes, count)) return false;
        carried_ = left - count * frameBytes;
        std::memcpy(carry_.data(), bytes + count * frameBytes, carried_);
        return true;
    }
    int32_t QUELMAR_CALL GetOutputSize() override { return static_cast<int32_t>(outputSize_); }
    const void* QUELMAR_CALL GetOutput() override { return output_.Data(); }

    uint64_t QUELMAR_CALL GetClippedSamples() override {
        return clipped_ + (resampler_ ? *soxr_num_clips(resampler_) : 0);
    }

private:
    // The mixes between channels of these positions; false, changing nothing, when
    // a down-mix has no matrix.
    bool MakeMatrices(uint32_t fromMask, uint32_t toMask) {
        std::vector<double> mix, spread;
        if (from_.channels > to_.channels) {
            mix = DownmixMatrix(from_.channels, fromMask, to_.channels, toMask);
            if (mix.empty()) return false;
        } else if (from_.channels < to_.channels) {
            spread = UpmixMatrix(from_.channels, fromMask, to_.channels, toMask);
        }
        mix_ = std::move(mix);
        spread_ = std::move(spread);
        toMask_ = from_.channels == to_.channels ? fromMask : toMask;
        return true;
    }

    // Output frames that `count` more input frames may give: as many as they are
    // worth at the output rate. libsoxr hands out its output in bursts; passing on
    // no more than this keeps each call's output in proportion to its input (the
    // source adapter sizes its reads by that), and what libsoxr holds back comes
    // out when the input ends.
    size_t OutputFramesFor(size_t count) const {
        if (!resampler_) return count;
        const int64_t before = consumed_ * to_.sampleRate / from_.sampleRate;
        const int64_t after = (consumed_ + static_cast<int64_t>(count)) * to_.sampleRate / from_.sampleRate;
        return static_cast<size_t>(after - before);
    }

    // The most output frames that `count` input frames can be worth: calls of one
    // size differ by a frame in what they give, and never grow a buffer for it.
    size_t MostOutputFor(size_t count) const {
        if (!resampler_) return count;
        return static_cast<size_t>(static_cast<int64_t>(count) * to_.sampleRate / from_.sampleRate) + 1;
    }

    bool ReserveOutput(size_t frames) { return output_.Room(frames * static_cast<size_t>(outFrame_) + 1) != nullptr; }

    // Converts `count` input frames, appending to the output.
    bool Process(const uint8_t* frames, size_t count) {
        if (!resampler_) {
            const double* reduced = Reduce(frames, count);
            return reduced && Widen(reduced, count);
        }
        const size_t budget = OutputFramesFor(count);
        consumed_ += static_cast<int64_t>(count);
        largestBudget_ = std::max(largestBudget_, budget);
        const void* in = direct_ ? DirectInput(frames, count) : Reduce(frames, count);
        return in && Resample(in, count, budget);
    }

    // The input as libsoxr takes it on the direct path: 16 and 32-bit samples as
    // they are (copied only when not aligned for their type), 8 and 24-bit ones
    // widened to 16 and 32 bits.
    const void* DirectInput(const uint8_t* frames, size_t count) {
        const size_t samples = count * static_cast<size_t>(from_.channels);
        const int32_t bits = from_.bitsPerSample;
        const bool aligned = reinterpret_cast<uintptr_t>(frames) % static_cast<uintptr_t>(bits / 8) == 0;
        if (bits == 16 || bits == 32) {
            if (aligned) return frames;
            uint8_t* copy = inputBytes_.Room(samples * static_cast<size_t>(bits / 8) + 1);
            if (!copy) return nullptr;
            std::memcpy(copy, frames, samples * static_cast<size_t>(bits / 8));
            return copy;
        }
        if (bits == 8) {
            int16_t* wide = input16_.Room(samples + 1);
            if (!wide) return nullptr;
            for (size_t i = 0; i < samples; ++i) wide[i] = static_cast<int16_t>((frames[i] ^ 0x80u) << 8);
            return wide;
        }
        int32_t* wide = input32_.Room(samples + 1);
        if (!wide) return nullptr;
        for (size_t i = 0; i < samples; ++i) wide[i] = pcm::Load(frames + 3 * i, 24);
        return wide;
    }

    // Loads `count` input frames as doubles with work_ channels.
    const double* Reduce(const uint8_t* frames, size_t count) {
        const int32_t n = from_.channels;
        const int32_t bits = from_.bitsPerSample;
        const size_t step = static_cast<size_t>(bits / 8);
        double* reduced = reduced_.Room(count * static_cast<size_t>(work_) + 1);
        if (!reduced) return nullptr;
        if (work_ == n) {
            pcm::LoadRealBlock(frames, bits, reduced, count * static_cast<size_t>(n));
            return reduced;
        }
        // Each work channel is its row of the down-mix matrix applied to the frame.
        inputs_.resize(static_cast<size_t>(n));
        for (size_t f = 0; f < count; ++f) {
            const uint8_t* frame = frames + f * static_cast<size_t>(inFrame_);
            for (int32_t i = 0; i < n; ++i) inputs_[static_cast<size_t>(i)] = pcm::LoadReal(frame + static_cast<size_t>(i) * step, bits);
            double* out = reduced + f * static_cast<size_t>(work_);
            const double* row = mix_.data();
            for (int32_t j = 0; j < work_; ++j, row += n) {
                double sum = 0;
                for (int32_t i = 0; i < n; ++i) sum += row[i] * inputs_[static_cast<size_t>(i)];
                out[j] = sum;
            }
        }
        return reduced;
    }

    // Gives libsoxr `count` frames (all of them: a null count of used frames asks
    // it to take everything) and appends at most `budget` output frames; the rest
    // stays inside libsoxr for the next calls. A null `in` drains.
    bool Resample(const void* in, size_t count, size_t budget) {
        uint8_t* out = output_.Data() + outputSize_;
        const bool integers = direct_ && (to_.bitsPerSample == 16 || to_.bitsPerSample == 32);
        void* target = out;
        if (!integers) {
            target = resampled_.Room(std::max(budget, MostOutputFor(count)) * static_cast<size_t>(work_));
            if (!target) return false;
        }
        size_t produced = 0;
        if (soxr_process(resampler_, in, in ? count : 0, nullptr, target, budget, &produced)) return false;
        if (integers) {
            outputSize_ += produced * static_cast<size_t>(outFrame_);
            return true;
        }
        return Widen(resampled_.Data(), produced);
    }

    // Widens `count` frames of work_ channels to the output channels and rounds
    // them to the output depth, appending to the output.
    bool Widen(const double* frames, size_t count) {
        const int32_t m = to_.channels;
        uint8_t* out = output_.Data() + outputSize_;
        const double* values = frames;
        if (work_ != m) {
            double* widened = widened_.Room(count * static_cast<size_t>(m) + 1);
            if (!widened) return false;
            for (size_t f = 0; f < count; ++f) {
                const double* frame = frames + f * static_cast<size_t>(work_);
                double* target = widened + f * static_cast<size_t>(m);
                const double* row = spread_.data();
                for (int32_t j = 0; j < m; ++j, row += work_) {
                    double sum = 0;
                    for (int32_t i = 0; i < work_; ++i) sum += row[i] * frame[i];
                    target[j] = sum;
                }
            }
            values = widened;
        }
        clipped_ += pcm::StoreRealBlock(out, to_.bitsPerSample, values, count * static_cast<size_t>(m));
        outputSize_ += count * static_cast<size_t>(outFrame_);
        return true;
    }

    bool Drain() {
        carried_ = 0;
        if (!resampler_) return true;
        flushed_ = true;
        // What libsoxr still holds goes out over as many calls as it takes, each no
        // larger than the largest share an input call has had, so each fits the
        // read that asked for it.
        const size_t piece = std::max<size_t>(largestBudget_, 1);
        return ReserveOutput(piece) && Resample(nullptr, 0, piece);
    }

    AudioFormat from_;
    AudioFormat to_;
    int32_t inFrame_;
    int32_t outFrame_;
    int32_t work_;            // channels between reducing and widening
    bool direct_ = false;     // libsoxr takes and gives the samples (see the top)
    soxr_t resampler_ = nullptr;
    bool flushed_ = false;    // libsoxr has been told that the input ended
    size_t largestBudget_ = 0;
    int64_t consumed_ = 0;    // input frames given to libsoxr since the stream began
    uint64_t clipped_ = 0;    // clipped here, and by libsoxr before its last restart
    std::vector<double> mix_;     // work_ rows of from_.channels coefficients, when down-mixing
    std::vector<double> spread_;  // to_.channels rows of work_ coefficients, when up-mixing
    uint32_t toMask_ = 0;         // the output channels' positions
    bool converted_ = false;      // Convert has run: the mixes are fixed
    std::vector<double> inputs_;
    std::array<uint8_t, 32 * 4> carry_{};  // the start of a frame split across calls
    size_t carried_ = 0;
    Scratch<uint8_t> inputBytes_;
    Scratch<int16_t> input16_;
    Scratch<int32_t> input32_;
    Scratch<double> reduced_;
    Scratch<double> resampled_;
    Scratch<double> widened_;
    Scratch<uint8_t> output_;
    size_t outputSize_ = 0;
};

}  // namespace

IConversion* CreateSoxrConversion(const AudioFormat& from, const AudioFormat& to, Quality quality) {
    if (!pcm::Usable(from) || !pcm::Usable(to)) return nullptr;
    auto* conversion = new (std::nothrow) CSoxrConversion(from, to);
    if (!conversion) return nullptr;
    if (!conversion->Start(quality)) {
        conversion->Release();
        return nullptr;
    }
    return conversion;
}

}  // namespace quelmar::soxr
