// SPDX-License-Identifier: MIT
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
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "ChannelLayout.h"
#include "Ffmpeg.h"
#include "FileSource.h"
#include "OggPages.h"
#include "Pcm.h"
#include "Utf8Path.h"
#include "WavSizes.h"
#include "core/platform/Files.h"

namespace quelmar::ffmpeg {

namespace {

constexpr const char* kDemuxers =
    "mov,asf,matroska,aac,ac3,eac3,dts,ape,wv,ogg,mp3,flac,wav,aiff,caf,tta,amr,mpc,mpc8,tak,dsf,w64,au,"
    "shn,xwma,voc,mpeg";

// Files up to this size whose headers do not state their exact length are read
// through once at opening to learn it.
constexpr uintmax_t kLargestScannedFile = 64u << 20;
// ... and up to this size a codec whose packets tell neither their length nor
// their time (Vorbis or FLAC in Matroska) is decoded for it.
constexpr uintmax_t kLargestDecodedFile = 8u << 20;

// The buffer of a view of a file of our own (OpenWrappedView).
constexpr int kViewBuffer = 64 * 1024;

// Packets of 16-bit PCM in a WAV or W64 file in which FFmpeg looks for a
// compressed stream stored as samples (AC-3, DTS, MP3, AAC), instead of its
// 32: their probes want a handful of frames from the start of the data (7 of
// AC-3 or MP3: 28 KB at most), and each probe round scans all that was read.
constexpr int kPcmProbePackets = 8;

// Undecodable frames in a row after which a stream counts as broken, not damaged.
constexpr int kMaxDamagedInARow = 64;

// Packets of the audio stream that may pass before its first frame decodes.
constexpr int kMaxPacketsBeforeAudio = 64;

std::string ErrorString(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

// Why a file does not open, in the words of someone who only wanted to play it:
// FFmpeg says "Invalid argument" of a file it does not recognise.
std::string OpenProblem(int code) {
    if (code == AVERROR(EINVAL) || code == AVERROR_INVALIDDATA) return "not audio in a format that FFmpeg reads";
    return ErrorString(code);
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
    CFfmpegSource(IComponent* decoder, std::string path, Decoders decoders)
        : FileSource(decoder, std::move(path)), decoders_(decoders) {}
    ~CFfmpegSource() override {
        av_channel_layout_uninit(&outLayout_);
        av_channel_layout_uninit(&inLayout_);
        swr_free(&resampler_);
        CloseStream();
        if (view_) av_freep(&view_->buffer);
        avio_context_free(&view_);
    }

    // Opens the file; false with *error set when it is not audio FFmpeg reads.
    bool Start(IErrorObject** error) {
        // A WAV whose sizes wrapped past 4 GiB is read to its end, through a
        // view of the file whose data size reads as 0 (unknown): trusting the
        // header, the demuxer would search the audio beyond the announced end
        // for chunks, for minutes.
        wrapped_ = wav::FindWrappedData(Path());
        if (wrapped_.offset >= 0 && !OpenWrappedView()) return Fail(error, "Out of memory", err::Failure);
        return OpenStream(error, false);
    }

private:
    // Opens the file's audio stream and its decoder, and decodes its first
    // frames. With `analyse` FFmpeg's stream analysis runs whatever the header says.
    bool OpenStream(IErrorObject** error, bool analyse) {
        // The demuxer that the file's name suggests reads it first, which spares
        // asking every demuxer whether it knows the file; a file that it refuses
        // is recognised the usual way.
        const AVInputFormat* named = NamedDemuxer(Path());
        int result = named ? OpenInput(named) : AVERROR_DEMUXER_NOT_FOUND;
        if (result < 0) result = OpenInput(nullptr);
        if (result == AVERROR(ENOMEM)) return Fail(error, "Out of memory", err::Failure);
        if (result < 0) return Fail(error, "FFmpeg cannot read " + Path() + ": " + OpenProblem(result), err::BadFormat);
        // PCM whose header states its parameters needs no analysis of its audio:
        // FFmpeg would otherwise read (and hold) some 200 KB of it first. A WAV
        // header that also states the length needs none at all: the decoder,
        // once open, completes the stream's parameters as the analysis would.
        const bool pcm = HeaderStatesPcm();
        const bool stated = !analyse && pcm && std::strcmp(input_->iformat->name, "wav") == 0 &&
                            input_->nb_streams == 1 && input_->streams[0]->duration > 0;
        if (pcm) input_->max_analyze_duration = 1;
        if (!stated && (result = avformat_find_stream_info(input_, nullptr)) < 0)
            return Fail(error, "FFmpeg cannot read " + Path() + ": " + OpenProblem(result), err::BadFormat);
        if (decoders_ == Decoders::kSome && !DecodesEveryAudioStream())
            return Fail(error, "The file holds audio that this FFmpeg library does not decode", err::BadFormat);
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(input_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec) return Fail(error, "No audio that FFmpeg can decode in " + Path(), err::BadFormat);
        AVStream* stream = input_->streams[stream_];
        codec_ = avcodec_alloc_context3(codec);
        if (!codec_ || avcodec_parameters_to_context(codec_, stream->codecpar) < 0 ||
            avcodec_open2(codec_, codec, nullptr) < 0)
            return Fail(error, std::string("FFmpeg cannot decode ") + codec->name + " in " + Path(), err::BadFormat);
        if (stated && avcodec_parameters_from_context(stream->codecpar, codec_) < 0)
            return Fail(error, "Out of memory", err::Failure);

        // A short Ogg Vorbis stream, all in one page: FFmpeg's demuxer marks the
        // samples to drop at its end without the first packet, which decodes to
        // nothing, and so drops too many or too few. The stream ends at its
        // granule position instead (MeasureLength).
        if (codec_->codec_id == AV_CODEC_ID_VORBIS && std::strcmp(input_->iformat->name, "ogg") == 0) {
            const ogg::PageSummary pages = ogg::ReadPages(Path());
            keepEndPadding_ = pages.audioInOnePage && pages.chainedStreams == 0;
        }
        frame_ = av_frame_alloc();
        first_ = av_frame_alloc();
        second_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !first_ || !second_ || !packet_) return Fail(error, "Out of memory", err::Failure);
        // The stream's parameters after probing may be those of a later part of a
        // joined file; the format is the one its audio begins with.
        const AVChannelLayout* layout = &codec_->ch_layout;
        format_.sampleRate = codec_->sample_rate;
        const bool decoded = DecodeFirstFrames();
        // FFmpeg looks into the first packets of 16-bit PCM in a WAV for a
        // compressed stream stored as such samples (DTS or AC-3 from a CD) and
        // then names its codec in the stream's parameters: such a stream is
        // opened again with the analysis, which finds its decoder.
        if (stated && stream->codecpar->codec_id != codec_->codec_id) {
            CloseStream();
            return OpenStream(error, true);
        }
        if (decoded) {
            const AVFrame* opening = second_->nb_samples > 0 ? second_ : first_;
            layout = &opening->ch_layout;
            format_.sampleRate = opening->sample_rate;
        } else if (codec_->codec_id == AV_CODEC_ID_FLAC && stream->codecpar->bits_per_raw_sample > 24) {
            // FFmpeg before 6.0 takes the frames of FLAC's 32-bit samples for
            // damage, though the header reads: it would announce a length and
            // deliver nothing.
            return Fail(error, "FFmpeg cannot decode " + Path() + ": it holds FLAC of " +
                                   std::to_string(stream->codecpar->bits_per_raw_sample) +
                                   "-bit samples, which this FFmpeg does not read.",
                        err::BadFormat);
        }
        format_.channels = layout->nb_channels;
        format_.bitsPerSample = DeliveredBits(stream->codecpar);
        {
            const auto f = static_cast<AVSampleFormat>(stream->codecpar->format);
            floatSource_ = IsLossless() && (f == AV_SAMPLE_FMT_FLT || f == AV_SAMPLE_FMT_FLTP ||
                                            f == AV_SAMPLE_FMT_DBL || f == AV_SAMPLE_FMT_DBLP);
        }
        storedBits_ = StoredBits(stream->codecpar);
        if (!pcm::Usable(format_)) return Fail(error, "Unsupported sample format in " + Path(), err::BadFormat);
        frameBytes_ = pcm::FrameBytes(format_);
        outputFormat_ = format_.bitsPerSample == 8    ? AV_SAMPLE_FMT_U8
                        : format_.bitsPerSample == 16 ? AV_SAMPLE_FMT_S16
                                                     : AV_SAMPLE_FMT_S32;
        if (av_channel_layout_copy(&outLayout_, layout) < 0 || !StartResampler())
            return Fail(error, "FFmpeg cannot convert the samples of " + Path(), err::BadFormat);
        // A layout in FFmpeg's native order names its channels with the bits of
        // a WAVE channel mask, in the same order.
        if (outLayout_.order == AV_CHANNEL_ORDER_NATIVE && outLayout_.u.mask <= channels::kKnownSpeakers &&
            channels::CountOf(static_cast<uint32_t>(outLayout_.u.mask)) == format_.channels)
            channelMask_ = static_cast<uint32_t>(outLayout_.u.mask);

        if (stream->duration != AV_NOPTS_VALUE)
            frames_ = av_rescale_q(stream->duration, stream->time_base, AVRational{1, format_.sampleRate});
        else if (input_->duration != AV_NOPTS_VALUE)
            frames_ = av_rescale(input_->duration, format_.sampleRate, AV_TIME_BASE);
        if (frames_ < 0) frames_ = 0;
        announced_ = frames_;
        MeasureLength(stream);
        DescribeCodec(stream);
        return true;
    }

public:
    // ISourceCodec's names: FFmpeg's codec name and its demuxer's first name.
    void DescribeCodec(const AVStream* stream) {
        if (const AVCodecDescriptor* d = avcodec_descriptor_get(stream->codecpar->codec_id)) codecName_ = d->name;
        containerName_ = input_->iformat->name;
        containerName_ = containerName_.substr(0, containerName_.find(','));
        const int64_t rate = stream->codecpar->bit_rate > 0 ? stream->codecpar->bit_rate : input_->bit_rate;
        bitrate_ = rate > 0 && rate < 4000000000LL ? static_cast<uint32_t>(rate)
                                                   : BitrateOfFile(frames_, format_.sampleRate);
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
        size_t n = std::min(want, pending_.size());
        if (endAt_ >= 0 && position_ + static_cast<int64_t>(n / frameBytes_) >= endAt_) {
            n = static_cast<size_t>(std::max<int64_t>(0, endAt_ - position_)) * static_cast<size_t>(frameBytes_);
            pending_.resize(n);
            ended_ = true;
        }
        if (n) std::memcpy(buffer, pending_.data(), n);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        *bytesRead = static_cast<int32_t>(n);
        position_ += static_cast<int64_t>(n) / frameBytes_;
        // The real length is known once the end is reached.
        if (ended_ && pending_.empty()) {
            frames_ = position_;
            exactLength_ = true;
        }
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
    const char* QUELMAR_CALL GetTitle() override { return GetTag(kTagTitle); }
    const char* QUELMAR_CALL GetArtist() override { return GetTag(kTagArtist); }
    int32_t QUELMAR_CALL GetTrackNumber() override { return NumberTag(kTagTrackNumber); }
    int32_t QUELMAR_CALL GetYear() override { return NumberTag(kTagYear); }

    // ---- ITrackTags
    const char* QUELMAR_CALL GetTag(int32_t kind) override {
        static const char* const kNames[] = {nullptr, "title", "artist", "album", "track", "date", "genre", "comment"};
        if (kind < kTagTitle || kind > kTagComment) return nullptr;
        return TagOrOwn(Tag(kNames[kind]), kind);
    }

    // ---- IAudioSeek: to a sample frame; mode is not used
    bool QUELMAR_CALL Seek(uint64_t samplePosition, int32_t) override {
        return SeekFrames(static_cast<int64_t>(std::min<uint64_t>(samplePosition, INT64_MAX / 2)));
    }

private:
    // The demuxer of the containers whose header the demuxer checks strictly,
    // by the file's extension; null for any other.
    static const AVInputFormat* NamedDemuxer(const std::string& path) {
        static const std::pair<const char*, const char*> kNamed[] = {
            {".wav", "wav"}, {".flac", "flac"}, {".aif", "aiff"}, {".aiff", "aiff"}, {".w64", "w64"}, {".caf", "caf"}};
        const size_t dot = path.rfind('.');
        if (dot == std::string::npos) return nullptr;
        for (const auto& [extension, demuxer] : kNamed)
            if (text::EqualNoCase(path.c_str() + dot, extension)) return av_find_input_format(demuxer);
        return nullptr;
    }

    // Opens the file into input_ with `format`, or with the format that probing
    // finds when it is null: an AVERROR code on failure, and input_ is null.
    int OpenInput(const AVInputFormat* format) {
        input_ = avformat_alloc_context();
        if (!input_) return AVERROR(ENOMEM);
        input_->format_whitelist = av_strdup(kDemuxers);
        if (format && (std::strcmp(format->name, "wav") == 0 || std::strcmp(format->name, "w64") == 0))
            input_->max_probe_packets = kPcmProbePackets;
        if (view_) {
            if (avio_seek(view_, 0, SEEK_SET) < 0) {
                avformat_free_context(input_);
                input_ = nullptr;
                return AVERROR(EIO);
            }
            input_->pb = view_;
            input_->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const int result = avformat_open_input(&input_, plugins::Utf8Path(Path()).c_str(), format, &options);
        av_dict_free(&options);
        return result;
    }

    // The file as the demuxer reads it when its WAV sizes wrapped (view_): the
    // bytes as they are, but for the data size, which reads as 0.
    bool OpenWrappedView() {
        viewFile_.emplace(Path());
        viewLength_ = viewFile_->Length();
        viewAt_ = 0;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kViewBuffer));
        if (!buffer) return false;
        view_ = avio_alloc_context(buffer, kViewBuffer, 0, this, ReadView, nullptr, SeekView);
        if (!view_) {
            av_free(buffer);
            return false;
        }
        return true;
    }
    static int ReadView(void* opaque, uint8_t* to, int size) {
        auto& self = *static_cast<CFfmpegSource*>(opaque);
        const int64_t at = self.viewAt_;
        const int got = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(size, self.viewLength_ - at)));
        if (got <= 0 || !self.viewFile_->ReadAt(at, to, static_cast<size_t>(got))) return AVERROR_EOF;
        self.viewAt_ += got;
        for (int64_t i = std::max(at, self.wrapped_.sizeField); i < std::min(at + got, self.wrapped_.sizeField + 4); ++i)
            to[i - at] = 0;
        return got;
    }
    static int64_t SeekView(void* opaque, int64_t offset, int whence) {
        auto& self = *static_cast<CFfmpegSource*>(opaque);
        if (whence & AVSEEK_SIZE) return self.viewLength_;
        const int64_t from = (whence & 3) == SEEK_CUR ? self.viewAt_ : (whence & 3) == SEEK_END ? self.viewLength_ : 0;
        if (from + offset < 0) return -1;
        return self.viewAt_ = from + offset;
    }

