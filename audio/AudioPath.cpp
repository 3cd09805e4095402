// SPDX-License-Identifier: MIT
// OpenSource and WrapSink: the decoder's source or the encoder's sink, wrapped
// in an adapter that converts between the host's format and its own.
#include "audio/AudioPath.h"

#include <new>

#include "audio/SinkAdapter.h"
#include "audio/SourceAdapter.h"
#include "core/platform/Platform.h"
#include "quelmar/Ptr.h"

namespace quelmar::audio {

bool CAudioPath::OpenSource(const char* path, const AudioFormat* format, void** out, int32_t pass,
                            uint32_t required, uint32_t excluded, IErrorObject** error, IOpenObserver* observer) {
    IComponent* decoder = nullptr;
    if (!resolver_.ResolveSource(path, out, pass, required, excluded, error, observer, &decoder)) return false;
    if (!(required & kOpenWithAdapter)) return true;
    if (!observer) return CSourceAdapter::Wrap(view_, format, out, nullptr, nullptr, decoder);
    AudioFormat source{}, target{};
    if (!CSourceAdapter::Wrap(view_, format, out, &source, &target, decoder)) return false;
    // The converter that the adapter's Open will ask for.
    Ptr<IFormatConverter> converter;
    if (!SameFormat(source, target)) view_.manager->GetDefaultConverter(converter.Out());
    observer->OnConversion(&source, &target, converter.Get());
    return true;
}

bool CAudioPath::WrapSink(ISinkFactory* factory, void** out, const AudioFormat* format, int32_t mode) {
    if (!factory || !out || !format) return false;
    void* sink = nullptr;
    if (!platform::Guarded([&] { return factory->CreateSink(&sink, format, mode); }) || !sink) return false;
    *out = sink;
    return CSinkAdapter::Wrap(view_.manager, *format, out);
}

core::IAudioPath* MakeAudioPath(const core::ManagerView& view) {
    return new (std::nothrow) CAudioPath(view);
}

}  // namespace quelmar::audio
