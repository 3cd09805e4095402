// SPDX-License-Identifier: MIT
// The entry of the FFmpeg decoding library (libquelmar-ffmpeg), which the
// decoder opens on its first file.
extern "C" {
#include <libavutil/log.h>
}

#include "Ffmpeg.h"

QUELMAR_EXTERN_C QUELMAR_EXPORT quelmar::IUnknown* QuelmarFfmpegOpen(quelmar::IComponent* decoder, const char* path,
                                                                    quelmar::IErrorObject** error) {
    // Files that fail to open are reported through error objects; FFmpeg's own
    // console messages stay quiet unless the host asked for them.
    static const bool quiet = [] {
        if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)quiet;
    return quelmar::ffmpeg::OpenFfmpegSource(decoder, path, error);
}

QUELMAR_EXTERN_C QUELMAR_EXPORT quelmar::IUnknown* QuelmarFfmpegCreateSink(const quelmar::AudioFormat* format) {
    return quelmar::ffmpeg::CreateFfmpegSink(format);
}
