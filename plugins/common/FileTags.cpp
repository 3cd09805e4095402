// SPDX-License-Identifier: MIT
#include "FileTags.h"

#include <aifffile.h>
#include <attachedpictureframe.h>
#include <fileref.h>
#include <flacfile.h>
#include <flacpicture.h>
#include <id3v2tag.h>
#include <infotag.h>
#include <mp4coverart.h>
#include <mp4file.h>
#include <mp4tag.h>
#include <mpegfile.h>
#include <opusfile.h>
#include <tpropertymap.h>
#include <vorbisfile.h>
#include <wavfile.h>
#include <xiphcomment.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "core/platform/Files.h"

namespace quelmar::plugins {

namespace {

// The containers that WriteFileTags knows, and how.
enum class Writer { None, Flac, Vorbis, Opus, Mpeg, Wav, Aiff, Mp4 };

Writer WriterOf(const std::string& container) {
    static const std::pair<const char*, Writer> kWriters[] = {
        {"flac", Writer::Flac}, {"ogg", Writer::Vorbis}, {"oga", Writer::Vorbis}, {"opus", Writer::Opus},
        {"mp3", Writer::Mpeg},  {"wav", Writer::Wav},    {"aiff", Writer::Aiff},  {"aif", Writer::Aiff},
        {"aifc", Writer::Aiff}, {"m4a", Writer::Mp4},    {"mp4", Writer::Mp4},    {"m4b", Writer::Mp4}};
    for (const auto& [name, writer] : kWriters)
        if (text::EqualNoCase(container.c_str(), name)) return writer;
    return Writer::None;
}

std::string Utf8(const TagLib::String& s) { return s.to8Bit(true); }
TagLib::String FromUtf8(const std::string& s) { return TagLib::String(s, TagLib::String::UTF8); }
std::string BytesOf(const TagLib::ByteVector& v) { return std::string(v.data(), v.size()); }
TagLib::ByteVector VectorOf(const std::string& s) {
    return TagLib::ByteVector(s.data(), static_cast<unsigned int>(s.size()));
}

void AddProperties(const TagLib::PropertyMap& map, TagSet* tags) {
    for (const auto& [key, values] : map) {
        // The gapless numbers of an MP4 file describe its encoding, not the
        // track: another file has its own.
        if (key == "ITUNSMPB") continue;
        for (const TagLib::String& value : values) tags->texts.emplace_back(Utf8(key), Utf8(value));
    }
}

// The freeform atoms that TagLib's property map leaves out, by their names. (It
// maps the identifiers' atoms, "MusicBrainz Track Id" and the like, itself.)
void AddMp4Freeform(TagLib::MP4::Tag* tag, TagSet* tags) {
    if (!tag) return;
    const TagLib::String prefix = "----:com.apple.iTunes:";
    for (const auto& [key, item] : tag->itemMap()) {
        if (!key.startsWith(prefix)) continue;
        const TagLib::String own = key.substr(prefix.size());
        if (own.startsWith("MusicBrainz ") || own.startsWith("Acoustid ") || own.startsWith("MusicIP ")) continue;
        const std::string name = Utf8(own.upper());
        if (name.empty() || name == "ITUNSMPB" || name == "ITUNNORM" || tags->Find(name)) continue;
        for (const TagLib::String& value : item.toStringList()) tags->texts.emplace_back(name, Utf8(value));
    }
}

void AddFlacPictures(const TagLib::List<TagLib::FLAC::Picture*>& list, TagSet* tags) {
    for (const TagLib::FLAC::Picture* p : list)
        tags->pictures.push_back({static_cast<int32_t>(p->type()), Utf8(p->mimeType()), Utf8(p->description()),
                                  BytesOf(p->data())});
}

void AddId3v2Pictures(TagLib::ID3v2::Tag* tag, TagSet* tags) {
    if (!tag) return;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC"))
        if (auto* p = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame))
            tags->pictures.push_back({static_cast<int32_t>(p->type()), Utf8(p->mimeType()), Utf8(p->description()),
                                      BytesOf(p->picture())});
}

const char* MimeOfCover(TagLib::MP4::CoverArt::Format format) {
    switch (format) {
        case TagLib::MP4::CoverArt::PNG: return "image/png";
        case TagLib::MP4::CoverArt::BMP: return "image/bmp";
        case TagLib::MP4::CoverArt::GIF: return "image/gif";
        default: return "image/jpeg";
    }
}

TagLib::MP4::CoverArt::Format CoverFormatOf(const Picture& picture) {
    if (picture.mimeType == "image/png") return TagLib::MP4::CoverArt::PNG;
    if (picture.mimeType == "image/bmp") return TagLib::MP4::CoverArt::BMP;
    if (picture.mimeType == "image/gif") return TagLib::MP4::CoverArt::GIF;
    return TagLib::MP4::CoverArt::JPEG;
}

// A picture's MIME type from its first bytes, for pictures that came without one.
std::string SniffMimeType(const std::string& data) {
    if (data.compare(0, 3, "\xFF\xD8\xFF") == 0) return "image/jpeg";
    if (data.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) return "image/png";
    if (data.compare(0, 3, "GIF") == 0) return "image/gif";
    if (data.compare(0, 2, "BM") == 0) return "image/bmp";
    return "image/jpeg";
}

TagLib::FLAC::Picture* FlacPictureOf(const Picture& picture) {
    auto* p = new TagLib::FLAC::Picture;
    p->setType(static_cast<TagLib::FLAC::Picture::Type>(picture.kind));
    p->setMimeType(FromUtf8(picture.mimeType));
    p->setDescription(FromUtf8(picture.description));
    p->setData(VectorOf(picture.data));
    return p;
}

// Vorbis comment names are printable ASCII without '='; other characters of a
// name that came from another container become '_'.
std::string VorbisName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7D || c == '=') c = '_';
    return out;
}

