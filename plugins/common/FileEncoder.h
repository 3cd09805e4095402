// SPDX-License-Identifier: MIT
// The base of the shipped encoders and of their sink objects.
//
// FileEncoder: an encoder component with a fixed list of containers and a sink
// factory that asks the encoder for each new sink.
//
// FileSink: a sink that writes one file, whose path and container are set
// through Control before Open. It answers what every such sink answers alike:
// the path, container and error-text controls, the checks at the top of Write,
// the tags and pictures to write (ITagWriter, ITagListWriter) and the format.
#ifndef QUELMAR_PLUGINS_COMMON_FILEENCODER_H
#define QUELMAR_PLUGINS_COMMON_FILEENCODER_H

#include <string>
#include <utility>
#include <vector>

#include "FileTags.h"
#include "quelmar/Audio.h"
#include "quelmar/Extensions.h"
#include "quelmar/PluginKit.h"

namespace quelmar::plugins {

class FileEncoder : public kit::Component<IEncoder, IExtensionList> {
public:
    ISinkFactory* QUELMAR_CALL GetSinkFactory() override { return &factory_; }
    int32_t QUELMAR_CALL GetCount() override { return containers_.Count(); }
    const char* QUELMAR_CALL GetExtension(int32_t index) override { return containers_.At(index); }

protected:
    FileEncoder(const kit::ComponentDescription& description, std::vector<std::string> containers)
        : Component(description), containers_(std::move(containers)) {}

    // A new sink for audio in `format`, with one reference; null when it cannot
    // take the format.
    virtual IUnknown* CreateSinkFor(const AudioFormat& format) = 0;

private:
    // Lives inside the encoder, uncounted.
    class Factory final : public ISinkFactory {
    public:
        explicit Factory(FileEncoder* encoder) : encoder_(encoder) {}
        bool QUELMAR_CALL ReservedSinkSlot0() override { return false; }
        bool QUELMAR_CALL ReservedSinkSlot1() override { return false; }
        bool QUELMAR_CALL CreateSink(void** out, const AudioFormat* format, int32_t) override {
            if (!out || !format) return false;
            *out = encoder_->CreateSinkFor(*format);
            return *out != nullptr;
        }

    private:
        FileEncoder* encoder_;
    };

    Factory factory_{this};
    kit::ExtensionSet containers_;
};

class FileSink : public kit::AudioObject<IAudioWriter, IAudioObject, IAudioStream, ITagWriter, ITagListWriter,
                                         IEncoderSettings> {
public:
    // ---- IAudioStream
    bool QUELMAR_CALL Control(int32_t code, void* data) override {
        switch (code) {
            case kControlSetOutputPath:
                if (IsOpen() || !data) return false;
                path_ = static_cast<const char*>(data);
                tags_.SetContainer(Container(), sevenTagsElsewhere_);
                return true;
            case kControlSetContainer:
                if (IsOpen() || !data) return false;
                container_ = static_cast<const char*>(data);
                tags_.SetContainer(Container(), sevenTagsElsewhere_);
                return true;
            case kControlGetAcceptedFormat:
                if (!data) return false;
                if (IsOpen()) {
                    *static_cast<AudioFormat*>(data) = format_;
                    return true;
                }
                return AcceptedFormat(static_cast<AudioFormat*>(data));
            case kControlGetErrorText:
                if (!data) return false;
                *static_cast<const char**>(data) = lastError_.c_str();
                return true;
            default:
                return OnControl(code, data);
        }
    }

    // ---- IAudioWriter
    bool QUELMAR_CALL Write(const void* data, int32_t size, uint32_t, IErrorObject** error) override {
        if (!data || size <= 0) {
            kit::ErrorObject::Store(error, "Write without data.", err::InvalidParameter);
            return false;
        }
        if (!IsOpen()) {
            kit::ErrorObject::Store(error, "The sink is not open.", err::WrongCall);
            return false;
        }
        if (WriteBytes(static_cast<const uint8_t*>(data), size)) return true;
        kit::ErrorObject::Store(error, lastError_, err::WriteFault);
        return false;
    }
    AudioFormat* QUELMAR_CALL GetFormat(AudioFormat* out) override {
        if (out) *out = format_;
        return out;
    }

    // ---- ITagWriter, ITagListWriter
    bool QUELMAR_CALL SetTag(int32_t kind, const char* text) override { return !IsOpen() && tags_.SetTag(kind, text); }
    bool QUELMAR_CALL AddTag(const char* name, const char* value) override {
        return !IsOpen() && tags_.AddTag(name, value);
    }
    bool QUELMAR_CALL AddPicture(int32_t kind, const char* mimeType, const char* description, const void* data,
                                 int32_t size) override {
        return !IsOpen() && tags_.AddPicture(kind, mimeType, description, data, size);
    }

protected:
    // `sevenTagsElsewhere`: the sink writes the seven TagKind tags in a way of
    // its own into containers that TagLib does not write.
    FileSink(const AudioFormat& requested, bool sevenTagsElsewhere)
        : requested_(requested), format_(requested), sevenTagsElsewhere_(sevenTagsElsewhere) {}

    virtual bool IsOpen() const = 0;
    // The format the sink takes for the container set so far, before Open;
    // false when it does not write that container.
    virtual bool AcceptedFormat(AudioFormat* out) = 0;
    // Writes packed frames (a frame may be split between two calls); false with
    // lastError_ set when that fails.
    virtual bool WriteBytes(const uint8_t* bytes, int32_t size) = 0;
    // Control codes of the sink's own.
    virtual bool OnControl(int32_t, void*) { return false; }

    std::string Container() const { return container_.empty() ? kit::ExtensionOf(path_) : container_; }
    bool Fail(std::string text) {
        lastError_ = std::move(text);
        return false;
    }

    const AudioFormat requested_;
    AudioFormat format_;  // requested_ until Open, then what is written
    std::string path_;
    std::string lastError_;
    TagCollector tags_;

private:
    std::string container_;
    bool sevenTagsElsewhere_;
};

}  // namespace quelmar::plugins

#endif
