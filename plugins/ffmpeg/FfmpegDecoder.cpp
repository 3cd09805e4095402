// SPDX-License-Identifier: MIT
// The FFmpeg decoder component. It reaches FFmpeg only through its decoding
// library, which the first file opens: loading the plug-in loads no FFmpeg.
#include <cstring>

#include "AboutBox.h"
#include "Ffmpeg.h"
#include "LibraryOnDemand.h"
#include "quelmar/Plugin.h"
#include "quelmar/Ptr.h"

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

// Whether the build made the PCM library (QUELMAR_FFMPEG_PCM_LIBRARY is 0 or 1).
constexpr bool kHasPcmLibrary = QUELMAR_FFMPEG_PCM_LIBRARY != 0;

// The names of the files that the PCM library is asked first: nearly always PCM.
const char* const kPcmExtensions[] = {".wav", ".w64", ".aif", ".aiff"};

bool NamedAsPcm(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (!dot) return false;
    for (const char* e : kPcmExtensions)
        if (text::EqualNoCase(dot, e)) return true;
    return false;
}

const plugins::LibraryOnDemand& PcmLibrary() {
    static const plugins::LibraryOnDemand library(kPcmDecodingLibrary);
    return library;
}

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
    // What the PCM library does not open (another codec, a damaged file, or no
    // such library beside the module) goes to the whole library, which says why
    // when it fails too.
    if (kHasPcmLibrary && NamedAsPcm(path)) {
        std::string missing;
        if (const auto open = PcmLibrary().Find<OpenFunction>(kOpenFunction, &missing)) {
            Ptr<IErrorObject> declined;
            if (IUnknown* source = open(AsComponent(), path, declined.Out())) return source;
        }
    }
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
