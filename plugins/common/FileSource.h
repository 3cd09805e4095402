// SPDX-License-Identifier: MIT
// The base of the shipped decoders' source objects: one local file, delivered as
// packed PCM. It answers what every such source answers alike: the audio object
// on the object's own count, the stream calls a file source has nothing to do
// for, the format it delivers, the file's path and the decoder that opened it.
#ifndef QUELMAR_PLUGINS_COMMON_FILESOURCE_H
#define QUELMAR_PLUGINS_COMMON_FILESOURCE_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "FileTags.h"
#include "core/platform/Files.h"
#include "quelmar/Audio.h"
#include "quelmar/Extensions.h"
#include "quelmar/PluginKit.h"

namespace quelmar::plugins {

class FileSource : public kit::AudioObject<IAudioReader, IAudioObject, IAudioStream, IAudioLength, IAudioTiming,
                                           ITrackInfo, IAudioSeek, IFileSource, ISourceInfo, ISourceReport,
                                           ITrackTags, IChannelLayout, ITagList, ISourceCodec, IStoredDepth> {
public:
    // True when `path` names a regular file; otherwise stores why not.
    static bool Exists(const char* path, IErrorObject** error) {
        const platform::FileKind kind = platform::KindOfFile(path);
        if (kind == platform::FileKind::kRegular) return true;
        if (kind == platform::FileKind::kFolder)
            kit::ErrorObject::Store(error, std::string("Is a folder, not a file: ") + path, err::FileInvalid);
        else if (kind == platform::FileKind::kOther)
            kit::ErrorObject::Store(error, std::string("Not a regular file (a pipe, socket or device): ") + path,
                                    err::FileInvalid);
        else
            kit::ErrorObject::Store(error, std::string("File not found: ") + path, err::FileNotFound);
        return false;
    }

    // ---- IAudioStream: nothing to release at Close, no control codes
    bool QUELMAR_CALL Close(int32_t) override { return true; }
    bool QUELMAR_CALL Control(int32_t, void*) override { return false; }

    // ---- IAudioReader
    AudioFormat* QUELMAR_CALL GetFormat(AudioFormat* out) override {
        if (out) *out = format_;
        return out;
    }

    // ---- ITrackInfo: tags carry no genre number
    int32_t QUELMAR_CALL GetGenre() override { return -1; }

    // ---- IFileSource
    bool QUELMAR_CALL ReservedFileSlot() override { return false; }
    const char* QUELMAR_CALL GetFilePath() override { return path_.c_str(); }

    // ---- ISourceInfo
    bool QUELMAR_CALL GetDecoder(IComponent** out) override {
        if (!out) return false;
        *out = Ptr<IComponent>(decoder_).Detach();
        return *out != nullptr;
    }

    // ---- ISourceReport
    const char* QUELMAR_CALL GetWarnings() override { return warnings_.c_str(); }
    bool QUELMAR_CALL IsFloatSource() override { return floatSource_; }
    uint64_t QUELMAR_CALL GetClippedSamples() override { return clipped_; }
    bool QUELMAR_CALL IsLengthExact() override { return exactLength_; }

    // ---- IChannelLayout
    uint32_t QUELMAR_CALL GetChannelMask() override { return channelMask_; }

    // ---- ISourceCodec
    const char* QUELMAR_CALL GetCodecName() override { return codecName_.c_str(); }
    const char* QUELMAR_CALL GetContainerName() override { return containerName_.c_str(); }
    uint32_t QUELMAR_CALL GetBitrate() override { return bitrate_; }

    // ---- IStoredDepth
    int32_t QUELMAR_CALL GetStoredBits() override { return storedBits_; }

    // ---- ITagList
    int32_t QUELMAR_CALL GetTagCount() override { return static_cast<int32_t>(Tags().texts.size()); }
    const char* QUELMAR_CALL GetTagName(int32_t index) override {
        return index >= 0 && index < GetTagCount() ? tags_.texts[static_cast<size_t>(index)].first.c_str() : nullptr;
    }
    const char* QUELMAR_CALL GetTagValue(int32_t index) override {
        return index >= 0 && index < GetTagCount() ? tags_.texts[static_cast<size_t>(index)].second.c_str() : nullptr;
    }
    int32_t QUELMAR_CALL GetPictureCount() override { return static_cast<int32_t>(Tags().pictures.size()); }
    bool QUELMAR_CALL GetPicture(int32_t index, int32_t* kind, const char** mimeType, const char** description,
                                 const void** data, int32_t* size) override {
        return GetPictureOf(Tags(), index, kind, mimeType, description, data, size);
    }

protected:
    // Holds a reference on `decoder` (and so its module) for the source's life.
    FileSource(IComponent* decoder, std::string path)
        : decoder_(Ptr<IComponent>::Retain(decoder)), path_(std::move(path)) {}

    // The check at the top of Read: false, with an error stored, without a buffer,
    // room in it or a place for the count.
    static bool CheckReadArguments(const void* buffer, int32_t size, const int32_t* bytesRead,
                                   IErrorObject** error) {
        if (buffer && size > 0 && bytesRead) return true;
        kit::ErrorObject::Store(error, "Read without a buffer.", err::InvalidParameter);
        return false;
    }

    const std::string& Path() const { return path_; }

    // Adds a line to the warnings, once.
    void Warn(const std::string& line) {
        if (warnings_.find(line) != std::string::npos) return;
        if (!warnings_.empty()) warnings_ += '\n';
        warnings_ += line;
    }

    // Where frame `frames` of the delivered stream is, as M:SS.mmm.
    std::string Timestamp(int64_t frames) const {
        const int64_t ms = format_.sampleRate > 0 ? frames * 1000 / format_.sampleRate : 0;
        char text[48];
        std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                      static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
        return text;
    }

    // The file's tags, read on the first call: what TagLib reads, or where it
    // reads nothing, what the decoder itself found (OwnTags).
    const TagSet& Tags() {
        if (!tagsRead_) {
            tagsRead_ = true;
            std::string problem;
            tags_ = ReadFileTags(path_, &problem);
            if (!problem.empty()) Warn("the file's tags cannot be read: " + problem + ".");
            if (tags_.Empty()) tags_ = OwnTags();
        }
        return tags_;
    }
    virtual TagSet OwnTags() { return {}; }
    // A tag of the decoder's own (`own`, may be null), or else its value among
    // the file's tags.
    const char* TagOrOwn(const char* own, int32_t kind) {
        if (own && *own) return own;
        const char* name = TagNameOf(kind);
        return name ? Tags().Find(name) : nullptr;
    }

    AudioFormat format_{};  // what Read delivers
    bool floatSource_ = false;
    bool exactLength_ = true;
    uint64_t clipped_ = 0;
    uint32_t channelMask_ = 0;  // the delivered channels' positions; 0: unknown
    std::string codecName_;     // ISourceCodec's names; empty: unknown
    std::string containerName_;
    uint32_t bitrate_ = 0;      // bits a second; 0: unknown
    int32_t storedBits_ = 0;    // the depth of a stored sample; 0: none fixed, or unknown

    // The average bit rate of `frames` at `rate` held in the whole file.
    uint32_t BitrateOfFile(int64_t frames, int32_t rate) const {
        const long long bytes = platform::SizeOfFile(path_);
        if (bytes < 0 || frames <= 0 || rate <= 0) return 0;
        return static_cast<uint32_t>(std::min<double>(double(bytes) * 8 * rate / double(frames), 4e9));
    }

private:
    Ptr<IComponent> decoder_;
    std::string path_;
    std::string warnings_;
    bool tagsRead_ = false;
    TagSet tags_;
};

}  // namespace quelmar::plugins

#endif
