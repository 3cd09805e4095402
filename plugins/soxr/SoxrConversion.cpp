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
// Channel rule, from N input channels to M output channels:
//   N == M  unchanged;
//   N > M   the down-mix of DownmixMatrix (channel positions of the default
//           layouts; centre and surrounds at -3 dB, LFE dropped, no clipping);
//   N == 1  the one channel on every output channel;
//   N < M   the first N outputs carry the inputs, the others are silent.
// The channel count is reduced before resampling and widened after it, so the
// resampler works on the smaller count. Samples that the output depth cannot hold
// are clipped and counted (IConversionReport).
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "ChannelMatrix.h"
#include "Pcm.h"
#include "SoxrConverter.h"
#include "quelmar/Extensions.h"

namespace quelmar::soxr {

namespace {

class CSoxrConversion final : public Implements<IConversion, IConversionReport> {
public:
    CSoxrConversion(const AudioFormat& from, const AudioFormat& to)
        : from_(from), to_(to), inFrame_(pcm::FrameBytes(from)), outFrame_(pcm::FrameBytes(to)),
          work_(std::min(from.channels, to.channels)) {
        if (work_ < from.channels) mix_ = DownmixMatrix(from.channels, work_);
    }
    ~CSoxrConversion() override {
        if (resampler_) soxr_delete(resampler_);
    }

    bool Start(Quality quality) {
        if (from_.sampleRate == to_.sampleRate) return true;
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        // A flat passband: the default roll-off of up to 0.01 dB near the band
        // edge costs more accuracy (about 80 dB SNR at 19 kHz) than 16 bits hold.
        const soxr_quality_spec_t q =
            soxr_quality_spec(quality == kQualityVeryHigh ? SOXR_VHQ : SOXR_HQ, SOXR_ROLLOFF_NONE);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        resampler_ = soxr_create(from_.sampleRate, to_.sampleRate, static_cast<unsigned>(work_), &error, &io, &q,
                                 &runtime);
        return resampler_ && !error;
    }

    bool QUELMAR_CALL Convert(const void* data, int32_t size, int32_t) override {
        output_.clear();
        if (size == 0 || !data) return Drain();
        if (size < 0) return false;
        if (flushed_) {
            // Input after the end starts a new stream.
            soxr_clear(resampler_);
            held_.clear();
            consumed_ = 0;
            flushed_ = false;
        }

        const auto* bytes = static_cast<const uint8_t*>(data);
        const uint8_t* frames = bytes;
        size_t count = 0;
        if (!carry_.empty()) {
            // Complete the frame left over from the last call first.
            const size_t need = static_cast<size_t>(inFrame_) - carry_.size();
            const size_t take = std::min<size_t>(need, static_cast<size_t>(size));
            carry_.insert(carry_.end(), bytes, bytes + take);
            bytes += take;
            size -= static_cast<int32_t>(take);
            if (carry_.size() < static_cast<size_t>(inFrame_)) return true;
            Reduce(carry_.data(), 1);
            carry_.clear();
            Emit(1);
        }
        frames = bytes;
        count = static_cast<size_t>(size / inFrame_);
        Reduce(frames, count);
        Emit(count);
        const size_t rest = static_cast<size_t>(size) - count * static_cast<size_t>(inFrame_);
        carry_.assign(frames + count * static_cast<size_t>(inFrame_), frames + count * static_cast<size_t>(inFrame_) + rest);
        return true;
    }
    int32_t QUELMAR_CALL GetOutputSize() override { return static_cast<int32_t>(output_.size()); }
    const void* QUELMAR_CALL GetOutput() override { return output_.data(); }

    uint64_t QUELMAR_CALL GetClippedSamples() override { return clipped_; }

private:
    // Loads `count` input frames into reduced_ with work_ channels.
    void Reduce(const uint8_t* frames, size_t count) {
        const int32_t n = from_.channels;
        const int32_t bits = from_.bitsPerSample;
        const size_t step = static_cast<size_t>(bits / 8);
        reduced_.assign(count * static_cast<size_t>(work_), 0.0);
        if (work_ == n) {
            pcm::LoadRealBlock(frames, bits, reduced_.data(), count * static_cast<size_t>(n));
            return;
        }
        // Each work channel is its row of the down-mix matrix applied to the frame.
        inputs_.resize(static_cast<size_t>(n));
        for (size_t f = 0; f < count; ++f) {
            const uint8_t* frame = frames + f * static_cast<size_t>(inFrame_);
            for (int32_t i = 0; i < n; ++i) inputs_[static_cast<size_t>(i)] = pcm::LoadReal(frame + static_cast<size_t>(i) * step, bits);
            double* out = &reduced_[f * static_cast<size_t>(work_)];
            const double* row = mix_.data();
            for (int32_t j = 0; j < work_; ++j, row += n) {
                double sum = 0;
                for (int32_t i = 0; i < n; ++i) sum += row[i] * inputs_[static_cast<size_t>(i)];
                out[j] = sum;
            }
        }
    }

