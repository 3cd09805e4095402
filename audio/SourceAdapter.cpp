// SPDX-License-Identifier: MIT
// The source adapter, which delivers a source in the host's format.
#include "audio/SourceAdapter.h"

#include <cstring>
#include <new>
#include <string>

#include "audio/AdapterSupport.h"
#include "audio/TrackInfo.h"
#include "core/ArtistTitleSettings.h"
#include "core/ErrorObject.h"
#include "core/PluginCall.h"
#include "core/ProcessState.h"

namespace quelmar::audio {

using core::StoreError;

namespace {
const char kNotOpenText[] =
    "The source adapter is not open: its source's format differs from the one it delivers, "
    "so it must be opened before it is read";
const char kNoOutputText[] = "The conversion reported converted bytes but handed out no data";
const char kBrokenText[] =
    "The source's decoder or its conversion faulted, threw or aborted: the source can no longer be read";
}  // namespace

template <class F>
bool CSourceAdapter::Shielded(platform::ModuleNoteId note, platform::CallName what, F&& call) {
    if (broken_) return false;
    if (RunShielded(guard_, note, what, &fault_, call)) return true;
    broken_ = true;
    // The decoder that made the source goes aside with it.
    if (decoder_) core::SetAside(decoder_, FaultReason("its source", fault_));
    return false;
}

bool CSourceAdapter::ConversionFailed(const char* text, int32_t* bytesRead, IErrorObject** error) {
    *bytesRead = 0;
    if (error) *error = core::CErrorObject::FromText(text);
    return false;
}

bool CSourceAdapter::Broken(IErrorObject** error) {
    if (error) *error = core::CErrorObject::FromText(kBrokenText);
    return false;
}

CSourceAdapter::CSourceAdapter() { core::AdapterCreated(); }

CSourceAdapter::~CSourceAdapter() {
    // The references go in reverse order: conversion, manager, the optional
    // interfaces, the required ones, and last the pointer as handed out. Each
    // release into plug-in code is guarded; after a fault the rest are left.
    GuardedReleases release(guard_);
    release(conversion_);
    manager_.Reset();
    release(seek_);
    release(trackInfo_);
    release(timing_);
    release(object_);
    release(length_);
    release(reader_);
    release(stream_);
    release(wrapped_);
    core::AdapterDestroyed();
}

bool CSourceAdapter::Wrap(const core::ManagerView& view, const AudioFormat* format, void** out,
                          AudioFormat* sourceOut, AudioFormat* targetOut, IComponent* decoder) {
    CSourceAdapter* adapter = new (std::nothrow) CSourceAdapter();
    if (!adapter) return false;
    IUnknown* source = static_cast<IUnknown*>(*out);
    adapter->decoder_ = decoder;
    adapter->decoderNote_ = core::NoteOf(decoder);
    adapter->manager_ = Ptr<IComponentManager>::Retain(view.manager);
    adapter->settings_ = view.artistTitle;
    bool attached = false;
    const bool wrapped = adapter->Shielded(adapter->decoderNote_, "QueryInterface", [&] {
        adapter->object_ = Query<IAudioObject>(source);
        adapter->stream_ = Query<IAudioStream>(source);
        adapter->reader_ = Query<IAudioReader>(source);
        adapter->length_ = Query<IAudioLength>(source);
        adapter->wrapped_ = Ptr<IUnknown>::Retain(source);
        adapter->trackInfo_ = Query<ITrackInfo>(source);
        adapter->seek_ = Query<IAudioSeek>(source);
        adapter->timing_ = Query<IAudioTiming>(source);
        attached = adapter->object_ && adapter->stream_ && adapter->reader_ && adapter->length_ &&
                   adapter->object_->Attach(adapter->Entry());
    });
    if (!wrapped || !attached) {
        delete adapter;  // *out keeps the unwrapped source
        return false;
    }
    *out = adapter->Entry();
    const AudioFormat sourceFormat = adapter->Deliver(format ? *format : adapter->SourceFormat());
    if (sourceOut) *sourceOut = sourceFormat;
    if (targetOut) *targetOut = adapter->targetFormat_;
    return true;
}

AudioFormat CSourceAdapter::Deliver(const AudioFormat& target) {
    targetFormat_ = target;
    const AudioFormat sourceFormat = SourceFormat();
    byteRatio_ = FloatRatio(ByteRate(sourceFormat), ByteRate(targetFormat_));
    rateRatio_ = FloatRatio(sourceFormat.sampleRate, targetFormat_.sampleRate);
    sameAtWrap_ = SameFormat(sourceFormat, targetFormat_);
    return sourceFormat;
}

bool QUELMAR_CALL CSourceAdapter::SetDeliveredFormat(const AudioFormat* format) {
    if (!format || format->sampleRate <= 0 || format->bitsPerSample <= 0 || format->channels <= 0 || everOpened_)
        return false;
    Deliver(*format);
    return true;
}

uint32_t CSourceAdapter::HoldCount() const {
    return 5u + (timing_ ? 1u : 0u) + (trackInfo_ ? 1u : 0u) + (seek_ ? 1u : 0u);
}

AudioFormat CSourceAdapter::SourceFormat() {
    AudioFormat format{};
    if (!Shielded(decoderNote_, "GetFormat", [&] { reader_->GetFormat(&format); })) format = AudioFormat{};
    return format;
}

// Other interfaces are the source's own: the host then holds them directly.
int32_t QUELMAR_CALL CSourceAdapter::QueryInterface(const GUID* iid, void** out) {
    if (QueryConversionReport(conversion_.Get(), iid, out)) return kOk;
    return QueryAdapter(object_.Get(), iid, out, [this](const GUID& id) -> void* {
        if (IsEqualGuid(id, IUnknown::iid) || IsEqualGuid(id, IAudioReader::iid))
            return static_cast<IAudioReader*>(this);
        if (IsEqualGuid(id, IAudioLength::iid)) return static_cast<IAudioLength*>(this);
        if (IsEqualGuid(id, IAudioStream::iid)) return static_cast<IAudioStream*>(this);
        if (IsEqualGuid(id, IAudioTiming::iid)) return static_cast<IAudioTiming*>(this);
        if (trackInfo_ && IsEqualGuid(id, ITrackInfo::iid)) return static_cast<ITrackInfo*>(this);
        if (seek_ && IsEqualGuid(id, IAudioSeek::iid)) return static_cast<IAudioSeek*>(this);
        if (IsEqualGuid(id, IDeliveredFormat::iid)) return static_cast<IDeliveredFormat*>(this);
        return nullptr;
    });
}

uint32_t QUELMAR_CALL CSourceAdapter::AddRef() { return object_->AddObjectRef(); }

uint32_t QUELMAR_CALL CSourceAdapter::Release() {
    const uint32_t hold = HoldCount();
    const uint32_t left = object_->ReleaseObjectRef();
    // Only the adapter's own references remain: nobody else reaches the source.
    if (left == hold) {
        delete this;
        return 0;
    }
    return left;
}

bool QUELMAR_CALL CSourceAdapter::Open(int32_t mode) {
    if (!GuardedOpen(stream_.Get(), mode, decoderNote_)) return false;
    everOpened_ = true;
    // A second Open without Close replaces what the first one set up.
    conversion_.Reset();
    workBuffer_.reset();
    open_ = false;
    const AudioFormat from = SourceFormat();
    if (SameFormat(from, targetFormat_)) {
        open_ = true;  // reads go straight to the source
        return true;
    }

    Ptr<IFormatConverter> converter;
    if (manager_->GetDefaultConverter(converter.Out()) && converter) {
        converterNote_ = core::NoteOf(converter.Get());
        const AudioFormat fresh = SourceFormat();
        IConversion* conversion = nullptr;
        if (converter->CreateConversion(&fresh, &targetFormat_, &conversion, mode) && conversion) {
            conversion_ = Ptr<IConversion>::Adopt(conversion);
            PassChannelPositions(object_.Get(), conversion, fresh.channels, targetFormat_.channels);
            workBuffer_.reset(new (std::nothrow) unsigned char[kWorkBufferSize]);
            if (workBuffer_) {
                open_ = true;
                return true;
            }
            conversion_.Reset();
        }
    }
    GuardedClose(stream_.Get(), mode, decoderNote_);  // its result and any fault are ignored
    return false;
}

bool QUELMAR_CALL CSourceAdapter::Close(int32_t mode) {
    if (!GuardedClose(stream_.Get(), mode, decoderNote_)) return false;
    conversion_.Reset();
    workBuffer_.reset();
    open_ = false;
    return true;
}

bool QUELMAR_CALL CSourceAdapter::Control(int32_t code, void* data) { return stream_->Control(code, data); }

AudioFormat* QUELMAR_CALL CSourceAdapter::GetFormat(AudioFormat* out) {
    if (out) *out = targetFormat_;
    return out;
}

// A count that a plug-in reports for a buffer of `room` bytes: one outside 0..room
// is an error, and the host gets 0 in its place.
bool CSourceAdapter::CheckCount(int32_t count, int32_t room, int32_t* bytesRead, IErrorObject** error) {
    if (count >= 0 && count <= room) return true;
    *bytesRead = 0;
    StoreError(error, err::ReadFault);
    return false;
}

bool QUELMAR_CALL CSourceAdapter::Read(void* buffer, int32_t size, int32_t* bytesRead, int32_t* status,
                                       IErrorObject** error) {
    // A missing status fails like a missing count. A negative size never reaches
    // the source: without a conversion it fails like 0, with one it is a chunk
    // below 16 bytes.
    if (!buffer || size == 0 || !bytesRead || !status || (size < 0 && !conversion_)) {
        StoreError(error, err::InvalidParameter);
        return false;
    }
    *status = 0;
    if (broken_) {
        *bytesRead = 0;
        return Broken(error);
    }
    if (!conversion_) {
        // Unconverted bytes in a format other than the one GetFormat reports
        // would be misread by the host.
        if (!open_ && !sameAtWrap_) {
            if (error) *error = core::CErrorObject::FromText(kNotOpenText);
            return false;
        }
        bool read = false;
        if (!Shielded(decoderNote_, "Read", [&] { read = reader_->Read(buffer, size, bytesRead, status, error); })) {
            *bytesRead = 0;
            return Broken(error);
        }
        if (!read) return false;
        return CheckCount(*bytesRead, size, bytesRead, error);
    }

    // The source bytes that convert to about size - 16 target bytes, at most the
    // work buffer, in whole multiples of 12 bytes.
    const double wanted = (double(size) - 16.0) * double(byteRatio_);  // no overflow at INT32_MIN
    int64_t chunk = 0;
    if (wanted >= 16.0) {
        chunk = wanted > double(kWorkBufferSize) ? kWorkBufferSize : static_cast<int64_t>(wanted);
        chunk = chunk / 12 * 12;
    }
    if (chunk < 16) {
        StoreError(error, err::InsufficientBuffer);
        return false;
    }
    bool read = false;
    if (!Shielded(decoderNote_, "Read", [&] {
            read = reader_->Read(workBuffer_.get(), static_cast<int32_t>(chunk), bytesRead, status, error);
        })) {
        *bytesRead = 0;
        return Broken(error);
    }
    if (!read) return false;
    const int32_t got = *bytesRead;
    if (!CheckCount(got, static_cast<int32_t>(chunk), bytesRead, error)) return false;
    // A read that brings nothing is the end of the input for the conversion: it
    // hands out what it still holds, over as many reads as that takes.
    int32_t produced = 0;
    const void* output = nullptr;
    if (!Shielded(converterNote_, "Convert", [&] {
            conversion_->Convert(workBuffer_.get(), got, 0);
            produced = conversion_->GetOutputSize();
            if (produced > 0 && produced <= size) output = conversion_->GetOutput();
        })) {
        *bytesRead = 0;
        return Broken(error);
    }
    // A count that does not fit the host's buffer, or data that is missing, drops
    // the read: the host gets 0 bytes and the reason.
    if (produced < 0 || produced > size) {
        const std::string text = "The conversion handed out " + std::to_string(produced) +
                                 " bytes for a read of at most " + std::to_string(size);
        return ConversionFailed(text.c_str(), bytesRead, error);
    }
    if (produced > 0) {
        if (!output) return ConversionFailed(kNoOutputText, bytesRead, error);
        // The copy reads the conversion's memory: a bad pointer is its fault.
        if (!Shielded(converterNote_, "GetOutput", [&] { std::memcpy(buffer, output, static_cast<size_t>(produced)); })) {
            *bytesRead = 0;
            return Broken(error);
        }
    }
    *bytesRead = produced;
    // The stream has ended only once the conversion is empty too: until then the
    // source's end is not yet the reader's.
    if (*status == kReadEnded && (got > 0 || produced > 0)) *status = 0;
    else if (got == 0 && produced == 0) *status = kReadEnded;
    return true;
}

// Byte measures carry all 64 bits of the source's values through.
uint32_t QUELMAR_CALL CSourceAdapter::GetDataSize() {
    return static_cast<uint32_t>(TruncateToUnsigned64(double(reader_->GetDataSize()) / double(byteRatio_)));
}

uint64_t QUELMAR_CALL CSourceAdapter::GetByteLength() {
    return TruncateToUnsigned64(double(length_->GetByteLength()) / double(byteRatio_));
}

uint64_t QUELMAR_CALL CSourceAdapter::GetBytePosition() {
    const uint64_t position = length_->GetBytePosition();
    // At the end the position is exactly the length, whatever the rounding.
    if (position == length_->GetByteLength()) return GetByteLength();
    return TruncateToUnsigned64(double(position) / double(byteRatio_));
}

int64_t QUELMAR_CALL CSourceAdapter::GetBlockSize() {
    return int64_t(targetFormat_.bitsPerSample / 8) * int64_t(targetFormat_.channels);
}

int32_t QUELMAR_CALL CSourceAdapter::GetTimingValue() { return timing_ ? timing_->GetTimingValue() : 0; }

int32_t QUELMAR_CALL CSourceAdapter::GetSamplePosition(int32_t which) {
    if (!timing_) return -1;
    const int32_t value = timing_->GetSamplePosition(which);
    if (value == -1 || !conversion_) return value;
    // The value goes through a 32-bit float first; the divisor is the current
    // rate ratio in double precision, not the stored one.
    const float sample = static_cast<float>(value);
    const double divisor = double(SourceFormat().sampleRate) / double(targetFormat_.sampleRate);
    return TruncateToInt32(double(sample) / divisor);
}

bool QUELMAR_CALL CSourceAdapter::Seek(uint64_t samplePosition, int32_t mode) {
    if (!seek_) return false;
    return seek_->Seek(TruncateToUnsigned64(double(samplePosition) * double(rateRatio_)), mode);
}

void CSourceAdapter::CompleteTrackInfo() {
    const core::CArtistTitleSettings::Values settings = settings_->Get();
    audio::CompleteTrackInfo(trackInfo_.Get(), wrapped_.Get(), settings.source, settings.format, &titleText_,
                             &artistText_);
}

const char* QUELMAR_CALL CSourceAdapter::GetTitle() {
    if (!trackInfo_) return nullptr;
    CompleteTrackInfo();
    return titleText_.c_str();
}

const char* QUELMAR_CALL CSourceAdapter::GetArtist() {
    if (!trackInfo_) return nullptr;
    CompleteTrackInfo();
    return artistText_.c_str();
}

int32_t QUELMAR_CALL CSourceAdapter::GetTrackNumber() { return trackInfo_ ? trackInfo_->GetTrackNumber() : 0; }
int32_t QUELMAR_CALL CSourceAdapter::GetYear() { return trackInfo_ ? trackInfo_->GetYear() : 0; }
int32_t QUELMAR_CALL CSourceAdapter::GetGenre() { return trackInfo_ ? trackInfo_->GetGenre() : 0; }

}  // namespace quelmar::audio
