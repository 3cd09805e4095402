// OpenSource and WrapSink: the decoder's source or the encoder's sink, wrapped
// in an adapter that converts between the host's format and its own.
#include "audio/AudioPath.h"

#include <new>

#include "audio/SinkAdapter.h"
#include "audio/SourceAdapter.h"
#include "core/ComponentManager.h"

namespace quelmar::audio {

bool CAudioPath::OpenSource(const char* path, const AudioFormat* format, void** out, int32_t pass,
                            uint32_t required, uint32_t excluded, IErrorObject** error) {
    if (!resolver_.ResolveSource(path, out, pass, required, excluded, error)) return false;
    if (!(required & kOpenWithAdapter)) return true;
    return CSourceAdapter::Wrap(manager_, format, out);
}

bool CAudioPath::WrapSink(ISinkFactory* factory, void** out, const AudioFormat* format, int32_t mode) {
    if (!factory || !out || !format) return false;
    void* sink = nullptr;
    if (!platform::Guarded([&] { return factory->CreateSink(&sink, format, mode); }) || !sink) return false;
    *out = sink;
    return CSinkAdapter::Wrap(manager_.Main(), *format, out);
}

core::IAudioPath* MakeAudioPath(core::CComponentManager& manager) {
    return new (std::nothrow) CAudioPath(manager);
}

}  // namespace quelmar::audio