    // What OpenStream opened, closed again.
    void CloseStream() {
        av_frame_free(&second_);
        av_frame_free(&first_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&input_);
        stream_ = -1;
    }

    // True when this library has the decoder of each audio stream of the file:
    // it then opens the file as the build with every decoder would (that one
    // chooses among the streams that it decodes).
    bool DecodesEveryAudioStream() const {
        for (unsigned i = 0; i < input_->nb_streams; ++i) {
            const AVCodecParameters* p = input_->streams[i]->codecpar;
            if (p->codec_type == AVMEDIA_TYPE_AUDIO && !avcodec_find_decoder(p->codec_id)) return false;
        }
        return true;
    }

    // True when the container's header gave every stream, and each is PCM with
    // its rate and channels.
    bool HeaderStatesPcm() const {
        if ((input_->ctx_flags & AVFMTCTX_NOHEADER) || input_->nb_streams == 0) return false;
        for (unsigned i = 0; i < input_->nb_streams; ++i) {
            const AVCodecParameters* p = input_->streams[i]->codecpar;
            if (!IsPcmCodec(p->codec_id) || p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0) return false;
        }
        return true;
    }

    bool Fail(IErrorObject** error, const std::string& text, uint32_t code) {
        kit::ErrorObject::Store(error, text, code);
        return false;
    }

