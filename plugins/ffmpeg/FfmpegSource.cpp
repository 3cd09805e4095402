// The source object of the FFmpeg decoder: one audio stream of one file, decoded
// and delivered as packed PCM (16 bits for lossy and 16-bit codecs, 24 or 32 bits
// where the codec carries more).
//
// Only local files are read, and only through demuxers of audio containers: a
// playlist or concatenation format could otherwise make FFmpeg open other files
// or network addresses named inside an untrusted (for example downloaded) file.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Ffmpeg.h"
#include "FileSource.h"
#include "Pcm.h"
#include "Utf8Path.h"

namespace quelmar::ffmpeg {

namespace {

constexpr const char* kDemuxers =
    "mov,asf,matroska,aac,ac3,eac3,dts,ape,wv,ogg,mp3,flac,wav,aiff,caf,tta,amr,mpc,mpc8,tak,dsf,w64,au,"
    "shn,xwma,voc,mpeg";

std::string ErrorString(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

int32_t DeliveredBits(const AVCodecParameters* p) {
    const auto format = static_cast<AVSampleFormat>(p->format);
    const int raw = p->bits_per_raw_sample;
    switch (format) {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_U8P:
            return 8;
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P:
            return raw > 0 && raw <= 24 ? 24 : 32;
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
        case AV_SAMPLE_FMT_DBL:
        case AV_SAMPLE_FMT_DBLP:
        {
            // Lossy codecs decode to float with the precision of 16 bits; lossless
            // float data (float PCM) keeps 32.
            const AVCodecDescriptor* d = avcodec_descriptor_get(p->codec_id);
            return d && (d->props & AV_CODEC_PROP_LOSSLESS) ? 32 : 16;
        }
        default:
            return 16;
    }
}

class CFfmpegSource final : public plugins::FileSource {
public:
    CFfmpegSource(IComponent* decoder, std::string path) : FileSource(decoder, std::move(path)) {}
    ~CFfmpegSource() override {
        swr_free(&resampler_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&input_);
    }

    // Opens the file; false with *error set when it is not audio FFmpeg reads.
    bool Start(IErrorObject** error) {
        input_ = avformat_alloc_context();
        if (!input_) return Fail(error, "Out of memory", err::Failure);
        input_->format_whitelist = av_strdup(kDemuxers);
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        int result = avformat_open_input(&input_, plugins::Utf8Path(Path()).c_str(), nullptr, &options);
        av_dict_free(&options);
        if (result < 0) return Fail(error, "FFmpeg cannot read " + Path() + ": " + ErrorString(result), err::BadFormat);
        if ((result = avformat_find_stream_info(input_, nullptr)) < 0)
            return Fail(error, "FFmpeg cannot read " + Path() + ": " + ErrorString(result), err::BadFormat);
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(input_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec) return Fail(error, "No audio that FFmpeg can decode in " + Path(), err::BadFormat);
        AVStream* stream = input_->streams[stream_];
        codec_ = avcodec_alloc_context3(codec);
        if (!codec_ || avcodec_parameters_to_context(codec_, stream->codecpar) < 0 ||
            avcodec_open2(codec_, codec, nullptr) < 0)
            return Fail(error, std::string("FFmpeg cannot decode ") + codec->name + " in " + Path(), err::BadFormat);

        format_.sampleRate = codec_->sample_rate;
        format_.channels = codec_->ch_layout.nb_channels;
        format_.bitsPerSample = DeliveredBits(stream->codecpar);
        if (!pcm::Usable(format_)) return Fail(error, "Unsupported sample format in " + Path(), err::BadFormat);
        frameBytes_ = pcm::FrameBytes(format_);
        outputFormat_ = format_.bitsPerSample == 8    ? AV_SAMPLE_FMT_U8
                        : format_.bitsPerSample == 16 ? AV_SAMPLE_FMT_S16
                                                     : AV_SAMPLE_FMT_S32;
        if (!StartResampler()) return Fail(error, "FFmpeg cannot convert the samples of " + Path(), err::BadFormat);

        if (stream->duration != AV_NOPTS_VALUE)
            frames_ = av_rescale_q(stream->duration, stream->time_base, AVRational{1, format_.sampleRate});
        else if (input_->duration != AV_NOPTS_VALUE)
            frames_ = av_rescale(input_->duration, format_.sampleRate, AV_TIME_BASE);
        if (frames_ < 0) frames_ = 0;
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !packet_) return Fail(error, "Out of memory", err::Failure);
        return true;
    }

    // ---- IAudioStream
    bool QUELMAR_CALL Open(int32_t) override { return position_ == 0 && !started_ ? true : SeekFrames(0); }

    // ---- IAudioReader
    bool QUELMAR_CALL Read(void* buffer, int32_t size, int32_t* bytesRead, int32_t* status,
                           IErrorObject** error) override {
        if (!CheckReadArguments(buffer, size, bytesRead, error)) return false;
        started_ = true;
        *bytesRead = 0;
        const size_t want = static_cast<size_t>(size / frameBytes_) * static_cast<size_t>(frameBytes_);
        while (pending_.size() < want && !ended_) {
            std::string problem;
            if (!DecodeMore(&problem)) {
                kit::ErrorObject::Store(error, "Cannot decode " + Path() + ": " + problem, err::ReadFault);
                return false;
            }
        }
        const size_t n = std::min(want, pending_.size());
        std::memcpy(buffer, pending_.data(), n);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        *bytesRead = static_cast<int32_t>(n);
        position_ += static_cast<int64_t>(n) / frameBytes_;
        // The real length is known once the end is reached.
        if (ended_ && pending_.empty()) frames_ = position_;
        if (status) *status = ended_ && pending_.empty() ? 1 : 0;
        return true;
    }
    uint32_t QUELMAR_CALL GetDataSize() override { return static_cast<uint32_t>(GetByteLength()); }

    // ---- IAudioLength (the length is FFmpeg's estimate until the end is read)
    uint64_t QUELMAR_CALL GetBytePosition() override { return static_cast<uint64_t>(position_) * frameBytes_; }
    int64_t QUELMAR_CALL GetBlockSize() override { return frameBytes_; }
    uint64_t QUELMAR_CALL GetByteLength() override {
        return static_cast<uint64_t>(std::max(frames_, position_)) * frameBytes_;
    }

    // ---- IAudioTiming: duration in milliseconds; positions 0 (current) and 1 (count)
    int32_t QUELMAR_CALL GetTimingValue() override {
        return static_cast<int32_t>(std::max(frames_, position_) * 1000 / format_.sampleRate);
    }
    int32_t QUELMAR_CALL GetSamplePosition(int32_t which) override {
        if (which == 0) return static_cast<int32_t>(position_);
        if (which == 1) return static_cast<int32_t>(std::max(frames_, position_));
        return -1;
    }

    // ---- ITrackInfo
    const char* QUELMAR_CALL GetTitle() override { return Tag("title"); }
    const char* QUELMAR_CALL GetArtist() override { return Tag("artist"); }
    int32_t QUELMAR_CALL GetTrackNumber() override { return NumberTag("track"); }
    int32_t QUELMAR_CALL GetYear() override { return NumberTag("date"); }

    // ---- IAudioSeek: to a sample frame; mode is not used
    bool QUELMAR_CALL Seek(uint64_t samplePosition, int32_t) override {
        return SeekFrames(static_cast<int64_t>(std::min<uint64_t>(samplePosition, INT64_MAX / 2)));
    }

private:
    bool Fail(IErrorObject** error, const std::string& text, uint32_t code) {
        kit::ErrorObject::Store(error, text, code);
        return false;
    }

    bool StartResampler() {
        swr_free(&resampler_);
        if (swr_alloc_set_opts2(&resampler_, &codec_->ch_layout, outputFormat_, codec_->sample_rate,
                                &codec_->ch_layout, codec_->sample_fmt, codec_->sample_rate, 0, nullptr) < 0)
            return false;
        return swr_init(resampler_) >= 0;
    }

    // Decodes one more step into pending_; sets ended_ at the end of the stream.
    bool DecodeMore(std::string* problem) {
        int result = avcodec_receive_frame(codec_, frame_);
        if (result == 0) {
            const bool ok = Append(frame_);
            av_frame_unref(frame_);
            if (!ok) *problem = "sample conversion failed";
            return ok;
        }
        if (result == AVERROR_EOF) {
            Append(nullptr);
            ended_ = true;
            return true;
        }
        if (result != AVERROR(EAGAIN)) {
            *problem = ErrorString(result);
            return false;
        }
        result = av_read_frame(input_, packet_);
        if (result < 0) {
            // The end of the file (or damage at its end): drain the decoder.
            avcodec_send_packet(codec_, nullptr);
            return true;
        }
        if (packet_->stream_index == stream_) {
            result = avcodec_send_packet(codec_, packet_);
            // A damaged packet is skipped; the decoder resynchronises.
            if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_INVALIDDATA) {
                av_packet_unref(packet_);
                *problem = ErrorString(result);
                return false;
            }
        }
        av_packet_unref(packet_);
        return true;
    }

