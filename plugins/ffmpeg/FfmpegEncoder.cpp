// The FFmpeg AAC encoder component. Its sinks live in the plug-in's FFmpeg
// library, which the first sink opens: listing the encoder loads no FFmpeg.
#include "AboutBox.h"
#include "Ffmpeg.h"

namespace quelmar::ffmpeg {

namespace {

const kit::ComponentDescription kDescription = {
    "FFmpeg AAC encoder", kTypeEncoder, "Quelmar project (FFmpeg)",
    "FFmpeg AAC encoder\nWrites AAC in M4A and MP4 files (with tags and cover art) and in ADTS streams "
    "through FFmpeg's own AAC encoder.",
    kEncoderId};

}  // namespace

bool CFfmpegSinkFactory::CreateSink(void** out, const AudioFormat* format, int32_t) {
    if (!out || !format) return false;
    *out = nullptr;
    std::string problem;
    const auto create = CodingLibrary().Find<CreateSinkFunction>(kCreateSinkFunction, &problem);
    if (!create) return false;
    *out = create(format);
    return *out != nullptr;
}

CFfmpegEncoder::CFfmpegEncoder() : Component(kDescription), containers_({"m4a", "m4b", "mp4", "aac"}) {}

bool CFfmpegEncoder::OnShowAbout(const char* text) { return plugins::ShowAboutBox(Manager(), GetName(), text); }

}  // namespace quelmar::ffmpeg