    // The converter from what the decoder gives now to what the source opened with;
    // without arguments, from the codec's opening parameters. None (null) where
    // the two are the same.
    bool StartResampler(const AVChannelLayout* layout = nullptr, int sampleFormat = -1, int rate = 0) {
        if (!layout) {
            layout = &codec_->ch_layout;
            sampleFormat = codec_->sample_fmt;
            rate = codec_->sample_rate;
        }
        swr_free(&resampler_);
        av_channel_layout_uninit(&inLayout_);
        if (av_channel_layout_copy(&inLayout_, layout) < 0) return false;
        inFormat_ = sampleFormat;
        inRate_ = rate;
        // Samples that come as they go out (PCM, mostly) need no converter.
        if (sampleFormat == outputFormat_ && rate == format_.sampleRate &&
            av_channel_layout_compare(&inLayout_, &outLayout_) == 0)
            return true;
        if (swr_alloc_set_opts2(&resampler_, &outLayout_, outputFormat_, format_.sampleRate, &inLayout_,
                                static_cast<AVSampleFormat>(sampleFormat), rate, 0, nullptr) < 0)
            return false;
        if (inLayout_.nb_channels == 1 && outLayout_.nb_channels > 1 && !SpreadMono()) return false;
        return swr_init(resampler_) >= 0;
    }