    // Resamples (when the rates differ) and appends the result to output_.
    void Emit(size_t count) {
        if (!resampler_) {
            Widen(reduced_.data(), count);
            return;
        }
        Resample(reduced_.data(), count);
        // libsoxr hands out its output in bursts; pass on no more than this input is
        // worth at the output rate, so that each call's output stays in proportion
        // to its input (the source adapter sizes its reads by that). What is held
        // back comes out when the input ends.
        const int64_t before = consumed_ * to_.sampleRate / from_.sampleRate;
        consumed_ += static_cast<int64_t>(count);
        const int64_t budget = consumed_ * to_.sampleRate / from_.sampleRate - before;
        largestBudget_ = std::max(largestBudget_, budget);
        HandOut(static_cast<size_t>(std::min<int64_t>(budget, static_cast<int64_t>(HeldFrames()))));
    }

    size_t HeldFrames() const { return held_.size() / static_cast<size_t>(work_); }

    void HandOut(size_t frames) {
        Widen(held_.data(), frames);
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(frames * static_cast<size_t>(work_)));
    }

    void Resample(const double* in, size_t count) {
        const double ratio = static_cast<double>(to_.sampleRate) / from_.sampleRate;
        size_t done = 0;
        do {
            const size_t room = static_cast<size_t>(std::ceil((count - done) * ratio)) + 256;
            resampled_.resize(room * static_cast<size_t>(work_));
            size_t used = 0, produced = 0;
            soxr_process(resampler_, in ? in + done * static_cast<size_t>(work_) : nullptr, in ? count - done : 0,
                         &used, resampled_.data(), room, &produced);
            done += used;
            held_.insert(held_.end(), resampled_.begin(),
                         resampled_.begin() + static_cast<std::ptrdiff_t>(produced * static_cast<size_t>(work_)));
            if (!in) {
                if (produced == 0) break;
            } else if (used == 0 && produced == 0) {
                break;
            }
        } while (!in || done < count);
    }

    // Widens `count` frames of work_ channels to the output channels and rounds
    // them to the output depth, appending to output_.
    void Widen(const double* frames, size_t count) {
        const int32_t m = to_.channels;
        const size_t start = output_.size();
        output_.resize(start + count * static_cast<size_t>(outFrame_));
        uint8_t* out = output_.data() + start;
        const double* values = frames;
        if (work_ != m) {
            widened_.assign(count * static_cast<size_t>(m), 0.0);
            for (size_t f = 0; f < count; ++f) {
                const double* frame = frames + f * static_cast<size_t>(work_);
                double* target = &widened_[f * static_cast<size_t>(m)];
                for (int32_t j = 0; j < m; ++j) target[j] = work_ == 1 ? frame[0] : (j < work_ ? frame[j] : 0.0);
            }
            values = widened_.data();
        }
        clipped_ += pcm::StoreRealBlock(out, to_.bitsPerSample, values, count * static_cast<size_t>(m));
    }

    bool Drain() {
        carry_.clear();
        if (!resampler_) return true;
        if (!flushed_) {
            Resample(nullptr, 0);
            flushed_ = true;
        }
        // The held frames go out over as many calls as it takes, each no larger
        // than the largest share an input call has had, so each fits the read
        // that asked for it.
        HandOut(std::min<size_t>(HeldFrames(), static_cast<size_t>(std::max<int64_t>(largestBudget_, 1))));
        return true;
    }

    AudioFormat from_;
    AudioFormat to_;
    int32_t inFrame_;
    int32_t outFrame_;
    int32_t work_;  // channels between reducing and widening
    soxr_t resampler_ = nullptr;
    bool flushed_ = false;   // libsoxr has been told that the input ended
    int64_t largestBudget_ = 0;
    int64_t consumed_ = 0;  // input frames given to libsoxr since the stream began
    uint64_t clipped_ = 0;
    std::vector<double> mix_;  // work_ rows of from_.channels coefficients, when down-mixing
    std::vector<double> inputs_;
    std::vector<double> held_;  // resampled frames not yet handed out
    std::vector<uint8_t> carry_;
    std::vector<double> reduced_;
    std::vector<double> resampled_;
    std::vector<double> widened_;
    std::vector<uint8_t> output_;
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
