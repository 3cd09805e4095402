// SPDX-License-Identifier: MIT
// CAudioPath: the audio layer's side of the manager (IAudioPath of
// core/ManagerLayers.h). It owns the source resolver and wraps what the decoders
// and encoders open in the source and sink adapters.
#ifndef QUELMAR_AUDIO_AUDIOPATH_H
#define QUELMAR_AUDIO_AUDIOPATH_H

#include "audio/SourceResolver.h"
#include "core/ManagerLayers.h"

namespace quelmar::audio {

class CAudioPath final : public core::IAudioPath {
public:
    explicit CAudioPath(const core::ManagerView& view) : view_(view), resolver_(view) {}

    bool OpenSource(const char* path, const AudioFormat* format, void** out, int32_t pass, uint32_t required,
                    uint32_t excluded, IErrorObject** error, IOpenObserver* observer) override;
    bool WrapSink(ISinkFactory* factory, void** out, const AudioFormat* format, int32_t mode) override;

private:
    core::ManagerView view_;
    CSourceResolver resolver_;
};

// The audio path of a new manager, or null when it cannot be allocated.
core::IAudioPath* MakeAudioPath(const core::ManagerView& view);

}  // namespace quelmar::audio

#endif