    // A mono part in a wider stream goes where the converter puts a mono file:
    // to the centre, or at full level to left and right where there is none
    // (libswresample would put it into both at -3 dB).
    bool SpreadMono() {
        const int out = outLayout_.nb_channels;
        const int centre = av_channel_layout_index_from_channel(&outLayout_, AV_CHAN_FRONT_CENTER);
        const int left = av_channel_layout_index_from_channel(&outLayout_, AV_CHAN_FRONT_LEFT);
        const int right = av_channel_layout_index_from_channel(&outLayout_, AV_CHAN_FRONT_RIGHT);
        std::vector<double> matrix(static_cast<size_t>(out), 0.0);
        if (centre >= 0) {
            matrix[static_cast<size_t>(centre)] = 1.0;
        } else if (left >= 0 && right >= 0) {
            matrix[static_cast<size_t>(left)] = matrix[static_cast<size_t>(right)] = 1.0;
        } else {
            std::fill(matrix.begin(), matrix.end(), 1.0);
        }
        return swr_set_matrix(resampler_, matrix.data(), 1) >= 0;
    }

    // A stream may change its channels, sample format or rate midway (chained Ogg
    // streams, joined MP3 or ADTS files). The later parts are remixed and
    // resampled to the format the source opened with: what the converter holds
    // of the old part goes out first, then a converter for the new one starts.
    bool FollowFormat(const AVFrame* frame) {
        if (frame->format == inFormat_ && frame->sample_rate == inRate_ &&
            av_channel_layout_compare(&frame->ch_layout, &inLayout_) == 0)
            return true;
        if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return false;
        if (!Append(nullptr)) return false;
        if (!StartResampler(&frame->ch_layout, frame->format, frame->sample_rate)) return false;
        if (!formatChanged_) {
            formatChanged_ = true;
            Warn("the stream changes its format midway; the rest is converted to " +
                 std::to_string(format_.sampleRate) + " Hz, " + std::to_string(format_.channels) + " channels.");
        }
        return true;
    }