TagLib::PropertyMap MapOf(const TagSet& tags, bool vorbisNames) {
    TagLib::PropertyMap map;
    for (const auto& [name, value] : tags.texts) {
        const TagLib::String key = FromUtf8(vorbisNames ? VorbisName(name) : name).upper();
        if (key.isEmpty()) continue;
        if (map.contains(key))
            map[key].append(FromUtf8(value));
        else
            map.insert(key, TagLib::StringList(FromUtf8(value)));
    }
    return map;
}

void SetId3v2Pictures(TagLib::ID3v2::Tag* tag, const TagSet& tags) {
    tag->removeFrames("APIC");
    for (const Picture& picture : tags.pictures) {
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setTextEncoding(TagLib::String::UTF8);
        frame->setType(static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(picture.kind));
        frame->setMimeType(FromUtf8(picture.mimeType));
        frame->setDescription(FromUtf8(picture.description));
        frame->setPicture(VectorOf(picture.data));
        tag->addFrame(frame);
    }
}

void SetXiphPictures(TagLib::Ogg::XiphComment* comment, const TagSet& tags) {
    comment->removeAllPictures();
    for (const Picture& picture : tags.pictures) comment->addPicture(FlacPictureOf(picture));
}

// MP4 has named atoms for the common tags; TagLib leaves the others out, and
// they go into freeform atoms under the name that other programs use.
void SetMp4Tags(TagLib::MP4::File* file, const TagSet& tags) {
    TagLib::MP4::Tag* tag = file->tag();
    const TagLib::PropertyMap unsupported = tag->setProperties(MapOf(tags, false));
    for (const auto& [key, values] : unsupported) {
        // The freeform atom keeps the name as it came ("iTunSMPB").
        TagLib::String name = key;
        for (const auto& [given, value] : tags.texts)
            if (FromUtf8(given).upper() == key) name = FromUtf8(given);
        tag->setItem("----:com.apple.iTunes:" + name, TagLib::MP4::Item(values));
    }
    TagLib::MP4::CoverArtList covers;
    for (const Picture& picture : tags.pictures)
        covers.append(TagLib::MP4::CoverArt(CoverFormatOf(picture), VectorOf(picture.data)));
    if (covers.isEmpty())
        tag->removeItem("covr");
    else
        tag->setItem("covr", TagLib::MP4::Item(covers));
}

}  // namespace

