// SPDX-License-Identifier: MIT
// A minimal encoder plug-in: it writes PCM WAV files. It shows what an encoder
// needs:
//
//   - a component (IComponent, IComponentIdentity) serving IEncoder, whose sink
//     factory lives inside the component, and IExtensionList with the containers
//     it writes ("wav");
//   - a sink object with IAudioObject, IAudioStream and IAudioWriter: the host
//     sends the output path with Control(kControlSetOutputPath) before Open, and
//     the sink reports the format it takes from GetFormat.
//
// See docs/plugin-guide.md.
#include <atomic>
#include <cstdio>
#include <new>
#include <string>

#include "quelmar/Extensions.h"
#include "quelmar/Plugin.h"
#include "quelmar/PluginKit.h"

namespace {

using namespace quelmar;

void Put16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, uint32_t v) {
    Put16(p, v & 0xffff);
    Put16(p + 2, v >> 16);
}

// Sinks alive in this module; it may be unloaded only when there are none.
std::atomic<int> gLiveSinks{0};

class WavSink final : public Implements<IAudioWriter, IAudioObject, IAudioStream> {
public:
    explicit WavSink(const AudioFormat& format) : format_(format) { ++gLiveSinks; }
    ~WavSink() override {
        if (file_) std::fclose(file_);
        --gLiveSinks;
    }

    // IAudioObject
    bool QUELMAR_CALL Attach(IAudioStream*) override { return true; }
    bool QUELMAR_CALL ReservedObjectSlot() override { return false; }
    int32_t QUELMAR_CALL QueryObject(const GUID* iid, void** out) override { return QueryInterface(iid, out); }
    uint32_t QUELMAR_CALL AddObjectRef() override { return AddRef(); }
    uint32_t QUELMAR_CALL ReleaseObjectRef() override { return Release(); }

    // IAudioStream: the header is written at Open and completed at Close.
    bool QUELMAR_CALL Open(int32_t) override {
        if (file_ || path_.empty()) return false;
        file_ = std::fopen(path_.c_str(), "wb");
        if (!file_) return false;
        dataBytes_ = 0;
        return WriteHeader();
    }
    bool QUELMAR_CALL Close(int32_t) override {
        if (!file_) return true;
        const bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && WriteHeader();
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok && closed;
    }
    bool QUELMAR_CALL Control(int32_t code, void* data) override {
        if (code == kControlSetOutputPath && data && !file_) {
            path_ = static_cast<const char*>(data);
            return true;
        }
        // "wav" is the only container; anything else is refused.
        if (code == kControlSetContainer && data) return kit::ExtensionSet::EqualNoCase(static_cast<const char*>(data), "wav");
        return false;
    }

    // IAudioWriter: the bytes are already in WAV's sample layout.
    bool QUELMAR_CALL Write(const void* data, int32_t size, uint32_t, IErrorObject** error) override {
        if (!file_ || !data || size <= 0 || std::fwrite(data, 1, static_cast<size_t>(size), file_) != size_t(size)) {
            kit::ErrorObject::Store(error, "Cannot write " + path_, err::WriteFault);
            return false;
        }
        dataBytes_ += static_cast<uint32_t>(size);
        return true;
    }
    AudioFormat* QUELMAR_CALL GetFormat(AudioFormat* out) override {
        if (out) *out = format_;
        return out;
    }

private:
    bool WriteHeader() {
        unsigned char h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
        const uint32_t block = static_cast<uint32_t>(format_.bitsPerSample / 8 * format_.channels);
        Put32(h + 4, 36 + dataBytes_);
        Put32(h + 16, 16);
        Put16(h + 20, 1);  // PCM
        Put16(h + 22, static_cast<uint32_t>(format_.channels));
        Put32(h + 24, static_cast<uint32_t>(format_.sampleRate));
        Put32(h + 28, static_cast<uint32_t>(format_.sampleRate) * block);
        Put16(h + 32, block);
        Put16(h + 34, static_cast<uint32_t>(format_.bitsPerSample));
        h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
        Put32(h + 40, dataBytes_);
        return std::fwrite(h, 1, sizeof h, file_) == sizeof h;
    }

    AudioFormat format_;
    std::string path_;
    std::FILE* file_ = nullptr;
    uint32_t dataBytes_ = 0;
};

// Lives inside the encoder; the host never counts references on it.
class WavSinkFactory final : public ISinkFactory {
public:
    bool QUELMAR_CALL ReservedSinkSlot0() override { return false; }
    bool QUELMAR_CALL ReservedSinkSlot1() override { return false; }
    bool QUELMAR_CALL CreateSink(void** out, const AudioFormat* format, int32_t) override {
        if (!out || !format) return false;
        const int32_t bits = format->bitsPerSample;
        if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || format->channels < 1 || format->sampleRate < 1)
            return false;
        *out = static_cast<IAudioWriter*>(new (std::nothrow) WavSink(*format));
        return *out != nullptr;
    }
};

const kit::ComponentDescription kWavDescription = {
    "WAV example encoder", kTypeEncoder, "Quelmar examples", nullptr,
    {0xEC5713A8, 0xE6A9, 0x4312, {0xA4, 0xCC, 0xBA, 0x84, 0x96, 0xB1, 0x8C, 0xAC}}};

class WavEncoder final : public kit::Component<IEncoder, IExtensionList> {
public:
    WavEncoder() : Component(kWavDescription) {}
    ISinkFactory* QUELMAR_CALL GetSinkFactory() override { return &factory_; }
    int32_t QUELMAR_CALL GetCount() override { return 1; }
    const char* QUELMAR_CALL GetExtension(int32_t index) override { return index == 0 ? "wav" : nullptr; }

private:
    WavSinkFactory factory_;
};

}  // namespace

QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_GetPrimaryAudioObject(quelmar::IComponent** out) {
    return quelmar::kit::NewPrimaryObject<WavEncoder>(out);
}

// Asked while the manager still holds the encoder: only the sinks count.
QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_ReadyToFinish() { return gLiveSinks == 0; }
