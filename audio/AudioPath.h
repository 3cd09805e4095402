// CAudioPath: the audio layer's side of the manager (core/AudioPath.h). It owns
// the decoder order and the source resolver, and wraps what they open in the
// source and sink adapters.
#ifndef QUELMAR_AUDIO_AUDIOPATH_H
#define QUELMAR_AUDIO_AUDIOPATH_H

#include "audio/SourceOrder.h"
#include "audio/SourceResolver.h"
#include "core/AudioPath.h"

namespace quelmar::audio {

class CAudioPath final : public core::IAudioPath {
public:
    explicit CAudioPath(core::CComponentManager& manager)
        : manager_(manager), order_(manager), resolver_(manager, order_) {}

    bool OpenSource(const char* path, const AudioFormat* format, void** out, int32_t pass, uint32_t required,
                    uint32_t excluded, IErrorObject** error, IOpenObserver* observer) override;
    bool WrapSink(ISinkFactory* factory, void** out, const AudioFormat* format, int32_t mode) override;
    bool SetOrder(IComponent** components, int32_t count) override { return order_.SetOrder(components, count); }
    bool GetComponents(int32_t type, IComponentCollection** out) override {
        return order_.GetComponents(type, out);
    }

    std::string MakeOrderKey(IComponent* component) override { return order_.MakeOrderKey(component); }
    std::vector<std::string> SavedOrder() override { return order_.SavedOrder(); }
    void AppendSavedOrder(const std::vector<std::string>& keys) override { order_.AppendSavedOrder(keys); }

private:
    core::CComponentManager& manager_;
    CSourceOrder order_;
    CSourceResolver resolver_;
};

// The audio path of a new manager, or null when it cannot be allocated.
core::IAudioPath* MakeAudioPath(core::CComponentManager& manager);

}  // namespace quelmar::audio

#endif
