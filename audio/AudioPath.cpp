// SPDX-License-Identifier: MIT
// OpenSource and WrapSink: the decoder's source or the encoder's sink, wrapped
// in an adapter that converts between the host's format and its own.
#include "audio/AudioPath.h"

#include <new>

#include "audio/SinkAdapter.h"
#include "audio/SourceAdapter.h"
#include "core/PluginCall.h"
#include "core/platform/Platform.h"
#include "quelmar/Ptr.h"

namespace quelmar::audio {

namespace {

// The listed encoder whose sink factory this is, or null: the one that a fault in
// its sinks sets aside. Asked once per sink, of each listed component, under the
// guard.
IComponent* ListedOwnerOf(IComponentCollection* components, ISinkFactory* factory) {
    if (!components) return nullptr;
    const int32_t count = components->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        core::PluginRef<IComponent> item;
        if (!components->GetItem(i, item.Out()) || !item) continue;
        IComponent* component = item.Get();
        ISinkFactory* made = nullptr;
        core::PluginCall(component, "GetSinkFactory", [&] {
            if (Ptr<IEncoder> encoder = Query<IEncoder>(component)) made = encoder->GetSinkFactory();
        });
        if (made == factory) return component;
    }
    return nullptr;
}

}  // namespace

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
    // A factory whose sink faulted is not asked again.
    if (!factory || !out || !format || core::IsSetAside(factory)) return false;
    IComponent* const encoder = ListedOwnerOf(view_.components, factory);
    void* sink = nullptr;
    bool created = false;
    {
        const platform::NotedCall noted(core::NoteOf(encoder), "CreateSink");
        created = platform::Guarded([&] { return factory->CreateSink(&sink, format, mode); });
    }
    if (!created || !sink) return false;
    *out = sink;
    return CSinkAdapter::Wrap(view_.manager, *format, out, factory, encoder);
}

core::IAudioPath* MakeAudioPath(const core::ManagerView& view) {
    return new (std::nothrow) CAudioPath(view);
}

}  // namespace quelmar::audio
