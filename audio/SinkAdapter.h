// SPDX-License-Identifier: MIT
// CSinkAdapter: takes audio in the host's format and writes it into an encoder's
// sink, converting through a conversion of the default converter when the sink
// expects another format. Like the source adapter it lives on the wrapped
// object's reference count and holds 4 references on it.
#ifndef QUELMAR_AUDIO_SINKADAPTER_H
#define QUELMAR_AUDIO_SINKADAPTER_H

#include "quelmar/Component.h"
#include "quelmar/Manager.h"
#include "quelmar/Ptr.h"

namespace quelmar::audio {

class CSinkAdapter final : public IAudioStream, public IAudioWriter {
public:
    // The references the adapter holds on the sink.
    static constexpr uint32_t kHoldCount = 4;

    // Wraps the sink in *out (as CreateSink handed it out). On true *out holds the
    // adapter's IAudioStream entry; on false *out keeps the sink.
    static bool Wrap(IComponentManager* manager, const AudioFormat& format, void** out);

    // ---- IUnknown, shared by both entries; counts are the sink's
    int32_t QUELMAR_CALL QueryInterface(const GUID* iid, void** out) override;
    uint32_t QUELMAR_CALL AddRef() override;
    uint32_t QUELMAR_CALL Release() override;

    // ---- IAudioStream
    bool QUELMAR_CALL Open(int32_t mode) override;
    bool QUELMAR_CALL Close(int32_t mode) override;
    bool QUELMAR_CALL Control(int32_t code, void* data) override;

    // ---- IAudioWriter: the host's format, whatever the sink expects
    bool QUELMAR_CALL Write(const void* data, int32_t size, uint32_t param, IErrorObject** error) override;
    AudioFormat* QUELMAR_CALL GetFormat(AudioFormat* out) override;

private:
    CSinkAdapter();
    ~CSinkAdapter();
    CSinkAdapter(const CSinkAdapter&) = delete;
    CSinkAdapter& operator=(const CSinkAdapter&) = delete;

    IAudioStream* Entry() { return static_cast<IAudioStream*>(this); }
    AudioFormat WriterFormat();
    // Writes what the conversion still holds into the sink; false when the sink
    // refuses it.
    bool Drain();
    static constexpr int kMaxDrainCalls = 1 << 20;

    // Fields in the order in which they are released in reverse.
    Ptr<IUnknown> wrapped_;  // the sink's pointer exactly as handed out
    Ptr<IAudioStream> stream_;
    Ptr<IAudioWriter> writer_;
    Ptr<IAudioObject> object_;
    Ptr<IComponentManager> manager_;
    // Exists only between an Open that found the formats different and Close.
    Ptr<IConversion> conversion_;
    AudioFormat sinkFormat_{};  // the format in which the host writes
};

}  // namespace quelmar::audio

#endif