    // Receives the next frame into `frame`, reading packets as the decoder needs
    // them; false at the end or after too many packets without audio.
    bool ReceiveFrame(AVFrame* frame) {
        for (int packets = 0; packets < kMaxPacketsBeforeAudio;) {
            const int result = avcodec_receive_frame(codec_, frame);
            if (result == 0) return frame->sample_rate > 0 && frame->ch_layout.nb_channels > 0;
            if (result != AVERROR(EAGAIN)) return false;
            if (av_read_frame(input_, packet_) < 0) {
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (packet_->stream_index == stream_) {
                ++packets;
                SendPacket(packet_);
            }
            av_packet_unref(packet_);
        }
        return false;
    }

    // Decodes the stream's first two frames into first_ and second_, which Read
    // delivers first; false when the stream gives none. The format is the second
    // frame's: the first may be the remnant of the decoder's start-up skip, which
    // some decoders label with the stream's probed parameters, and those may be a
    // later part's in a joined file.
    bool DecodeFirstFrames() {
        if (!ReceiveFrame(first_)) return false;
        if (!ReceiveFrame(second_)) {
            av_frame_unref(second_);
            return true;
        }
        if (first_->sample_rate != second_->sample_rate &&
            first_->ch_layout.nb_channels == second_->ch_layout.nb_channels)
            first_->sample_rate = second_->sample_rate;
        return true;
    }

    // Delivers a frame decoded at the start, if one is left; true when it did.
    bool DeliverFirstFrames(bool* ok) {
        for (AVFrame* frame : {first_, second_}) {
            if (frame->nb_samples <= 0) continue;
            *ok = Append(frame);
            av_frame_unref(frame);
            return true;
        }
        return false;
    }

    // Decodes one more step into pending_; sets ended_ at the end of the stream.
    bool DecodeMore(std::string* problem) {
        bool ok = true;
        if (DeliverFirstFrames(&ok)) {
            if (!ok) *problem = "sample conversion failed";
            return ok;
        }
        int result = avcodec_receive_frame(codec_, frame_);
        if (result == 0) {
            damagedInARow_ = 0;
            const bool ok = Append(frame_);
            av_frame_unref(frame_);
            if (!ok) *problem = "sample conversion failed";
            return ok;
        }
        if (result == AVERROR_EOF) {
            Append(nullptr);
            ended_ = true;
            CheckLength();
            return true;
        }
        if (result != AVERROR(EAGAIN)) return Damaged(result, problem);
        result = av_read_frame(input_, packet_);
        if (result < 0) {
            // The end of the file (or damage at its end): drain the decoder. An Ogg
            // file may chain a stream of another codec, which FFmpeg does not follow.
            if (result != AVERROR_EOF && std::strcmp(input_->iformat->name, "ogg") == 0 &&
                ogg::ReadPages(Path()).codecChanges)
                Warn("the file chains a stream of another codec after the first one, which is left out.");
            else if (result != AVERROR_EOF)
                Warn("the file ends in damage (" + ErrorString(result) + "); the audio before it is delivered.");
            avcodec_send_packet(codec_, nullptr);
            return true;
        }
        if (packet_->stream_index == stream_) {
            TrimToWholeBlocks(packet_);
            FindGap(packet_);
            result = SendPacket(packet_);
            av_packet_unref(packet_);
            // A damaged packet is skipped; the decoder resynchronises.
            if (result < 0 && result != AVERROR(EAGAIN)) return Damaged(result, problem);
            return true;
        }
        av_packet_unref(packet_);
        return true;
    }

    // avcodec_send_packet, with the samples to drop at the end left in where
    // the stream's length ends it instead (keepEndPadding_).
    int SendPacket(AVPacket* packet) {
        if (keepEndPadding_) {
            size_t n = 0;
            if (uint8_t* skip = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &n); skip && n >= 8)
                AV_WL32(skip + 4, 0);
        }
        return avcodec_send_packet(codec_, packet);
    }

    // A packet that the decoder refused, or a frame that it could not make. The
    // decoders name damage in many ways (invalid data, a feature "not yet
    // implemented", their own parse errors), so anything but a lack of memory
    // counts as damage: the packet is left out, the decoder resynchronises on the
    // packets that follow, and the user is told once. Where nothing decodes any
    // more the stream ends there; with nothing delivered yet, the file fails.
    bool Damaged(int result, std::string* problem) {
        if (result == AVERROR(ENOMEM)) {
            *problem = "out of memory";
            return false;
        }
        const int64_t at = position_ + static_cast<int64_t>(pending_.size() / frameBytes_);
        if (++damagedInARow_ > kMaxDamagedInARow) {
            if (at == 0) {
                *problem = "the file is damaged; none of its audio can be decoded";
                return false;
            }
            Warn("the file is damaged from " + Timestamp(at) + " on; the audio before it is delivered.");
            ended_ = true;
            return true;
        }
        WarnDamage(at);
        return true;
    }

    void WarnDamage(int64_t at) {
        if (damageWarned_) return;
        damageWarned_ = true;
        Warn("the file is damaged at " + Timestamp(at) + "; audio that cannot be decoded there is left out.");
    }

    // A packet that begins well after the previous one ended: the demuxer
    // skipped damage in the container (and the audio in it).
    void FindGap(const AVPacket* packet) {
        if (packet->pts == AV_NOPTS_VALUE || packet->duration <= 0) {
            nextPts_ = AV_NOPTS_VALUE;
            return;
        }
        const AVStream* stream = input_->streams[stream_];
        if (nextPts_ != AV_NOPTS_VALUE && packet->pts > nextPts_) {
            const int64_t gap = av_rescale_q(packet->pts - nextPts_, stream->time_base, AVRational{1, 1000});
            if (gap >= 100)
                WarnDamage(av_rescale_q(nextPts_ - (stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time),
                                        stream->time_base, AVRational{1, format_.sampleRate}));
        }
        nextPts_ = packet->pts + packet->duration;
    }

    bool IsLossless() const {
        const AVCodecDescriptor* d = avcodec_descriptor_get(codec_->codec_id);
        return IsPcm() || (d && (d->props & AV_CODEC_PROP_LOSSLESS));
    }

