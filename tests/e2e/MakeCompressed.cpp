// SPDX-License-Identifier: MIT
// Writes short test files in formats that sox cannot make, with FFmpeg's own
// encoders and muxers: by default AAC in M4A or as ADTS, ALAC in CAF and AC-3 in
// anything else (Matroska, raw); an inner extension names another encoder
// ("x.flac.mka", "x.pcm_s16le.mka", "x.wmav2.wma"). With title and artist tags
// when given (an empty title: none); 48 kHz stereo unless RATE and CHANNELS are
// given.
//
//   e2e_make_compressed OUT[.ENCODER].EXT SECONDS [TITLE ARTIST [RATE CHANNELS]]
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "e2e_make_compressed: %s\n", what);
    return 1;
}

// Sends one frame (null: the end) and writes every packet the encoder gives.
bool Encode(AVCodecContext* codec, AVFrame* frame, AVFormatContext* format, AVStream* stream) {
    // The encoder can take this frame because the previous call drained it: the loop below runs
    // until EAGAIN, the end or an error.
    if (avcodec_send_frame(codec, frame) < 0) return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    for (;;) {
        const int r = avcodec_receive_packet(codec, packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            ok = false;
            break;
        }
        // Timestamps arrive counted in samples, but writing the header may have changed the
        // stream's unit. At 48 kHz in a container that counts milliseconds, 48000 becomes 1000.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves it blank, so one packet serves the
        // whole loop. A failed write is remembered while the draining goes on.
        if (av_interleaved_write_frame(format, packet) < 0) ok = false;
    }
    av_packet_free(&packet);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Optional arguments come in pairs, so only 3, 5 or 7 entries, program name included, pass.
    if (argc < 3 || argc > 7 || argc % 2 == 0)
        return Fail("usage: e2e_make_compressed OUT[.CODEC].EXT SECONDS [TITLE ARTIST [RATE CHANNELS]]");
    av_log_set_level(AV_LOG_ERROR);
    const std::string path = argv[1];
    const double seconds = std::atof(argv[2]);
    const size_t dot = path.find_last_of('.');
    const std::string extension = dot == std::string::npos ? "" : path.substr(dot);
    // An inner extension names the encoder ("x.flac.mka", "x.vorbis.webm").
    const size_t inner = dot == std::string::npos || dot == 0 ? std::string::npos : path.find_last_of("./", dot - 1);
    // For "x.flac.mka", dot is 6 and inner is 1, which gives "flac". A slash found first means
    // that the name has no inner extension, so dots in folder names don't count.
    const std::string codecName =
        inner != std::string::npos && path[inner] == '.' ? path.substr(inner + 1, dot - inner - 1) : "";
    // An empty title drops the artist too, which lets a caller pass two empty strings just to
    // reach RATE and CHANNELS.
    const bool tagged = argc >= 5 && *argv[3];
    const int rate = argc == 7 ? std::atoi(argv[5]) : 48000;
    const int channels = argc == 7 ? std::atoi(argv[6]) : 2;
    const AVCodec* encoder = nullptr;
    if (!codecName.empty())
        encoder = avcodec_find_encoder_by_name(codecName.c_str());
    else if (extension == ".m4a" || extension == ".aac")
        encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    else if (extension == ".caf")
        encoder = avcodec_find_encoder(AV_CODEC_ID_ALAC);
    else
        encoder = avcodec_find_encoder(AV_CODEC_ID_AC3);
    if (!encoder) return Fail("no encoder");

    AVFormatContext* format = nullptr;
    // Null leaves the choice of muxer to libavformat, which goes by the file name.
    const char* muxer = extension == ".m4a" ? "ipod" : extension == ".aac" ? "adts" : nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, muxer, path.c_str()) < 0) return Fail("no muxer");
    if (tagged) {
        av_dict_set(&format->metadata, "title", argv[3], 0);
        av_dict_set(&format->metadata, "artist", argv[4], 0);
    }
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->sample_rate = rate;
    codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    // FFmpeg's own Vorbis encoder is marked experimental and does not open without this.
    if (encoder->id == AV_CODEC_ID_VORBIS) codec->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    codec->bit_rate = 128000;
    av_channel_layout_default(&codec->ch_layout, channels);
    // One tick per sample, so the running sample count below serves directly as pts.
    codec->time_base = AVRational{1, rate};
    // Such containers keep the codec's headers in the stream's parameters, not in the packets. The
    // flag has to be set before the encoder opens, and the parameters copied after.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(codec, encoder, nullptr) < 0) return Fail("cannot open the encoder");
    avcodec_parameters_from_context(stream->codecpar, codec);
    stream->time_base = codec->time_base;
    if (avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return Fail("cannot write the file");
    if (avformat_write_header(format, nullptr) < 0) return Fail("cannot write the header");

    AVFrame* frame = av_frame_alloc();
    // Encoders without a fixed frame size, such as PCM, report 0.
    frame->nb_samples = codec->frame_size > 0 ? codec->frame_size : 1024;
    frame->format = codec->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    av_frame_get_buffer(frame, 0);
    const long total = std::lround(seconds * rate);
    // With frames of 1024, 48000 samples take 47 rounds: 48128 samples, or exactly 48000 when the
    // last frame may shrink to 896.
    for (long done = 0; done < total; done += frame->nb_samples) {
        // The encoder may still hold the previous frame's buffer; this copies it before it is
        // overwritten.
        av_frame_make_writable(frame);
        // An encoder that takes a short last frame gets exactly the length asked for.
        if (encoder->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)
            frame->nb_samples = static_cast<int>(std::min<long>(codec->frame_size, total - done));
        for (int ch = 0; ch < channels; ++ch) {
            const auto sampleFormat = static_cast<AVSampleFormat>(frame->format);
            const bool planar = av_sample_fmt_is_planar(sampleFormat);
            // Planar formats have a buffer per channel; interleaved ones share the first, where
            // sample 5 of channel 1 in stereo is at index 11.
            uint8_t* plane = frame->data[planar ? ch : 0];
            for (int i = 0; i < frame->nb_samples; ++i) {
                // The phase counts from the start of the file, so the tone runs on across frames.
                // Channels differ in pitch: 440 Hz, 660 Hz and so on.
                const double x = 0.3 * std::sin(2 * M_PI * (440 + 220 * ch) * double(done + i) / rate);
                const int at = planar ? i : i * channels + ch;
                switch (av_get_packed_sample_fmt(sampleFormat)) {
                    case AV_SAMPLE_FMT_S16:
                        reinterpret_cast<int16_t*>(plane)[at] = static_cast<int16_t>(std::lround(x * 32767));
                        break;
                    case AV_SAMPLE_FMT_S32:
                        reinterpret_cast<int32_t*>(plane)[at] = static_cast<int32_t>(std::lround(x * 2147483647.0));
                        break;
                    case AV_SAMPLE_FMT_DBL:
                        reinterpret_cast<double*>(plane)[at] = x;
                        break;
                    default:
                        reinterpret_cast<float*>(plane)[at] = static_cast<float>(x);
                        break;
                }
            }
        }
        frame->pts = done;
        if (!Encode(codec, frame, format, stream)) return Fail("encoding failed");
    }
    // Encoders hold frames back; this flush has to come before the trailer.
    if (!Encode(codec, nullptr, format, stream)) return Fail("encoding failed");
    av_write_trailer(format);
    // Freeing the format context does not close the file opened here.
    avio_closep(&format->pb);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_free_context(format);
    return 0;
}
