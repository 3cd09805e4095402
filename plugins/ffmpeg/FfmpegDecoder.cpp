// The FFmpeg decoder component.
extern "C" {
#include <libavutil/log.h>
}

#include "AboutBox.h"
#include "Ffmpeg.h"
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

CFfmpegDecoder::CFfmpegDecoder() : FileDecoder(kDescription) {
    for (const char* e : kExtensions) AddExtension(e);
}

bool CFfmpegDecoder::OnInitialize(IErrorObject**) {
    // Files that fail to open are reported through error objects; FFmpeg's own
    // console messages stay quiet unless the host asked for them.
    if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_FATAL);
    return true;
}

IUnknown* CFfmpegDecoder::OpenFile(const char* path, IErrorObject** error) {
    return OpenFfmpegSource(AsComponent(), path, error);
}

bool CFfmpegDecoder::OnShowAbout(const char* text) { return plugins::ShowAboutBox(GetName(), text); }

}  // namespace quelmar::ffmpeg

QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_GetPrimaryAudioObject(quelmar::IComponent** out) {
    if (!out) return false;
    auto* decoder = new (std::nothrow) quelmar::ffmpeg::CFfmpegDecoder;
    if (!decoder) return false;
    *out = decoder->AsComponent();
    return true;
}

QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_ReadyToFinish() { return true; }