    // The length that Read will deliver, where it can be known before decoding:
    // lossless formats state it; Ogg streams end at a granule position, less the
    // codec's pre-skip; for other formats of a small file the packets' own
    // durations less the samples that the demuxer marks to be skipped (encoder
    // delay and padding from gapless headers) add up to it. Otherwise the
    // length stays the demuxer's estimate, marked as one.
    void MeasureLength(const AVStream* stream) {
        if (wrapped_.offset >= 0 && IsPcm() && codec_->block_align > 0) {
            frames_ = announced_ = wrapped_.size / codec_->block_align;
            exactLength_ = true;
            return;
        }
        const bool stated = stream->duration != AV_NOPTS_VALUE &&
                            input_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
        // An ALAC packet may hold fewer frames than the container counts for it
        // (the last one of a CAF file): its own header tells.
        const bool packetsTell = codec_->codec_id == AV_CODEC_ID_ALAC;
        if (IsLossless() && stated && !packetsTell) {
            exactLength_ = true;
            return;
        }
        if (std::strcmp(input_->iformat->name, "ogg") == 0 && stated) {
            frames_ = std::max<int64_t>(0, frames_ - stream->codecpar->initial_padding);
            if (keepEndPadding_) endAt_ = frames_;
            exactLength_ = true;
            return;
        }
        exactLength_ = false;
        const long long length = platform::SizeOfFile(Path());
        if (length < 0 || static_cast<uintmax_t>(length) > kLargestScannedFile) return;
        const auto size = static_cast<uintmax_t>(length);
        int64_t scanned = ScanPackets(packetsTell, size);
        if (scanned < 0) return;
        // An MP4 edit list states the length without the encoder's padding at
        // the end, which the decoder delivers all the same: the stream ends there.
        if (std::strncmp(input_->iformat->name, "mov", 3) == 0 && stated && frames_ > 0 && frames_ < scanned) {
            scanned = frames_;
            endAt_ = frames_;
        }
        frames_ = scanned;
        if (packetsTell) announced_ = scanned;
        exactLength_ = true;
    }

    // The frames that decoding `packet` gives, or -1.
    int64_t DecodedFrames(const AVPacket* packet) const {
        AVCodecContext* context = avcodec_alloc_context3(codec_->codec);
        AVFrame* frame = av_frame_alloc();
        int64_t frames = -1;
        if (context && frame && avcodec_parameters_to_context(context, input_->streams[stream_]->codecpar) >= 0 &&
            avcodec_open2(context, codec_->codec, nullptr) >= 0 && avcodec_send_packet(context, packet) >= 0 &&
            avcodec_send_packet(context, nullptr) >= 0) {
            frames = 0;
            while (avcodec_receive_frame(context, frame) == 0) {
                frames += frame->nb_samples;
                av_frame_unref(frame);
            }
        }
        av_frame_free(&frame);
        avcodec_free_context(&context);
        return frames;
    }

