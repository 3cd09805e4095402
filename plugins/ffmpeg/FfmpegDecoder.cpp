// SPDX-License-Identifier: MIT
// The FFmpeg decoder component. It reaches FFmpeg only through its decoding
// library, which the first file opens: loading the plug-in loads no FFmpeg.
#include "AboutBox.h"
#include "Ffmpeg.h"
#include "LibraryOnDemand.h"
#include "quelmar/Plugin.h"

namespace quelmar::ffmpeg {

namespace {

const kit::ComponentDescription kDescription = {
    "FFmpeg decoder", kTypeDecoder, "Quelmar project (FFmpeg)",
    "FFmpeg decoder\nReads AAC, M4A, ALAC, WMA, Matroska and WebM audio, AC-3, APE, WavPack and more "
    "through FFmpeg's libavformat and libavcodec.",
    kDecoderId};

const char* const kExtensions[] = {"m4a", "m4b", "mp4", "aac", "alac", "wma", "asf", "mka", "webm", "ac3",
                                   "eac3", "dts", "ape", "wv", "tta", "amr", "3gp", "mpc", "tak", "dsf",
                                   "mp3", "ogg", "opus", "flac", "wav", "aiff", "aif", "caf"};

}  // namespace

const plugins::LibraryOnDemand& CodingLibrary() {
    static const plugins::LibraryOnDemand library(kDecodingLibrary);
    return library;
}

CFfmpegDecoder::CFfmpegDecoder() : FileDecoder(kDescription) {
    for (const char* e : kExtensions) AddExtension(e);
}

IUnknown* CFfmpegDecoder::OpenFile(const char* path, IErrorObject** error) {
    std::string problem;
    const auto open = CodingLibrary().Find<OpenFunction>(kOpenFunction, &problem);
    if (!open) {
        kit::ErrorObject::Store(error, "The FFmpeg decoder cannot load its libraries: " + problem, err::Failure);
        return nullptr;
    }
    return open(AsComponent(), path, error);
}

bool CFfmpegDecoder::OnShowAbout(const char* text) { return plugins::ShowAboutBox(Manager(), GetName(), text); }

}  // namespace quelmar::ffmpeg

QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_GetPrimaryAudioObject(quelmar::IComponent** out) {
    return quelmar::kit::NewPrimaryCollection<quelmar::ffmpeg::CFfmpegDecoder, quelmar::ffmpeg::CFfmpegEncoder>(
        "FFmpeg", out);
}

QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_ReadyToFinish() { return true; }
