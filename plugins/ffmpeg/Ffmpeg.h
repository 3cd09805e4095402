// SPDX-License-Identifier: MIT
// The FFmpeg plug-in: a decoder for what FFmpeg's libraries read (AAC, M4A, ALAC,
// WMA, Matroska audio, AC-3, APE, WavPack, ... and the common formats too), and
// an AAC encoder.
#ifndef QUELMAR_PLUGINS_FFMPEG_FFMPEG_H
#define QUELMAR_PLUGINS_FFMPEG_FFMPEG_H

#include "FileDecoder.h"
#include "FileEncoder.h"
#include "LibraryOnDemand.h"
#include "quelmar/Audio.h"
#include "quelmar/Extensions.h"
#include "quelmar/PluginKit.h"

namespace quelmar::ffmpeg {

constexpr GUID kDecoderId = {0x347BA487, 0xFA7B, 0x4AC5, {0x87, 0x49, 0xD7, 0x8E, 0xE1, 0xA4, 0x1A, 0xB5}};
constexpr GUID kEncoderId = {0xC53877B6, 0xA970, 0x43DE, {0x83, 0x7A, 0x04, 0x4C, 0xDA, 0xE4, 0x01, 0xAA}};

class CFfmpegDecoder final : public plugins::FileDecoder {
public:
    CFfmpegDecoder();

protected:
    IUnknown* OpenFile(const char* path, IErrorObject** error) override;
    bool OnShowAbout(const char* text) override;
};

// The AAC encoder component: AAC in MP4 (m4a, m4b, mp4) and ADTS (aac).
class CFfmpegEncoder final : public plugins::FileEncoder {
public:
    CFfmpegEncoder();

protected:
    IUnknown* CreateSinkFor(const AudioFormat& format) override;
    bool OnShowAbout(const char* text) override;
};

// The plug-in's library of FFmpeg code, opened on first use.
const plugins::LibraryOnDemand& CodingLibrary();

// What the FFmpeg build of a decoding library decodes: every codec that the
// plug-in reads, or PCM only (with every demuxer, so that it recognises what
// the whole build recognises).
enum class Decoders { kAll, kSome };

// Opens `path` as a source object; on failure stores an error and returns null.
// With Decoders::kSome a file with an audio stream that the library does not
// decode fails, so that what opens opens as it would with every decoder.
IUnknown* OpenFfmpegSource(IComponent* decoder, const char* path, Decoders decoders, IErrorObject** error);

// The decoding half of the plug-in lives in a library of its own, opened on the
// first file (LibraryOnDemand.h), with OpenFfmpegSource as its one function.
constexpr const char* kDecodingLibrary = "libquelmar-ffmpeg";
constexpr const char* kOpenFunction = "QuelmarFfmpegOpen";
using OpenFunction = IUnknown* (*)(IComponent* decoder, const char* path, IErrorObject** error);

// Where the build has it (the Linux build on its own audio-only FFmpeg), a
// second, smaller decoding library with the PCM decoders only opens the files
// named as WAV, W64 or AIFF: loading it costs a fraction of the whole library,
// which opens what it does not.
constexpr const char* kPcmDecodingLibrary = "libquelmar-ffmpeg-pcm";

// A new sink object for audio in `format`, with one reference; null when the
// format is not one it can take. The library's second function.
IUnknown* CreateFfmpegSink(const AudioFormat* format);
constexpr const char* kCreateSinkFunction = "QuelmarFfmpegCreateSink";
using CreateSinkFunction = IUnknown* (*)(const AudioFormat* format);

}  // namespace quelmar::ffmpeg

#endif