    // Counts the frames of the audio stream in a second reading of the file. A
    // packet counts with the frames that its codec puts in a packet of its size
    // where that is fixed (PCM, AC-3, MPEG audio, AAC, ...), otherwise with its
    // duration where the container's clock is as fine as the samples (Matroska
    // and ASF count milliseconds); packets that neither tells are decoded, in a
    // file of at most kLargestDecodedFile bytes. Samples that the demuxer marks
    // to be skipped (encoder delay and padding) are left out. With `decodeLast`
    // the stream ends where its last packet begins plus what that decodes to.
    // -1 when the count cannot be made.
    int64_t ScanPackets(bool decodeLast, uintmax_t fileSize) {
        AVFormatContext* scan = avformat_alloc_context();
        if (!scan) return -1;
        scan->format_whitelist = av_strdup(kDemuxers);
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const int opened = avformat_open_input(&scan, plugins::Utf8Path(Path()).c_str(), input_->iformat, &options);
        av_dict_free(&options);
        if (opened < 0) return -1;
        // Some demuxers time their packets only once a parser is set up.
        if (avformat_find_stream_info(scan, nullptr) < 0 || scan->nb_streams <= static_cast<unsigned>(stream_)) {
            avformat_close_input(&scan);
            return -1;
        }
        const AVStream* stream = scan->streams[stream_];
        const AVRational timeBase = stream->time_base;
        const AVRational sample{1, format_.sampleRate};
        const bool fineClock = int64_t(timeBase.num) * format_.sampleRate <= timeBase.den;
        const int codedRate = stream->codecpar->sample_rate > 0 ? stream->codecpar->sample_rate : format_.sampleRate;
        AVPacket* packet = av_packet_alloc();
        AVPacket* last = av_packet_alloc();
        AVCodecContext* counter = nullptr;  // decodes the packets that nothing else counts
        AVFrame* frame = av_frame_alloc();
        int64_t frames = 0, skipped = 0;
        bool known = packet && last && frame;
        auto drain = [&] {
            while (avcodec_receive_frame(counter, frame) == 0) {
                frames += frame->nb_samples;
                av_frame_unref(frame);
            }
        };
        while (known && av_read_frame(scan, packet) >= 0) {
            if (packet->stream_index == stream_) {
                // WMA decoders hold back the first packet's worth of frames.
                const AVCodecID id = stream->codecpar->codec_id;
                const bool holdsBack = id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2 || id == AV_CODEC_ID_WMAPRO;
                const int fixed = holdsBack ? 0 : av_get_audio_frame_duration2(stream->codecpar, packet->size);
                size_t n = 0;
                const uint8_t* skip = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &n);
                const int64_t skip2 = skip && n >= 8 ? int64_t(AV_RL32(skip)) + int64_t(AV_RL32(skip + 4)) : 0;
                if (decodeLast) {
                    av_packet_unref(last);
                    av_packet_move_ref(last, packet);
                } else if (fixed > 0) {
                    frames += av_rescale(fixed, format_.sampleRate, codedRate);
                    skipped += skip2;
                } else if (fineClock && packet->duration > 0 && !holdsBack) {
                    frames += av_rescale_q(packet->duration, timeBase, sample);
                    skipped += skip2;
                } else if (fileSize <= kLargestDecodedFile) {
                    // The decoder drops the marked samples itself.
                    if (!counter) {
                        counter = avcodec_alloc_context3(codec_->codec);
                        if (!counter || avcodec_parameters_to_context(counter, stream->codecpar) < 0 ||
                            avcodec_open2(counter, codec_->codec, nullptr) < 0)
                            known = false;
                    }
                    if (known) {
                        avcodec_send_packet(counter, packet);  // a damaged packet counts nothing
                        drain();
                    }
                } else {
                    known = false;
                }
            }
            av_packet_unref(packet);
        }
        if (known && counter && avcodec_send_packet(counter, nullptr) >= 0) drain();
        if (known && decodeLast) {
            // Where the last packet begins, and what it holds.
            const int64_t real = last->size > 0 && last->pts != AV_NOPTS_VALUE ? DecodedFrames(last) : -1;
            known = real >= 0;
            frames = av_rescale_q(last->pts - (stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time),
                                  timeBase, sample) +
                     real;
        }
        av_frame_free(&frame);
        avcodec_free_context(&counter);
        av_packet_free(&last);
        av_packet_free(&packet);
        avformat_close_input(&scan);
        return known ? std::max<int64_t>(0, frames - skipped) : -1;
    }

    // The depth of a stored sample: PCM's own, or what a lossless codec states;
    // 0 for lossy and companded codings.
    int32_t StoredBits(const AVCodecParameters* p) const {
        if (!IsLossless()) return 0;
        const AVCodecDescriptor* d = avcodec_descriptor_get(p->codec_id);
        if (d && (d->props & AV_CODEC_PROP_LOSSY)) return 0;  // mu-law, A-law
        if (IsPcm()) return av_get_exact_bits_per_sample(p->codec_id);
        return p->bits_per_raw_sample > 0 ? p->bits_per_raw_sample : 0;
    }

    static bool IsPcmCodec(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }
    bool IsPcm() const { return IsPcmCodec(codec_->codec_id); }

    // A file cut inside a frame leaves a last packet of PCM that is not a whole
    // number of blocks, which the decoder refuses whole: the part frame goes.
    void TrimToWholeBlocks(AVPacket* packet) {
        const int block = codec_->block_align;
        if (!IsPcm() || block <= 0 || packet->size % block == 0) return;
        packet->size -= packet->size % block;
        Warn("the file is cut short inside a sample frame; the frames before the cut are delivered.");
    }

    // At the end: much less audio than the header announced means that the file
    // was cut. Lossless formats state their length exactly (10 ms of slack);
    // for lossy ones it is an estimate (10 %, a quarter second at least).
    void CheckLength() {
        if (std::strcmp(input_->iformat->name, "ogg") == 0) {
            const ogg::PageSummary pages = ogg::ReadPages(Path());
            if (pages.ogg && !pages.endsCleanly) Warn("the file ends inside its last page; it was probably cut short.");
        }
        const int64_t delivered = position_ + static_cast<int64_t>(pending_.size() / frameBytes_);
        const bool exact = IsLossless();
        // A length estimated from the bit rate says nothing either way; damage
        // that was left out accounts for what is missing.
        if (!exact && input_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return;
        if (damageWarned_) return;
        // A short lossy file's announced length holds the codec's delay and
        // padding, a good part of it: a quarter second at least is slack.
        const int64_t slack = exact ? format_.sampleRate / 100 : std::max<int64_t>(announced_ / 10, format_.sampleRate / 4);
        if (announced_ - delivered > slack)
            Warn("the file ends at " + Timestamp(delivered) + ", before the " + Timestamp(announced_) +
                 " its header announces; it was probably cut short.");
    }

    // Floating-point samples beyond full scale, which the conversion to integers
    // clips.
    void CountOvers(const AVFrame* frame) {
        const auto format = static_cast<AVSampleFormat>(frame->format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int planes = planar ? frame->ch_layout.nb_channels : 1;
        const size_t count = static_cast<size_t>(frame->nb_samples) * (planar ? 1 : frame->ch_layout.nb_channels);
        for (int p = 0; p < planes; ++p) {
            if (format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_FLTP) {
                const auto* x = reinterpret_cast<const float*>(frame->extended_data[p]);
                for (size_t i = 0; i < count; ++i) clipped_ += x[i] > 1.0f || x[i] < -1.0f;
            } else if (format == AV_SAMPLE_FMT_DBL || format == AV_SAMPLE_FMT_DBLP) {
                const auto* x = reinterpret_cast<const double*>(frame->extended_data[p]);
                for (size_t i = 0; i < count; ++i) clipped_ += x[i] > 1.0 || x[i] < -1.0;
            }
        }
    }

    // Converts a frame (null: what the converter still holds) to packed samples.
    bool Append(AVFrame* frame) {
        if (frame && !FollowFormat(frame)) return false;
        if (frame) CountOvers(frame);
        const int channels = format_.channels;
        const size_t sampleBytes = static_cast<size_t>(av_get_bytes_per_sample(outputFormat_));
        const uint8_t* converted = nullptr;
        int got = 0;
        if (!resampler_) {
            if (!frame) return true;  // nothing held back
            converted = frame->extended_data[0];
            got = frame->nb_samples;
        } else {
            const int inSamples = frame ? frame->nb_samples : 0;
            const int room = swr_get_out_samples(resampler_, inSamples);
            if (room <= 0) return true;
            converted_.resize(static_cast<size_t>(room) * channels * sampleBytes);
            uint8_t* out = converted_.data();
            got = swr_convert(resampler_, &out, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                              inSamples);
            if (got < 0) return false;
            converted = converted_.data();
        }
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
        const uint8_t* from = converted + static_cast<size_t>(skip) * channels * sampleBytes;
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
        av_frame_unref(first_);
        av_frame_unref(second_);
        if (!StartResampler()) return false;
        pending_.clear();
        ended_ = false;
        nextPts_ = AV_NOPTS_VALUE;
        skipTo_ = target;
        position_ = target;
        return true;
    }

    // FFmpeg's own names of the tags in containers that TagLib does not read
    // (Matroska, WebM): the common ones under their standard names, the others
    // as they are, in upper case.
    plugins::TagSet OwnTags() override {
        static const std::pair<const char*, const char*> kNames[] = {
            {"album_artist", "ALBUMARTIST"}, {"track", "TRACKNUMBER"}, {"disc", "DISCNUMBER"},
            {"encoded_by", "ENCODEDBY"},     {"publisher", "LABEL"}};
        plugins::TagSet tags;
        for (const AVDictionary* dictionary : {static_cast<const AVDictionary*>(input_->metadata),
                                               static_cast<const AVDictionary*>(input_->streams[stream_]->metadata)}) {
            const AVDictionaryEntry* entry = nullptr;
            while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
                std::string name = entry->key;
                for (const auto& [own, standard] : kNames)
                    if (text::EqualNoCase(name.c_str(), own)) name = standard;
                for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                // What the muxer or the decoder noted is not the file's tags.
                if (name == "ENCODER" || name == "HANDLER_NAME" || name == "VENDOR_ID" || name == "DURATION" ||
                    name == "MAJOR_BRAND" || name == "MINOR_VERSION" || name == "COMPATIBLE_BRANDS")
                    continue;
                if (!tags.Find(name)) tags.texts.emplace_back(name, entry->value);
            }
        }
        return tags;
    }

    const char* Tag(const char* name) {
        const AVDictionaryEntry* entry = av_dict_get(input_->metadata, name, nullptr, 0);
        if (!entry) entry = av_dict_get(input_->streams[stream_]->metadata, name, nullptr, 0);
        return entry ? entry->value : nullptr;
    }
    int32_t NumberTag(int32_t kind) {
        const char* text = GetTag(kind);
        return text ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : 0;
    }

    const Decoders decoders_;
    AVFormatContext* input_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVChannelLayout outLayout_{};  // the layout the source opened with
    AVChannelLayout inLayout_{};   // what resampler_ takes
    int inFormat_ = -1;
    int inRate_ = 0;
    bool formatChanged_ = false;
    int damagedInARow_ = 0;
    bool damageWarned_ = false;
    int64_t nextPts_ = AV_NOPTS_VALUE;  // where the last packet of the stream ended
    AVFrame* frame_ = nullptr;
    AVFrame* first_ = nullptr;  // the first two decoded frames, until delivered
    AVFrame* second_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    AVSampleFormat outputFormat_ = AV_SAMPLE_FMT_S16;
    int32_t frameBytes_ = 0;
    int64_t frames_ = 0;     // the length, exact or estimated (exactLength_)
    int64_t announced_ = 0;  // the length that the file's headers give
    int64_t position_ = 0;
    int64_t skipTo_ = -1;
    int64_t endAt_ = -1;
    bool keepEndPadding_ = false;  // the decoder drops nothing at the end: Read stops at endAt_
    wav::WrappedData wrapped_;  // where a WAV's audio really is when its sizes wrapped
    std::optional<platform::ReadOnlyFile> viewFile_;  // what view_ reads (made for a view only)
    int64_t viewLength_ = 0;  // its length, read once
    int64_t viewAt_ = 0;      // where view_ reads next
    AVIOContext* view_ = nullptr;     // where the stream ends though the decoder gives more; -1: its end
    bool started_ = false;
    bool ended_ = false;
    std::vector<uint8_t> pending_;  // decoded bytes not yet read
    std::vector<uint8_t> converted_;
};

}  // namespace

IUnknown* OpenFfmpegSource(IComponent* decoder, const char* path, Decoders decoders, IErrorObject** error) {
    // Files that fail to open are reported through error objects; FFmpeg's own
    // console messages stay quiet unless the host asked for them.
    static const bool quiet = [] {
        if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)quiet;
    if (!plugins::FileSource::Exists(path, error)) return nullptr;
    auto* source = new (std::nothrow) CFfmpegSource(decoder, path, decoders);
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
