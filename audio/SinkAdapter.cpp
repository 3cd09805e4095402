// SPDX-License-Identifier: MIT
// The sink adapter, which takes the host's format into a sink's.
#include "audio/SinkAdapter.h"

#include <new>

#include "audio/AdapterSupport.h"
#include "core/ErrorObject.h"
#include "core/ProcessState.h"

namespace quelmar::audio {

using core::StoreError;

CSinkAdapter::CSinkAdapter() { core::AdapterCreated(); }

CSinkAdapter::~CSinkAdapter() {
    // The fields then release in reverse order: conversion, manager, the sink's
    // interfaces, and last the pointer as handed out. The sink is not closed.
    core::AdapterDestroyed();
}

bool CSinkAdapter::Wrap(IComponentManager* manager, const AudioFormat& format, void** out) {
    CSinkAdapter* adapter = new (std::nothrow) CSinkAdapter();
    if (!adapter) return false;
    IUnknown* sink = static_cast<IUnknown*>(*out);
    adapter->sinkFormat_ = format;
    adapter->manager_ = Ptr<IComponentManager>::Retain(manager);
    adapter->object_ = Query<IAudioObject>(sink);
    adapter->stream_ = Query<IAudioStream>(sink);
    adapter->writer_ = Query<IAudioWriter>(sink);
    adapter->wrapped_ = Ptr<IUnknown>::Retain(sink);
    if (!adapter->object_ || !adapter->stream_ || !adapter->writer_ ||
        !adapter->object_->Attach(adapter->Entry())) {
        delete adapter;  // *out keeps the unwrapped sink
        return false;
    }
    *out = adapter->Entry();
    return true;
}

AudioFormat CSinkAdapter::WriterFormat() {
    AudioFormat format{};
    writer_->GetFormat(&format);
    return format;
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
    if (!GuardedOpen(stream_.Get(), mode)) return false;
    // A second Open without Close replaces what the first one set up.
    conversion_.Reset();
    if (SameFormat(WriterFormat(), sinkFormat_)) return true;  // writes go straight to the sink

    Ptr<IFormatConverter> converter;
    if (manager_->GetDefaultConverter(converter.Out()) && converter) {
        if (Ptr<IConversionOptions> options = Query<IConversionOptions>(converter)) options->SetOption(1);
        const AudioFormat to = WriterFormat();
        IConversion* conversion = nullptr;
        if (converter->CreateConversion(&sinkFormat_, &to, &conversion, mode) && conversion) {
            conversion_ = Ptr<IConversion>::Adopt(conversion);
            return true;
        }
    }
    GuardedClose(stream_.Get(), mode);  // its result and any fault are ignored
    return false;
}

bool QUELMAR_CALL CSinkAdapter::Close(int32_t mode) {
    // What the conversion still holds (a resampler's tail) goes into the sink
    // before it finishes its file.
    if (conversion_ && !Drain()) return false;
    if (!GuardedClose(stream_.Get(), mode)) return false;
    conversion_.Reset();
    return true;
}

bool QUELMAR_CALL CSinkAdapter::Control(int32_t code, void* data) { return stream_->Control(code, data); }

bool QUELMAR_CALL CSinkAdapter::Write(const void* data, int32_t size, uint32_t param, IErrorObject** error) {
    // A negative size fails like 0.
    if (!data || size <= 0) {
        StoreError(error, err::InvalidParameter);
        return false;
    }
    if (!conversion_) return writer_->Write(data, size, param, error);
    conversion_->Convert(data, size, 0);
    const int32_t produced = conversion_->GetOutputSize();
    if (produced < 0) return false;
    // A conversion may hold the first samples back; there is nothing to pass on yet.
    if (produced == 0) return true;
    const void* output = conversion_->GetOutput();
    if (!output) return false;
    return writer_->Write(output, produced, param, error);
}

bool CSinkAdapter::Drain() {
    // Convert without data marks the end of the input; each call hands out a piece
    // until one gives nothing. The bound stops a conversion that never empties.
    for (int calls = 0; calls < kMaxDrainCalls; ++calls) {
        conversion_->Convert(nullptr, 0, 0);
        const int32_t produced = conversion_->GetOutputSize();
        if (produced <= 0) return true;
        const void* output = conversion_->GetOutput();
        if (!output || !writer_->Write(output, produced, 0, nullptr)) return false;
    }
    return false;
}

AudioFormat* QUELMAR_CALL CSinkAdapter::GetFormat(AudioFormat* out) {
    if (out) *out = sinkFormat_;
    return out;
}

}  // namespace quelmar::audio
