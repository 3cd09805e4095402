// SPDX-License-Identifier: MIT
// The entry of the FFmpeg decoding library (libquelmar-ffmpeg), which the
// decoder opens on its first file.
#include "Ffmpeg.h"

QUELMAR_EXTERN_C QUELMAR_EXPORT quelmar::IUnknown* QuelmarFfmpegOpen(quelmar::IComponent* decoder, const char* path,
                                                                    quelmar::IErrorObject** error) {
    return quelmar::ffmpeg::OpenFfmpegSource(decoder, path, quelmar::ffmpeg::Decoders::kAll, error);
}

QUELMAR_EXTERN_C QUELMAR_EXPORT quelmar::IUnknown* QuelmarFfmpegCreateSink(const quelmar::AudioFormat* format) {
    return quelmar::ffmpeg::CreateFfmpegSink(format);
}
