// SPDX-License-Identifier: MIT
// The entry of the PCM decoding library (libquelmar-ffmpeg-pcm), which the
// decoder opens on its first file named as WAV, W64 or AIFF.
#include "Ffmpeg.h"

QUELMAR_EXTERN_C QUELMAR_EXPORT quelmar::IUnknown* QuelmarFfmpegOpen(quelmar::IComponent* decoder, const char* path,
                                                                    quelmar::IErrorObject** error) {
    return quelmar::ffmpeg::OpenFfmpegSource(decoder, path, quelmar::ffmpeg::Decoders::kSome, error);
}
