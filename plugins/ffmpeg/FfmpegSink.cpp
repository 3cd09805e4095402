// SPDX-License-Identifier: MIT
// The sink object of the FFmpeg AAC encoder: packed PCM in, AAC out through
// FFmpeg's own encoder, in an MP4 file (m4a, m4b, mp4) or an ADTS stream (aac).
//
// Gapless playback: the encoder starts with 1024 frames of priming, which the
// MP4 muxer's edit list skips and which an iTunSMPB tag states with the end
// padding and the real length, as players read them.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ChannelLayout.h"
#include "Ffmpeg.h"
#include "FileEncoder.h"
#include "Pcm.h"
#include "Utf8Path.h"

namespace quelmar::ffmpeg {

namespace {

// The rates that AAC has sampling-frequency indexes for.
constexpr int32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};

// The muxer of a container, or null for one this sink does not write.
const char* MuxerOf(const std::string& container) {
    if (text::EqualNoCase(container.c_str(), "m4a") || text::EqualNoCase(container.c_str(), "m4b")) return "ipod";
    if (text::EqualNoCase(container.c_str(), "mp4")) return "mp4";
    if (text::EqualNoCase(container.c_str(), "aac")) return "adts";
    return nullptr;
}

// True when FFmpeg's AAC encoder takes the default layout of `channels`.
bool EncoderTakes(const AVCodec* codec, int32_t channels) {
    const uint32_t mask = channels::DefaultMask(channels);
    if (!codec || !mask) return false;
    // Without a list, the encoder takes the usual layouts of 1 to 8 channels but 7.
    if (!codec->ch_layouts) return channels != 7;
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l)
        if (l->order == AV_CHANNEL_ORDER_NATIVE && l->u.mask == mask) return true;
    return false;
}

// The format the sink takes for `requested`: the nearest AAC rate, a layout
// the encoder has (else stereo), the bit depth as it is.
AudioFormat TakenFormat(const AudioFormat& requested) {
    AudioFormat f = requested;
    int32_t best = kRates[0];
    for (int32_t r : kRates)
        if (std::abs(r - f.sampleRate) < std::abs(best - f.sampleRate)) best = r;
    f.sampleRate = best;
    if (!EncoderTakes(avcodec_find_encoder(AV_CODEC_ID_AAC), f.channels)) f.channels = std::min<int32_t>(f.channels, 2);
    return f;
}

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

class CFfmpegSink final : public plugins::FileSink {
public:
    explicit CFfmpegSink(const AudioFormat& format) : FileSink(format, false) {}
    ~CFfmpegSink() override { FreeCoding(); }

    // ---- IAudioStream
    bool QUELMAR_CALL Open(int32_t) override {
        lastError_.clear();
        if (open_) return Fail("The sink is already open.");
        if (!Start()) {
            FreeCoding();
            return false;
        }
        open_ = true;
        return true;
    }

    bool QUELMAR_CALL Close(int32_t) override {
        if (!open_) return true;
        open_ = false;
        // The last, shorter frame, then what the encoder still holds.
        const bool ok = (Available() == 0 || Encode(Available())) && Drain();
        int result = ok ? av_write_trailer(output_) : 0;
        if (output_->pb) avio_closep(&output_->pb);
        FreeCoding();
        if (!ok) return false;
        if (result < 0) return Fail("Cannot finish " + path_ + ": " + ErrorText(result));
        if (std::string(MuxerOf(Container())) != "adts") {
            const int64_t padding = std::max<int64_t>(0, encoded_ - priming_ - samples_);
            char smpb[160];
            std::snprintf(smpb, sizeof smpb,
                          " 00000000 %08X %08X %016" PRIX64
                          " 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000",
                          static_cast<unsigned>(priming_), static_cast<unsigned>(padding),
                          static_cast<uint64_t>(samples_));
            plugins::TagCollector tags = tags_;
            tags.AddTag("iTunSMPB", smpb);
            if (std::string problem; !tags.WriteInto(path_, &problem))
                return Fail("Cannot write the tags of " + path_ + ": " + problem);
        }
        return true;
    }

