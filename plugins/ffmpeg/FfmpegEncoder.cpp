// SPDX-License-Identifier: MIT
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

CFfmpegEncoder::CFfmpegEncoder() : FileEncoder(kDescription, {"m4a", "m4b", "mp4", "aac"}) {}

IUnknown* CFfmpegEncoder::CreateSinkFor(const AudioFormat& format) {
    std::string problem;
    const auto create = CodingLibrary().Find<CreateSinkFunction>(kCreateSinkFunction, &problem);
    return create ? create(&format) : nullptr;
}

bool CFfmpegEncoder::OnShowAbout(const char* text) { return plugins::ShowAboutBox(Manager(), GetName(), text); }

}  // namespace quelmar::ffmpeg
