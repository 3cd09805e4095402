// SPDX-License-Identifier: MIT
// Decodes a file on the build machine with the system's FFmpeg or libsndfile
// the way the Linux plug-ins do (FFmpeg: its decoder, then libswresample to
// 16-bit integers; libsndfile: doubles rounded to 16 bits as the plug-in rounds
// them), and writes the interleaved 16-bit samples, little-endian, without a
// header. The Windows tests compare what the Windows plug-ins deliver with it.
//
//   e2e_decode_reference ffmpeg|sndfile IN OUT.raw
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Pcm.h"

namespace {

// Decodes one audio file to raw 16-bit samples with one of two libraries, chosen by the first
// argument. main owns the output handle and closes it after either branch returns, whatever the
// result. Each branch reads the input block by block or packet by packet and writes as it goes, so
// a failure can leave a partial output. An error ends as a message on stderr and exit status 1.
int Fail(const std::string& what) {
    std::fprintf(stderr, "e2e_decode_reference: %s\n", what.c_str());
    return 1;
}

bool Write(std::FILE* out, const uint8_t* data, size_t bytes) { return std::fwrite(data, 1, bytes, out) == bytes; }

int WithSndfile(const char* in, std::FILE* out) {
    SF_INFO info{};
    SNDFILE* file = sf_open(in, SFM_READ, &info);
    if (!file) return Fail(std::string("libsndfile cannot read ") + in + ": " + sf_strerror(nullptr));
    // Room for 4096 frames of every channel, and two bytes for each value: stereo gives 8192
    // doubles and 16384 bytes.
    std::vector<double> values(4096 * static_cast<size_t>(info.channels));
    std::vector<uint8_t> bytes(values.size() * 2);
    bool ok = true;
    // The count is in frames, not values: a last block of 100 stereo frames makes 200 values and
    // 400 bytes. ok is tested first, so nothing more is read after a failed write.
    for (sf_count_t got; ok && (got = sf_readf_double(file, values.data(), 4096)) > 0;) {
        const size_t count = static_cast<size_t>(got * info.channels);
        quelmar::pcm::StoreRealBlock(bytes.data(), 16, values.data(), count);
        ok = Write(out, bytes.data(), count * 2);
    }
    sf_close(file);
    return ok ? 0 : Fail("cannot write");
}

// Sends one packet (null: the end) and converts every frame it gives.
bool Drain(AVCodecContext* codec, const AVPacket* packet, SwrContext* resampler, std::FILE* out) {
    if (avcodec_send_packet(codec, packet) < 0 && packet) return true;  // damage: left out
    AVFrame* frame = av_frame_alloc();
    std::vector<uint8_t> bytes;
    bool ok = true;
    // A packet may give no frame, one or several. Any negative code ends the loop, including the
    // usual one that asks for more input.
    while (ok && avcodec_receive_frame(codec, frame) >= 0) {
        // This is an upper bound in samples per channel, used to size the buffer; got below is the
        // real number, and only that much is written.
        const int room = swr_get_out_samples(resampler, frame->nb_samples);
        bytes.resize(static_cast<size_t>(room) * codec->ch_layout.nb_channels * 2);
        // The 16-bit output format is interleaved, so a single pointer serves all channels. The
        // input may be planar, with one pointer per channel in extended_data.
        uint8_t* target = bytes.data();
        const int got = swr_convert(resampler, &target, room, const_cast<const uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
        ok = got >= 0 && Write(out, bytes.data(), static_cast<size_t>(got) * codec->ch_layout.nb_channels * 2);
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    return ok;
}

int WithFfmpeg(const char* in, std::FILE* out) {
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, in, nullptr, nullptr) < 0 || avformat_find_stream_info(input, nullptr) < 0)
        return Fail(std::string("FFmpeg cannot read ") + in);
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0) return Fail("no audio stream");
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, input->streams[stream]->codecpar);
    if (avcodec_open2(codec, decoder, nullptr) < 0) return Fail("cannot open the decoder");
    SwrContext* resampler = nullptr;
    // Layout and rate are the same on both sides, so only the sample format changes.
    if (swr_alloc_set_opts2(&resampler, &codec->ch_layout, AV_SAMPLE_FMT_S16, codec->sample_rate, &codec->ch_layout,
                            codec->sample_fmt, codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0)
        return Fail("cannot convert");
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    while (ok && av_read_frame(input, packet) >= 0) {
        // Packets of other streams, such as cover art, are passed over but still released below.
        if (packet->stream_index == stream) ok = Drain(codec, packet, resampler, out);
        av_packet_unref(packet);
    }
    // The null packet makes the decoder give up the frames it still holds; without it the end of
    // the audio could be missing.
    ok = ok && Drain(codec, nullptr, resampler, out);
    av_packet_free(&packet);
    swr_free(&resampler);
    avcodec_free_context(&codec);
    avformat_close_input(&input);
    return ok ? 0 : Fail("cannot decode or write");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "ffmpeg") != 0 && std::strcmp(argv[1], "sndfile") != 0))
        return Fail("usage: e2e_decode_reference ffmpeg|sndfile IN OUT.raw");
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out) return Fail(std::string("cannot write ") + argv[3]);
    const int status = std::strcmp(argv[1], "ffmpeg") == 0 ? WithFfmpeg(argv[2], out) : WithSndfile(argv[2], out);
    // Buffered data may reach the disk only here, so a failed close overrides a status of 0.
    return std::fclose(out) == 0 ? status : Fail("cannot write");
}