    // Converts a frame (null: what the converter still holds) to packed samples.
    bool Append(AVFrame* frame) {
        const int inSamples = frame ? frame->nb_samples : 0;
        const int room = swr_get_out_samples(resampler_, inSamples);
        if (room <= 0) return true;
        const int channels = format_.channels;
        const size_t sampleBytes = static_cast<size_t>(av_get_bytes_per_sample(outputFormat_));
        converted_.resize(static_cast<size_t>(room) * channels * sampleBytes);
        uint8_t* out = converted_.data();
        const int got = swr_convert(resampler_, &out, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                    inSamples);
        if (got < 0) return false;
        int64_t skip = 0;
        if (frame && skipTo_ >= 0 && frame->pts != AV_NOPTS_VALUE) {
            // After a seek, drop what lies before the target.
            AVStream* stream = input_->streams[stream_];
            const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
            const int64_t first = av_rescale_q(frame->pts - start, stream->time_base, AVRational{1, format_.sampleRate});
            skip = std::clamp<int64_t>(skipTo_ - first, 0, got);
            if (first + got > skipTo_) skipTo_ = -1;
            else skip = got;
        }
        const size_t samples = static_cast<size_t>(got - skip) * channels;
        const uint8_t* from = converted_.data() + static_cast<size_t>(skip) * channels * sampleBytes;
        if (format_.bitsPerSample == 24) {
            const size_t start = pending_.size();
            pending_.resize(start + samples * 3);
            for (size_t i = 0; i < samples; ++i)
                pcm::Store(pending_.data() + start + i * 3, 24, pcm::Load(from + i * 4, 32));
        } else {
            pending_.insert(pending_.end(), from, from + samples * sampleBytes);
        }
        return true;
    }

