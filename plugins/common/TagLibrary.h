// SPDX-License-Identifier: MIT
// The plug-ins' TagLib code behind a table of plain C functions. On Linux it is a
// module of its own (libquelmar-tags, beside the plug-ins), opened the first time
// a tag is read or written: loading a plug-in, or decoding a file without tags,
// loads neither TagLib nor zlib. Elsewhere the same code is linked into the
// plug-ins. Only plain types cross the table; what a call gives back goes to the
// caller's receiver, during the call.
#ifndef QUELMAR_PLUGINS_COMMON_TAGLIBRARY_H
#define QUELMAR_PLUGINS_COMMON_TAGLIBRARY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileTags.h"

extern "C" {

struct QuelmarTagText {
    const char* name;   // the standard name ("ARTIST"), UTF-8
    const char* value;  // UTF-8
};

struct QuelmarTagPicture {
    int32_t kind;  // PictureKind
    const char* mimeType;
    const char* description;
    const void* data;
    int32_t size;
};

// A set of tags, valid for the call it is passed to.
struct QuelmarTagView {
    const QuelmarTagText* texts;
    int32_t textCount;
    const QuelmarTagPicture* pictures;
    int32_t pictureCount;
};

// Where a call puts what it gives back; the pointers it passes are valid only
// while the function runs.
struct QuelmarTagReceiver {
    void* context;
    void (*text)(void* context, const char* name, const char* value);
    void (*picture)(void* context, const QuelmarTagPicture* picture);
    void (*bytes)(void* context, const void* data, size_t size);  // rendered bytes, or a failure's text
};

// How the tags of a finished file are written: by its container.
enum QuelmarTagWriter : int32_t {
    kTagWriterNone,
    kTagWriterFlac,
    kTagWriterVorbis,
    kTagWriterOpus,
    kTagWriterMpeg,
    kTagWriterWav,
    kTagWriterAiff,
    kTagWriterMp4,
};

struct QuelmarTagLibrary {
    // The tags and pictures of the file at `path` (in the system's 8-bit form)
    // go to the receiver's text and picture; none when TagLib does not read
    // the file or it has none.
    void (*read)(const char* path, const QuelmarTagReceiver* to);
    // Replaces the tags of the finished file at `path` with `tags`, the way
    // `writer` says. False with the failure's text given to the receiver's bytes.
    bool (*write)(const char* path, int32_t writer, const QuelmarTagView* tags, const QuelmarTagReceiver* problem);
    // `tags` as an ID3v2 tag, given to the receiver's bytes (nothing when the
    // tag cannot be made).
    void (*renderId3v2)(const QuelmarTagView* tags, const QuelmarTagReceiver* to);
};

// The entry of libquelmar-tags: the table, which lives as long as the module.
typedef const QuelmarTagLibrary* (*QuelmarTagLibraryEntry)();
}

namespace quelmar::plugins {

// A view of `tags` for a call of the table, valid while both live.
class TagView {
public:
    explicit TagView(const TagSet& tags) {
        for (const auto& [name, value] : tags.texts) texts_.push_back({name.c_str(), value.c_str()});
        for (const Picture& p : tags.pictures)
            pictures_.push_back({p.kind, p.mimeType.c_str(), p.description.c_str(), p.data.data(),
                                 static_cast<int32_t>(p.data.size())});
        view_ = {texts_.data(), static_cast<int32_t>(texts_.size()), pictures_.data(),
                 static_cast<int32_t>(pictures_.size())};
    }
    TagView(const TagView&) = delete;
    TagView& operator=(const TagView&) = delete;
    const QuelmarTagView* Get() const { return &view_; }

private:
    std::vector<QuelmarTagText> texts_;
    std::vector<QuelmarTagPicture> pictures_;
    QuelmarTagView view_{};
};

// A copy of what a view shows.
inline TagSet TagSetOf(const QuelmarTagView& view) {
    TagSet tags;
    for (int32_t i = 0; i < view.textCount; ++i) tags.texts.emplace_back(view.texts[i].name, view.texts[i].value);
    for (int32_t i = 0; i < view.pictureCount; ++i) {
        const QuelmarTagPicture& p = view.pictures[i];
        tags.pictures.push_back({p.kind, p.mimeType, p.description,
                                 std::string(static_cast<const char*>(p.data), static_cast<size_t>(p.size))});
    }
    return tags;
}

// Gives each of `tags` to the receiver's text and picture.
inline void GiveTags(const TagSet& tags, const QuelmarTagReceiver* to) {
    for (const auto& [name, value] : tags.texts) to->text(to->context, name.c_str(), value.c_str());
    for (const Picture& p : tags.pictures) {
        const QuelmarTagPicture picture = {p.kind, p.mimeType.c_str(), p.description.c_str(), p.data.data(),
                                           static_cast<int32_t>(p.data.size())};
        to->picture(to->context, &picture);
    }
}

// Collects what a call of the table gives back.
class TagReceiver {
public:
    TagReceiver() = default;
    TagReceiver(const TagReceiver&) = delete;
    TagReceiver& operator=(const TagReceiver&) = delete;
    const QuelmarTagReceiver* Get() { return &receiver_; }

    TagSet tags;
    std::string bytes;

private:
    static TagReceiver& Of(void* context) { return *static_cast<TagReceiver*>(context); }
    QuelmarTagReceiver receiver_ = {
        this,
        [](void* context, const char* name, const char* value) { Of(context).tags.texts.emplace_back(name, value); },
        [](void* context, const QuelmarTagPicture* p) {
            Of(context).tags.pictures.push_back(
                {p->kind, p->mimeType, p->description,
                 std::string(static_cast<const char*>(p->data), static_cast<size_t>(p->size))});
        },
        [](void* context, const void* data, size_t size) {
            Of(context).bytes.assign(static_cast<const char*>(data), size);
        }};
};

// The name the module's entry is exported under.
constexpr const char* kTagLibraryEntry = "QuelmarTagLibraryTable";

// The table of the TagLib code itself (TagLibrary.cpp).
const QuelmarTagLibrary& TagLibTable();

// The table the plug-ins use, reached the first time it is asked for; null with
// *problem saying why it cannot be (its module is missing or broken). Safe from
// any thread.
const QuelmarTagLibrary* TagLibrary(std::string* problem);

}  // namespace quelmar::plugins

#endif
