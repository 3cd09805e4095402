// SPDX-License-Identifier: MIT
// A minimal decoder plug-in: it opens ".tone" files, small text files holding a
// frequency in Hz and a length in seconds ("440 1.5"), and delivers that sine
// wave as 16-bit mono at 44100 Hz. It shows everything a decoder needs:
//
//   - the two module exports (bottom of this file);
//   - a component (IComponent) with a fixed identifier (IComponentIdentity), so
//     the user's decoder order keeps its place across runs;
//   - ISourceFactory directly followed by ISourceKinds, and IExtensionList;
//   - a source object with IAudioObject, IAudioStream, IAudioReader, IAudioLength
//     (required), and ITrackInfo and IFileSource (optional: the manager completes a
//     missing artist and title from the file name), and ISourceInfo (optional:
//     tells a host such as `quelmar info` which decoder opened the file).
//
// See docs/plugin-guide.md.
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "quelmar/Extensions.h"
#include "quelmar/Plugin.h"
#include "quelmar/PluginKit.h"

namespace {

using namespace quelmar;

constexpr int32_t kRate = 44100;

// Sources alive in this module. The module may be unloaded only when it is 0: a
// host may hold a source without an adapter after the manager has let go of the
// decoder.
std::atomic<int> gLiveSources{0};

class ToneSource final : public Implements<IAudioReader, IAudioObject, IAudioStream, IAudioLength, ITrackInfo,
                                           IFileSource, ISourceInfo> {
public:
    ToneSource(IComponent* decoder, std::string path, double frequency, int64_t frames)
        : decoder_(Ptr<IComponent>::Retain(decoder)), path_(std::move(path)), frequency_(frequency), frames_(frames) {
        ++gLiveSources;
    }
    ~ToneSource() override { --gLiveSources; }

    // IAudioObject: the adapter counts on the object's own count.
    bool QUELMAR_CALL Attach(IAudioStream*) override { return true; }
    bool QUELMAR_CALL ReservedObjectSlot() override { return false; }
    int32_t QUELMAR_CALL QueryObject(const GUID* iid, void** out) override { return QueryInterface(iid, out); }
    uint32_t QUELMAR_CALL AddObjectRef() override { return AddRef(); }
    uint32_t QUELMAR_CALL ReleaseObjectRef() override { return Release(); }

    // IAudioStream
    bool QUELMAR_CALL Open(int32_t) override {
        position_ = 0;
        return true;
    }
    bool QUELMAR_CALL Close(int32_t) override { return true; }
    bool QUELMAR_CALL Control(int32_t, void*) override { return false; }

    // IAudioReader
    AudioFormat* QUELMAR_CALL GetFormat(AudioFormat* out) override {
        if (out) *out = AudioFormat{kRate, 16, 1};
        return out;
    }
    bool QUELMAR_CALL Read(void* buffer, int32_t size, int32_t* bytesRead, int32_t*, IErrorObject** error) override {
        if (!buffer || size <= 0 || !bytesRead) {
            kit::ErrorObject::Store(error, "Read without a buffer.", err::InvalidParameter);
            return false;
        }
        auto* out = static_cast<unsigned char*>(buffer);
        int32_t count = 0;
        const double step = 2 * 3.14159265358979323846 * frequency_ / kRate;
        while (count + 2 <= size && position_ < frames_) {
            const long v = std::lround(16000 * std::sin(step * static_cast<double>(position_++)));
            out[count++] = static_cast<unsigned char>(v & 0xff);
            out[count++] = static_cast<unsigned char>((v >> 8) & 0xff);
        }
        *bytesRead = count;
        return true;
    }
    uint32_t QUELMAR_CALL GetDataSize() override { return static_cast<uint32_t>(frames_ * 2); }

    // IAudioLength
    uint64_t QUELMAR_CALL GetBytePosition() override { return static_cast<uint64_t>(position_) * 2; }
    int64_t QUELMAR_CALL GetBlockSize() override { return 2; }
    uint64_t QUELMAR_CALL GetByteLength() override { return static_cast<uint64_t>(frames_) * 2; }

    // ITrackInfo: a tone has no tags.
    const char* QUELMAR_CALL GetTitle() override { return nullptr; }
    const char* QUELMAR_CALL GetArtist() override { return nullptr; }
    int32_t QUELMAR_CALL GetTrackNumber() override { return 0; }
    int32_t QUELMAR_CALL GetYear() override { return 0; }
    int32_t QUELMAR_CALL GetGenre() override { return -1; }

    // IFileSource
    bool QUELMAR_CALL ReservedFileSlot() override { return false; }
    const char* QUELMAR_CALL GetFilePath() override { return path_.c_str(); }

    // ISourceInfo
    bool QUELMAR_CALL GetDecoder(IComponent** out) override {
        if (!out) return false;
        *out = Ptr<IComponent>(decoder_).Detach();
        return true;
    }

private:
    Ptr<IComponent> decoder_;  // keeps the decoder (and so the module) alive
    std::string path_;
    double frequency_;
    int64_t frames_;
    int64_t position_ = 0;
};

const kit::ComponentDescription kToneDescription = {
    "Tone example decoder", kTypeDecoder, "Quelmar examples", nullptr,
    {0xA7C12C93, 0x37F2, 0x42CD, {0x8D, 0x57, 0xBE, 0x66, 0x99, 0xEF, 0xFA, 0x09}}};

class ToneDecoder final : public kit::Component<ISourceFactory, ISourceKinds, IExtensionList> {
public:
    ToneDecoder() : Component(kToneDescription) {}

    // 0x1000 lets OpenSource wrap our sources in a converting adapter.
    uint32_t QUELMAR_CALL GetOpenFlags() override { return kOpenWithAdapter; }
    bool QUELMAR_CALL OpenPath(const char* path, void** out, uint32_t, uint32_t, IErrorObject** error) override {
        if (!out || !path) return false;
        *out = nullptr;
        std::ifstream in(path);
        if (!in) {
            kit::ErrorObject::Store(error, std::string("File not found: ") + path, err::FileNotFound);
            return false;
        }
        double frequency = 0, seconds = 0;
        if (!(in >> frequency >> seconds) || frequency <= 0 || frequency >= kRate / 2 || seconds <= 0 ||
            seconds > 3600) {
            kit::ErrorObject::Store(error, std::string("Not a tone file: ") + path, err::BadFormat);
            return false;
        }
        auto* source = new (std::nothrow) ToneSource(AsComponent(), path, frequency, static_cast<int64_t>(seconds * kRate));
        if (!source) return false;
        *out = static_cast<IAudioReader*>(source);
        return true;
    }

    uint32_t QUELMAR_CALL GetSourceKinds() override { return kSourceLocalFile; }
    int32_t QUELMAR_CALL GetCount() override { return 1; }
    const char* QUELMAR_CALL GetExtension(int32_t index) override { return index == 0 ? "tone" : nullptr; }
};

}  // namespace

QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_GetPrimaryAudioObject(quelmar::IComponent** out) {
    return quelmar::kit::NewPrimaryObject<ToneDecoder>(out);
}

// Asked while the manager still holds the decoder, which it releases just before
// it unloads the module: only the sources count.
QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_ReadyToFinish() { return gLiveSources == 0; }