const char* TagSet::Find(const std::string& name) const {
    for (const auto& [key, value] : texts)
        if (key == name) return value.c_str();
    return nullptr;
}

const char* TagNameOf(int32_t kind) {
    switch (kind) {
        case kTagTitle: return "TITLE";
        case kTagArtist: return "ARTIST";
        case kTagAlbum: return "ALBUM";
        case kTagTrackNumber: return "TRACKNUMBER";
        case kTagYear: return "DATE";
        case kTagGenre: return "GENRE";
        case kTagComment: return "COMMENT";
        default: return nullptr;
    }
}

TagSet ReadFileTags(const std::string& path) {
    TagSet tags;
    // TagLib takes wide names on Windows, and so paths of any length.
    const std::filesystem::path native = platform::NativePath(path);
    TagLib::FileRef ref(native.c_str(), false);
    TagLib::File* file = ref.file();
    if (!file || !file->isValid()) return tags;
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        // A WAV file may hold both an ID3v2 tag and a RIFF INFO list; the ID3v2
        // values win, and what only the INFO list has (IPRT, the track) is kept.
        TagLib::PropertyMap map = wav->hasID3v2Tag() ? wav->ID3v2Tag()->properties() : TagLib::PropertyMap();
        if (wav->hasInfoTag())
            for (const auto& [key, values] : wav->InfoTag()->properties())
                if (!map.contains(key)) map.insert(key, values);
        AddProperties(map, &tags);
        if (wav->hasID3v2Tag()) AddId3v2Pictures(wav->ID3v2Tag(), &tags);
        return tags;
    }
    AddProperties(file->properties(), &tags);
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        AddFlacPictures(flac->pictureList(), &tags);
        if (flac->hasXiphComment()) AddFlacPictures(flac->xiphComment()->pictureList(), &tags);
    } else if (auto* ogg = dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag())) {
        AddFlacPictures(ogg->pictureList(), &tags);
    } else if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        if (mpeg->hasID3v2Tag()) AddId3v2Pictures(mpeg->ID3v2Tag(), &tags);
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
        if (aiff->hasID3v2Tag()) AddId3v2Pictures(aiff->tag(), &tags);
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        AddMp4Freeform(mp4->tag(), &tags);
        if (mp4->tag() && mp4->tag()->contains("covr"))
            for (const TagLib::MP4::CoverArt& cover : mp4->tag()->item("covr").toCoverArtList())
                tags.pictures.push_back({kPictureFrontCover, MimeOfCover(cover.format()), "", BytesOf(cover.data())});
    }
    return tags;
}

bool WritesTags(const std::string& container) { return WriterOf(container) != Writer::None; }
bool WritesPictures(const std::string& container) { return WriterOf(container) != Writer::None; }

