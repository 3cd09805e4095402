// The FFmpeg plug-in: a decoder for what FFmpeg's libraries read (AAC, M4A, ALAC,
// WMA, Matroska audio, AC-3, APE, WavPack, ... and the common formats too).
#ifndef QUELMAR_PLUGINS_FFMPEG_FFMPEG_H
#define QUELMAR_PLUGINS_FFMPEG_FFMPEG_H

#include "FileDecoder.h"
#include "quelmar/Audio.h"
#include "quelmar/Extensions.h"
#include "quelmar/PluginKit.h"

namespace quelmar::ffmpeg {

constexpr GUID kDecoderId = {0x347BA487, 0xFA7B, 0x4AC5, {0x87, 0x49, 0xD7, 0x8E, 0xE1, 0xA4, 0x1A, 0xB5}};

class CFfmpegDecoder final : public plugins::FileDecoder {
public:
    CFfmpegDecoder();

protected:
    IUnknown* OpenFile(const char* path, IErrorObject** error) override;
    bool OnShowAbout(const char* text) override;
};

// Opens `path` as a source object; on failure stores an error and returns null.
IUnknown* OpenFfmpegSource(IComponent* decoder, const char* path, IErrorObject** error);

// The decoding half of the plug-in lives in a library of its own, opened on the
// first file (LibraryOnDemand.h), with OpenFfmpegSource as its one function.
constexpr const char* kDecodingLibrary = "libquelmar-ffmpeg";
constexpr const char* kOpenFunction = "QuelmarFfmpegOpen";
using OpenFunction = IUnknown* (*)(IComponent* decoder, const char* path, IErrorObject** error);

}  // namespace quelmar::ffmpeg

#endif
