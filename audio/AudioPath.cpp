// OpenSource and WrapSink: the decoder's source or the encoder's sink, wrapped
// in an adapter that converts between the host's format and its own.
#include "audio/AudioPath.h"

#include <new>

#include "audio/SinkAdapter.h"
#include "audio/SourceAdapter.h"
#include "core/ComponentManager.h"

namespace quelmar::audio {

bool CAudioPath::OpenSource(const char* path, const AudioFormat* format, void** out, int32_t pass,
                            uint32_t required, uint32_t excluded, IErrorObject** error, IOpenObserver* observer) {
    if (!resolver_.ResolveSource(path, out, pass, required, excluded, error, observer)) return false;
    if (!(required & kOpenWithAdapter)) return true;
    if (!observer) return CSourceAdapter::Wrap(manager_, format, out);
    AudioFormat source{}, target{};
    if (!CSourceAdapter::Wrap(manager_, format, out, &source, &target)) return false;
    // The converter that the adapter's Open will ask for.
    Ptr<IFormatConverter> converter;
    if (!SameFormat(source, target)) manager_.Main()->GetDefaultConverter(converter.Out());
    observer->OnConversion(&source, &target, converter.Get());
    return true;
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