bool WriteFileTags(const std::string& path, const std::string& container, const TagSet& tags,
                   std::string* problem) {
    const Writer writer = WriterOf(container);
    if (writer == Writer::None) return true;
    const std::filesystem::path native = platform::NativePath(path);
    const TagLib::FileName name(native.c_str());
    std::unique_ptr<TagLib::File> file;
    switch (writer) {
        case Writer::Flac: {
            auto* f = new TagLib::FLAC::File(name, false);
            file.reset(f);
            if (!f->isValid()) break;
            f->xiphComment(true)->setProperties(MapOf(tags, true));
            f->removePictures();
            for (const Picture& picture : tags.pictures) f->addPicture(FlacPictureOf(picture));
            break;
        }
        case Writer::Vorbis:
        case Writer::Opus: {
            TagLib::Ogg::File* f = nullptr;
            TagLib::Ogg::XiphComment* comment = nullptr;
            if (writer == Writer::Vorbis) {
                auto* v = new TagLib::Ogg::Vorbis::File(name, false);
                f = v;
                comment = v->tag();
            } else {
                auto* o = new TagLib::Ogg::Opus::File(name, false);
                f = o;
                comment = o->tag();
            }
            file.reset(f);
            if (!f->isValid() || !comment) break;
            comment->setProperties(MapOf(tags, true));
            SetXiphPictures(comment, tags);
            break;
        }
        case Writer::Mpeg: {
            auto* f = new TagLib::MPEG::File(name, false);
            file.reset(f);
            if (!f->isValid()) break;
            f->setProperties(MapOf(tags, false));
            SetId3v2Pictures(f->ID3v2Tag(true), tags);
            break;
        }
        case Writer::Wav: {
            auto* f = new TagLib::RIFF::WAV::File(name, false);
            file.reset(f);
            if (!f->isValid()) break;
            f->setProperties(MapOf(tags, false));
            SetId3v2Pictures(f->ID3v2Tag(), tags);
            break;
        }
        case Writer::Aiff: {
            auto* f = new TagLib::RIFF::AIFF::File(name, false);
            file.reset(f);
            if (!f->isValid()) break;
            f->setProperties(MapOf(tags, false));
            SetId3v2Pictures(f->tag(), tags);
            break;
        }
        case Writer::Mp4: {
            auto* f = new TagLib::MP4::File(name, false);
            file.reset(f);
            if (!f->isValid()) break;
            SetMp4Tags(f, tags);
            break;
        }
        case Writer::None:
            break;
    }
    if (!file || !file->isValid()) {
        *problem = "the tag library cannot read the file it is to write tags into";
        return false;
    }
    if (!file->save()) {
        *problem = "the tag library could not save the tags";
        return false;
    }
    return true;
}

bool GetPictureOf(const TagSet& tags, int32_t index, int32_t* kind, const char** mimeType,
                  const char** description, const void** data, int32_t* size) {
    if (index < 0 || static_cast<size_t>(index) >= tags.pictures.size()) return false;
    const Picture& p = tags.pictures[static_cast<size_t>(index)];
    if (kind) *kind = p.kind;
    if (mimeType) *mimeType = p.mimeType.c_str();
    if (description) *description = p.description.c_str();
    if (data) *data = p.data.data();
    if (size) *size = static_cast<int32_t>(p.data.size());
    return true;
}

bool TagCollector::SetTag(int32_t kind, const char* text) {
    const char* name = TagNameOf(kind);
    return name && AddTag(name, text);
}

bool TagCollector::AddTag(const char* name, const char* value) {
    if (!name || !*name || !value) return false;
    bool legacy = false;
    for (int32_t kind = kTagTitle; kind <= kTagComment; ++kind) legacy = legacy || std::strcmp(TagNameOf(kind), name) == 0;
    if (!WritesTags(container_) && !(extraTags_ && legacy)) return false;
    tags_.texts.emplace_back(name, value);
    return true;
}

bool TagCollector::AddPicture(int32_t kind, const char* mimeType, const char* description, const void* data,
                              int32_t size) {
    if (!data || size <= 0 || size > kLargestPicture || !WritesPictures(container_)) return false;
    Picture picture;
    picture.kind = kind >= 0 && kind <= 20 ? kind : kPictureOther;
    picture.data.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    picture.mimeType = mimeType && *mimeType ? mimeType : SniffMimeType(picture.data);
    picture.description = description ? description : "";
    tags_.pictures.push_back(std::move(picture));
    return true;
}

std::string TagCollector::Id3v2Bytes() const {
    if (tags_.Empty()) return std::string();
    TagLib::ID3v2::Tag tag;
    tag.setProperties(MapOf(tags_, false));
    SetId3v2Pictures(&tag, tags_);
    const TagLib::ByteVector bytes = tag.render();
    return std::string(bytes.data(), bytes.size());
}

bool TagCollector::WriteInto(const std::string& path, std::string* problem) const {
    if (tags_.Empty() || !WritesTags(container_)) return true;
    // A stream written to a pipe or a device cannot be gone over again.
    if (platform::KindOfFile(path) != platform::FileKind::kRegular) return true;
    return WriteFileTags(path, container_, tags_, problem);
}

}  // namespace quelmar::plugins