    bool SeekFrames(int64_t target) {
        AVStream* stream = input_->streams[stream_];
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        const int64_t ts = start + av_rescale_q(target, AVRational{1, format_.sampleRate}, stream->time_base);
        if (av_seek_frame(input_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(input_, stream_, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
            return false;
        avcodec_flush_buffers(codec_);
        if (!StartResampler()) return false;
        pending_.clear();
        ended_ = false;
        skipTo_ = target;
        position_ = target;
        return true;
    }

    const char* Tag(const char* name) {
        const AVDictionaryEntry* entry = av_dict_get(input_->metadata, name, nullptr, 0);
        if (!entry) entry = av_dict_get(input_->streams[stream_]->metadata, name, nullptr, 0);
        return entry ? entry->value : nullptr;
    }
    int32_t NumberTag(const char* name) {
        const char* text = Tag(name);
        return text ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : 0;
    }

    AVFormatContext* input_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    AVSampleFormat outputFormat_ = AV_SAMPLE_FMT_S16;
    int32_t frameBytes_ = 0;
    int64_t frames_ = 0;
    int64_t position_ = 0;
    int64_t skipTo_ = -1;
    bool started_ = false;
    bool ended_ = false;
    std::vector<uint8_t> pending_;  // decoded bytes not yet read
    std::vector<uint8_t> converted_;
};

}  // namespace

IUnknown* OpenFfmpegSource(IComponent* decoder, const char* path, IErrorObject** error) {
    if (!plugins::FileSource::Exists(path, error)) return nullptr;
    auto* source = new (std::nothrow) CFfmpegSource(decoder, path);
    if (!source) {
        kit::ErrorObject::Store(error, "Out of memory", err::Failure);
        return nullptr;
    }
    if (!source->Start(error)) {
        source->Release();
        return nullptr;
    }
    return static_cast<IAudioReader*>(source);
}

}  // namespace quelmar::ffmpeg