    // ---- IEncoderSettings: the bit rate only (the encoder's VBR mode is
    // experimental in FFmpeg)
    bool QUELMAR_CALL DescribeSetting(int32_t setting, EncoderSettingRange* out) override {
        if (!out || setting != kEncoderBitrate || !MuxerOf(Container())) return false;
        const AudioFormat f = TakenFormat(requested_);
        const int32_t channels = std::max(f.channels, 1);
        // AAC holds at most 6144 bits a channel in a frame of 1024 samples.
        const int32_t highest = std::min<int32_t>(256, 6 * f.sampleRate / 1000) * channels;
        *out = {8 * channels, highest, std::min(kDefaultKbpsPerChannel * channels, highest), 1,
                "AAC average bit rate in kb/s (FFmpeg's AAC encoder)"};
        return true;
    }
    bool QUELMAR_CALL SetSetting(int32_t setting, int32_t value) override {
        EncoderSettingRange range{};
        if (open_ || !DescribeSetting(setting, &range) || value < range.lowest || value > range.highest) return false;
        kbps_ = value;
        return true;
    }

private:
    bool IsOpen() const override { return open_; }
    // Opens the encoder and the muxer and writes the file's header.
    bool Start() {
        if (path_.empty()) return Fail("No output file was given to the sink.");
        const char* muxer = MuxerOf(Container());
        if (!muxer) return Fail("The FFmpeg AAC encoder does not write the container \"" + Container() + "\".");
        format_ = TakenFormat(requested_);
        if (format_.sampleRate != requested_.sampleRate || format_.channels != requested_.channels ||
            !pcm::Usable(format_))
            return Fail("The FFmpeg AAC encoder cannot take this sample format.");
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) return Fail("This FFmpeg has no AAC encoder.");
        int result = avformat_alloc_output_context2(&output_, nullptr, muxer, nullptr);
        if (result < 0 || !output_) return Fail(std::string("This FFmpeg cannot write ") + muxer + " files.");
        codec_ = avcodec_alloc_context3(codec);
        stream_ = avformat_new_stream(output_, nullptr);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!codec_ || !stream_ || !frame_ || !packet_) return Fail("Out of memory");
        codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec_->sample_rate = format_.sampleRate;
        av_channel_layout_from_mask(&codec_->ch_layout, channels::DefaultMask(format_.channels));
        EncoderSettingRange range{};
        DescribeSetting(kEncoderBitrate, &range);
        codec_->bit_rate = int64_t(kbps_ ? kbps_ : range.defaultValue) * 1000;
        codec_->time_base = AVRational{1, format_.sampleRate};
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((result = avcodec_open2(codec_, codec, nullptr)) < 0)
            return Fail("The AAC encoder would not start: " + ErrorText(result));
        avcodec_parameters_from_context(stream_->codecpar, codec_);
        stream_->time_base = codec_->time_base;
        // No encoder name of FFmpeg's own among the file's tags.
        output_->flags |= AVFMT_FLAG_BITEXACT;
        if ((result = avio_open(&output_->pb, plugins::Utf8Path(path_).c_str(), AVIO_FLAG_WRITE)) < 0)
            return Fail("Cannot write " + path_ + ": " + ErrorText(result));
        // The edit list that skips the priming counts in the movie's time scale:
        // at the sample rate it is exact to the frame (at the default 1/1000 s,
        // up to 47 frames would be lost at the end).
        AVDictionary* options = nullptr;
        if (std::string(muxer) != "adts")
            av_dict_set_int(&options, "movie_timescale", format_.sampleRate, 0);
        result = avformat_write_header(output_, &options);
        av_dict_free(&options);
        if (result < 0) return Fail("Cannot write " + path_ + ": " + ErrorText(result));
        frameBytes_ = pcm::FrameBytes(format_);
        frameSize_ = codec_->frame_size > 0 ? codec_->frame_size : 1024;
        priming_ = codec_->initial_padding;
        for (auto& plane : planes_) plane.clear();
        planes_.assign(static_cast<size_t>(format_.channels), {});
        pending_.clear();
        consumed_ = 0;
        nextPts_ = 0;
        samples_ = 0;
        encoded_ = 0;
        return true;
    }

    bool AcceptedFormat(AudioFormat* out) override {
        if (!MuxerOf(Container())) return false;
        *out = TakenFormat(requested_);
        return true;
    }
    bool WriteBytes(const uint8_t* bytes, int32_t size) override {
        // A frame split across two writes waits in pending_.
        pending_.insert(pending_.end(), bytes, bytes + size);
        const size_t frames = pending_.size() / static_cast<size_t>(frameBytes_);
        const int32_t bits = format_.bitsPerSample;
        const uint8_t* p = pending_.data();
        for (size_t i = 0; i < frames; ++i)
            for (auto& plane : planes_) {
                plane.push_back(static_cast<float>(pcm::LoadReal(p, bits)));
                p += bits / 8;
            }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(frames * frameBytes_));
        samples_ += static_cast<int64_t>(frames);
        while (Available() >= frameSize_)
            if (!Encode(frameSize_)) return false;
        for (auto& plane : planes_) plane.erase(plane.begin(), plane.begin() + consumed_);
        consumed_ = 0;
        return true;
    }

    // What a listener would choose for FFmpeg's AAC encoder: 96 kb/s a channel.
    static constexpr int32_t kDefaultKbpsPerChannel = 96;

    int32_t Available() const {
        return planes_.empty() ? 0 : static_cast<int32_t>(planes_[0].size() - consumed_);
    }

    // Sends the next `count` frames of planes_ to the encoder and writes what
    // comes out.
    bool Encode(int32_t count) {
        av_frame_unref(frame_);
        frame_->format = AV_SAMPLE_FMT_FLTP;
        frame_->sample_rate = format_.sampleRate;
        frame_->nb_samples = count;
        av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
        if (av_frame_get_buffer(frame_, 0) < 0) return Fail("Out of memory");
        for (size_t c = 0; c < planes_.size(); ++c) {
            const auto start = planes_[c].begin() + static_cast<std::ptrdiff_t>(consumed_);
            std::copy(start, start + count, reinterpret_cast<float*>(frame_->data[c]));
        }
        consumed_ += static_cast<size_t>(count);
        frame_->pts = nextPts_;
        nextPts_ += count;
        const int result = avcodec_send_frame(codec_, frame_);
        if (result < 0) return Fail("The AAC encoder failed: " + ErrorText(result));
        return WritePackets();
    }
    bool Drain() {
        const int result = avcodec_send_frame(codec_, nullptr);
        if (result < 0 && result != AVERROR_EOF) return Fail("The AAC encoder failed: " + ErrorText(result));
        return WritePackets();
    }
    bool WritePackets() {
        for (;;) {
            int result = avcodec_receive_packet(codec_, packet_);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
            if (result < 0) return Fail("The AAC encoder failed: " + ErrorText(result));
            encoded_ += frameSize_;
            av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            if ((result = av_interleaved_write_frame(output_, packet_)) < 0)
                return Fail("Cannot write " + path_ + ": " + ErrorText(result));
        }
    }

    void FreeCoding() {
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&codec_);
        if (output_) {
            if (output_->pb) avio_closep(&output_->pb);
            avformat_free_context(output_);
            output_ = nullptr;
        }
        stream_ = nullptr;
        open_ = false;
    }

    int32_t kbps_ = 0;  // the bit rate set; 0: the default for the format

    bool open_ = false;
    AVFormatContext* output_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int32_t frameBytes_ = 0;
    int32_t frameSize_ = 1024;
    int32_t priming_ = 0;
    int64_t nextPts_ = 0;
    int64_t samples_ = 0;  // frames written to the sink
    int64_t encoded_ = 0;  // frames the encoder's packets cover, priming included
    std::vector<uint8_t> pending_;
    std::vector<std::vector<float>> planes_;  // frames not encoded yet (from consumed_), a plane a channel
    size_t consumed_ = 0;
};

}  // namespace

IUnknown* CreateFfmpegSink(const AudioFormat* format) {
    if (!format || !pcm::Usable(*format)) return nullptr;
    return static_cast<IAudioWriter*>(new (std::nothrow) CFfmpegSink(*format));
}

}  // namespace quelmar::ffmpeg
