// SPDX-License-Identifier: MIT
// CSinkAdapter: takes audio in the host's format and writes it into an encoder's
// sink, converting through a conversion of the default converter when the sink
// expects another format. Like the source adapter it lives on the wrapped
// object's reference count and holds 4 references on it.
#ifndef QUELMAR_AUDIO_SINKADAPTER_H
#define QUELMAR_AUDIO_SINKADAPTER_H

#include <string>

#include "core/platform/FaultGuard.h"
#include "core/platform/NotedCall.h"
#include "quelmar/Component.h"
#include "quelmar/Manager.h"
#include "quelmar/Ptr.h"

namespace quelmar::audio {

class CSinkAdapter final : public IAudioStream, public IAudioWriter {
public:
    // The references the adapter holds on the sink.
    static constexpr uint32_t kHoldCount = 4;

    // Wraps the sink in *out (as CreateSink handed it out). On true *out holds the
    // adapter's IAudioStream entry; on false *out keeps the sink. A fault in the
    // sink sets aside `factory`, the factory that made it, and `encoder`, the
    // component that handed the factory out as the component list holds it (when
    // known).
    static bool Wrap(IComponentManager* manager, const AudioFormat& format, void** out,
                     const ISinkFactory* factory = nullptr, IComponent* encoder = nullptr);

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
    // The sink's own format; false when asking for it faulted.
    bool WriterFormat(AudioFormat* format);
    // Runs a call into the sink or the conversion under the adapter's guard:
    // false when it faulted, threw or aborted. The first fault breaks the
    // adapter: nothing of the plug-in's is called again but the releases.
    // The call is marked as `what` of the module that `note` names.
    template <class F>
    bool Shielded(platform::ModuleNoteId note, platform::CallName what, F&& call);
    bool Broken(IErrorObject** error);
    // Writes what the conversion still holds into the sink; false when the sink
    // refuses it.
    bool Drain();
    static constexpr int kMaxDrainCalls = 1 << 20;

    // Open for the adapter's life: the calls of each Write cost a jump point.
    platform::FaultGuard guard_;
    bool broken_ = false;
    std::string fault_;             // what the guard caught last
    const ISinkFactory* factory_ = nullptr;  // the factory that made the sink; no reference
    IComponent* encoder_ = nullptr;          // the encoder of that factory, when known; no reference
    platform::ModuleNoteId encoderNote_ = 0;    // the note of the encoder's module, for the marks of its calls
    platform::ModuleNoteId converterNote_ = 0;  // and of the default converter's, once asked for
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
