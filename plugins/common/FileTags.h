// SPDX-License-Identifier: MIT
// The tags and pictures of audio files, read and written with TagLib, under the
// names of ITagList: the shipped decoders read them from the files they open,
// and the shipped encoders write them into the files they have finished.
#ifndef QUELMAR_PLUGINS_COMMON_FILETAGS_H
#define QUELMAR_PLUGINS_COMMON_FILETAGS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/Extensions.h"
#include "quelmar/PluginKit.h"

namespace quelmar::plugins {

struct Picture {
    int32_t kind = kPictureFrontCover;  // PictureKind
    std::string mimeType;
    std::string description;
    std::string data;
};

struct TagSet {
    std::vector<std::pair<std::string, std::string>> texts;  // standard name, UTF-8 value
    std::vector<Picture> pictures;

    bool Empty() const { return texts.empty() && pictures.empty(); }
    // The first value of `name`, or null.
    const char* Find(const std::string& name) const {
        for (const auto& [key, value] : texts)
            if (key == name) return value.c_str();
        return nullptr;
    }
};

// The standard name of a TagKind ("ARTIST" for kTagArtist), or null.
const char* TagNameOf(int32_t kind);

// The tags of the file at `path` (in the system's 8-bit form); an empty set when
// TagLib does not read the file or it has none, and also when the tag library
// cannot be loaded, with *problem saying why. A WAV file without a chunk that
// can hold tags is answered without loading it.
TagSet ReadFileTags(const std::string& path, std::string* problem);

// True when WriteFileTags writes tags into files of `container` ("flac", "mp3",
// "m4a", ...), and pictures too.
bool WritesTags(const std::string& container);
bool WritesPictures(const std::string& container);

// Replaces the tags of the finished file at `path`, written as `container`, with
// `tags`. False with *problem saying why; the file may then lack its tags, but
// its audio is as it was.
bool WriteFileTags(const std::string& path, const std::string& container, const TagSet& tags,
                   std::string* problem);

// Answers ITagList::GetPicture for picture `index` of `tags`.
bool GetPictureOf(const TagSet& tags, int32_t index, int32_t* kind, const char** mimeType,
                  const char** description, const void** data, int32_t* size);

// What a sink collects through ITagWriter and ITagListWriter before it opens.
class TagCollector {
public:
    // The container the tags are for; AddTag and AddPicture refuse what it
    // cannot hold. `extraTags` says that the sink writes the seven TagKind tags
    // in another way where TagLib writes none.
    void SetContainer(const std::string& container, bool extraTags = false) {
        container_ = container;
        extraTags_ = extraTags;
    }
    bool SetTag(int32_t kind, const char* text);
    bool AddTag(const char* name, const char* value);
    bool AddPicture(int32_t kind, const char* mimeType, const char* description, const void* data, int32_t size);

    const TagSet& Tags() const { return tags_; }
    // Writes them into the finished file (nothing for a container without tags).
    bool WriteInto(const std::string& path, std::string* problem) const;
    // The tags as an ID3v2 tag to put in front of an MP3 stream, which cannot be
    // gone over again once written; empty without tags. False with *problem
    // saying why when there are tags but the tag library cannot make them.
    bool Id3v2Bytes(std::string* bytes, std::string* problem) const;

private:
    std::string container_;
    bool extraTags_ = false;
    TagSet tags_;
};

}  // namespace quelmar::plugins

#endif
