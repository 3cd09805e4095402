// SPDX-License-Identifier: MIT
// CSourceAdapter: presents a decoder's source in the sample format that the host
// asks for, converting through a conversion of the default converter. It has no
// reference count of its own: it lives on the wrapped object's count, and is
// destroyed by the release after which only its own references remain.
#ifndef QUELMAR_AUDIO_SOURCEADAPTER_H
#define QUELMAR_AUDIO_SOURCEADAPTER_H

#include <memory>
#include <string>

#include "core/ManagerLayers.h"
#include "core/platform/FaultGuard.h"
#include "core/platform/NotedCall.h"
#include "quelmar/Component.h"
#include "quelmar/Extensions.h"
#include "quelmar/Manager.h"
#include "quelmar/Ptr.h"

namespace quelmar::audio {

class CSourceAdapter final : public IAudioStream,
                             public IAudioReader,
                             public IAudioLength,
                             public IAudioTiming,
                             public ITrackInfo,
                             public IAudioSeek,
                             public IDeliveredFormat {
public:
    // Size of the block that holds the source's data before conversion.
    static constexpr int32_t kWorkBufferSize = 215040;

    // Wraps the source in *out (as ResolveSource handed it out). On true *out holds
    // the adapter's IAudioStream entry and the caller's reference on the source now
    // stands for its reference on the adapter. On false *out keeps the source.
    // The adapter holds a reference on the view's manager, whose default
    // converter and artist/title settings it uses. When `sourceOut` and `targetOut` are not
    // null they receive the source's format as the adapter read it and the format
    // it delivers.
    static bool Wrap(const core::ManagerView& view, const AudioFormat* format, void** out,
                     AudioFormat* sourceOut = nullptr, AudioFormat* targetOut = nullptr,
                     IComponent* decoder = nullptr);

    // ---- IUnknown, shared by all entries; counts are the wrapped object's
    int32_t QUELMAR_CALL QueryInterface(const GUID* iid, void** out) override;
    uint32_t QUELMAR_CALL AddRef() override;
    uint32_t QUELMAR_CALL Release() override;

    // ---- IAudioStream
    bool QUELMAR_CALL Open(int32_t mode) override;
    bool QUELMAR_CALL Close(int32_t mode) override;
    bool QUELMAR_CALL Control(int32_t code, void* data) override;

    // ---- IAudioReader
    AudioFormat* QUELMAR_CALL GetFormat(AudioFormat* out) override;
    bool QUELMAR_CALL Read(void* buffer, int32_t size, int32_t* bytesRead, int32_t* status,
                           IErrorObject** error) override;
    uint32_t QUELMAR_CALL GetDataSize() override;

    // ---- IAudioLength
    uint64_t QUELMAR_CALL GetBytePosition() override;
    int64_t QUELMAR_CALL GetBlockSize() override;
    uint64_t QUELMAR_CALL GetByteLength() override;

    // ---- IAudioTiming
    int32_t QUELMAR_CALL GetTimingValue() override;
    int32_t QUELMAR_CALL GetSamplePosition(int32_t which) override;

    // ---- ITrackInfo
    const char* QUELMAR_CALL GetTitle() override;
    const char* QUELMAR_CALL GetArtist() override;
    int32_t QUELMAR_CALL GetTrackNumber() override;
    int32_t QUELMAR_CALL GetYear() override;
    int32_t QUELMAR_CALL GetGenre() override;

    // ---- IAudioSeek
    bool QUELMAR_CALL Seek(uint64_t samplePosition, int32_t mode) override;

    // ---- IDeliveredFormat
    bool QUELMAR_CALL SetDeliveredFormat(const AudioFormat* format) override;

private:
    CSourceAdapter();
    ~CSourceAdapter();
    CSourceAdapter(const CSourceAdapter&) = delete;
    CSourceAdapter& operator=(const CSourceAdapter&) = delete;

    IAudioStream* Entry() { return static_cast<IAudioStream*>(this); }
    // Sets the format delivered and the ratios that follow from it; the source's
    // format, as read for them.
    AudioFormat Deliver(const AudioFormat& target);
    // The references the adapter holds on the wrapped object: 5 to 8.
    uint32_t HoldCount() const;
    // A conversion's result that cannot be handed out: 0 bytes, an error with the text.
    static bool ConversionFailed(const char* text, int32_t* bytesRead, IErrorObject** error);
    static bool CheckCount(int32_t count, int32_t room, int32_t* bytesRead, IErrorObject** error);
    AudioFormat SourceFormat();
    void CompleteTrackInfo();
    // Runs a call into the source or the conversion under the adapter's guard:
    // false when it faulted, threw or aborted. The first fault breaks the
    // adapter: nothing of the plug-in's is called again but the releases.
    // The call is marked as `what` of the module that `note` names.
    template <class F>
    bool Shielded(platform::ModuleNoteId note, platform::CallName what, F&& call);
    bool Broken(IErrorObject** error);

    // Open for the adapter's life: the calls of each Read cost a jump point.
    platform::FaultGuard guard_;
    bool broken_ = false;
    std::string fault_;             // what the guard caught last
    IComponent* decoder_ = nullptr;  // the decoder that opened the source, when known; no reference
    platform::ModuleNoteId decoderNote_ = 0;    // the note of the decoder's module, for the marks of its calls
    platform::ModuleNoteId converterNote_ = 0;  // and of the default converter's, once asked for
    // Fields in the order in which they are released in reverse.
    Ptr<IUnknown> wrapped_;  // the source's pointer exactly as handed out
    Ptr<IAudioStream> stream_;
    Ptr<IAudioReader> reader_;
    Ptr<IAudioLength> length_;
    Ptr<IAudioObject> object_;
    Ptr<IAudioTiming> timing_;
    Ptr<ITrackInfo> trackInfo_;
    Ptr<IAudioSeek> seek_;
    Ptr<IComponentManager> manager_;
    // The manager's artist/title settings; kept alive by manager_.
    const core::CArtistTitleSettings* settings_ = nullptr;
    // Exists only between an Open that found the formats different and Close.
    Ptr<IConversion> conversion_;
    AudioFormat targetFormat_{};
    std::unique_ptr<unsigned char[]> workBuffer_;
    float byteRatio_ = 1.0f;  // source byte rate / target byte rate
    float rateRatio_ = 1.0f;  // source sample rate / target sample rate
    // Reads may go straight to the source while no conversion exists only when
    // that gives the target format: the formats were the same when it was
    // wrapped, or the last Open found them the same.
    bool sameAtWrap_ = false;
    bool open_ = false;
    bool everOpened_ = false;  // the delivered format is fixed from the first Open on
    std::string artistText_;
    std::string titleText_;
};

}  // namespace quelmar::audio

#endif
