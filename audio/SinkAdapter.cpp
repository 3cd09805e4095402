// SPDX-License-Identifier: MIT
// The sink adapter, which takes the host's format into a sink's.
#include "audio/SinkAdapter.h"

#include <new>

#include "audio/AdapterSupport.h"
#include "core/ErrorObject.h"
#include "core/PluginCall.h"
#include "core/ProcessState.h"

namespace quelmar::audio {

using core::StoreError;

namespace {
const char kBrokenText[] =
    "The sink's encoder or its conversion faulted, threw or aborted: the sink can no longer be written";
}  // namespace

template <class F>
bool CSinkAdapter::Shielded(platform::ModuleNoteId note, platform::CallName what, F&& call) {
    if (broken_) return false;
    if (RunShielded(guard_, note, what, &fault_, call)) return true;
    broken_ = true;
    // The encoder that made the sink goes aside with it.
    const std::string why = FaultReason("its sink", fault_);
    if (factory_) core::SetAside(factory_, why);
    if (encoder_) core::SetAside(encoder_, why);
    return false;
}

bool CSinkAdapter::Broken(IErrorObject** error) {
    if (error) *error = core::CErrorObject::FromText(kBrokenText);
    return false;
}

CSinkAdapter::CSinkAdapter() { core::AdapterCreated(); }

CSinkAdapter::~CSinkAdapter() {
    // The references go in reverse order: conversion, manager, the sink's
    // interfaces, and last the pointer as handed out. The sink is not closed.
    // Each release into plug-in code is guarded; after a fault the rest are left.
    GuardedReleases release(guard_);
    release(conversion_);
    manager_.Reset();
    release(object_);
    release(writer_);
    release(stream_);
    release(wrapped_);
    core::AdapterDestroyed();
}

bool CSinkAdapter::Wrap(IComponentManager* manager, const AudioFormat& format, void** out,
                        const ISinkFactory* factory, IComponent* encoder) {
    CSinkAdapter* adapter = new (std::nothrow) CSinkAdapter();
    if (!adapter) return false;
    IUnknown* sink = static_cast<IUnknown*>(*out);
    adapter->factory_ = factory;
    adapter->encoder_ = encoder;
    adapter->encoderNote_ = core::NoteOf(encoder);
    adapter->sinkFormat_ = format;
    adapter->manager_ = Ptr<IComponentManager>::Retain(manager);
    bool attached = false;
    const bool wrapped = adapter->Shielded(adapter->encoderNote_, "QueryInterface", [&] {
        adapter->object_ = Query<IAudioObject>(sink);
        adapter->stream_ = Query<IAudioStream>(sink);
        adapter->writer_ = Query<IAudioWriter>(sink);
        adapter->wrapped_ = Ptr<IUnknown>::Retain(sink);
        attached = adapter->object_ && adapter->stream_ && adapter->writer_ &&
                   adapter->object_->Attach(adapter->Entry());
    });
    if (!wrapped || !attached) {
        delete adapter;  // *out keeps the unwrapped sink
        return false;
    }
    *out = adapter->Entry();
    return true;
}

bool CSinkAdapter::WriterFormat(AudioFormat* format) {
    *format = AudioFormat{};
    return Shielded(encoderNote_, "GetFormat", [&] { writer_->GetFormat(format); });
}

int32_t QUELMAR_CALL CSinkAdapter::QueryInterface(const GUID* iid, void** out) {
    if (QueryConversionReport(conversion_.Get(), iid, out)) return kOk;
    return QueryAdapter(object_.Get(), iid, out, [this](const GUID& id) -> void* {
        if (IsEqualGuid(id, IUnknown::iid) || IsEqualGuid(id, IAudioWriter::iid))
            return static_cast<IAudioWriter*>(this);
        if (IsEqualGuid(id, IAudioStream::iid)) return static_cast<IAudioStream*>(this);
        return nullptr;
    });
}

uint32_t QUELMAR_CALL CSinkAdapter::AddRef() { return object_->AddObjectRef(); }

uint32_t QUELMAR_CALL CSinkAdapter::Release() {
    const uint32_t left = object_->ReleaseObjectRef();
    // Only the adapter's own references remain: nobody else reaches the sink.
    if (left == kHoldCount) {
        delete this;
        return 0;
    }
    return left;
}

bool QUELMAR_CALL CSinkAdapter::Open(int32_t mode) {
    if (broken_ || !GuardedOpen(stream_.Get(), mode, encoderNote_)) return false;
    // A second Open without Close replaces what the first one set up.
    conversion_.Reset();
    AudioFormat to{};
    if (!WriterFormat(&to)) return false;  // a sink that faulted is not closed
    if (SameFormat(to, sinkFormat_)) return true;  // writes go straight to the sink

    Ptr<IFormatConverter> converter;
    if (manager_->GetDefaultConverter(converter.Out()) && converter) {
        converterNote_ = core::NoteOf(converter.Get());
        if (Ptr<IConversionOptions> options = Query<IConversionOptions>(converter)) options->SetOption(1);
        if (!WriterFormat(&to)) return false;
        IConversion* conversion = nullptr;
        if (converter->CreateConversion(&sinkFormat_, &to, &conversion, mode) && conversion) {
            conversion_ = Ptr<IConversion>::Adopt(conversion);
            return true;
        }
    }
    GuardedClose(stream_.Get(), mode, encoderNote_);  // its result and any fault are ignored
    return false;
}

bool QUELMAR_CALL CSinkAdapter::Close(int32_t mode) {
    if (broken_) return false;
    // What the conversion still holds (a resampler's tail) goes into the sink
    // before it finishes its file.
    if (conversion_ && !Drain()) return false;
    if (!GuardedClose(stream_.Get(), mode, encoderNote_)) return false;
    conversion_.Reset();
    return true;
}

bool QUELMAR_CALL CSinkAdapter::Control(int32_t code, void* data) {
    bool done = false;
    return Shielded(encoderNote_, "Control", [&] { done = stream_->Control(code, data); }) && done;
}

bool QUELMAR_CALL CSinkAdapter::Write(const void* data, int32_t size, uint32_t param, IErrorObject** error) {
    // A negative size fails like 0.
    if (!data || size <= 0) {
        StoreError(error, err::InvalidParameter);
        return false;
    }
    if (broken_) return Broken(error);
    bool written = false;
    if (!conversion_) {
        if (!Shielded(encoderNote_, "Write", [&] { written = writer_->Write(data, size, param, error); }))
            return Broken(error);
        return written;
    }
    int32_t produced = 0;
    const void* output = nullptr;
    if (!Shielded(converterNote_, "Convert", [&] {
            conversion_->Convert(data, size, 0);
            produced = conversion_->GetOutputSize();
            if (produced > 0) output = conversion_->GetOutput();
        }))
        return Broken(error);
    if (produced < 0) return false;
    // A conversion may hold the first samples back; there is nothing to pass on yet.
    if (produced == 0) return true;
    if (!output) return false;
    if (!Shielded(encoderNote_, "Write", [&] { written = writer_->Write(output, produced, param, error); }))
        return Broken(error);
    return written;
}

bool CSinkAdapter::Drain() {
    // Convert without data marks the end of the input; each call hands out a piece
    // until one gives nothing. The bound stops a conversion that never empties.
    for (int calls = 0; calls < kMaxDrainCalls; ++calls) {
        int32_t produced = 0;
        const void* output = nullptr;
        bool written = false;
        if (!Shielded(converterNote_, "Convert", [&] {
                conversion_->Convert(nullptr, 0, 0);
                produced = conversion_->GetOutputSize();
                if (produced > 0) output = conversion_->GetOutput();
            }))
            return false;
        if (output && !Shielded(encoderNote_, "Write", [&] { written = writer_->Write(output, produced, 0, nullptr); }))
            return false;
        if (produced <= 0) return true;
        if (!written) return false;
    }
    return false;
}

AudioFormat* QUELMAR_CALL CSinkAdapter::GetFormat(AudioFormat* out) {
    if (out) *out = sinkFormat_;
    return out;
}

}  // namespace quelmar::audio
