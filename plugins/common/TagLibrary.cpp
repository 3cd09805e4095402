// SPDX-License-Identifier: MIT
// The tags and pictures of audio files, read and written with TagLib: the code
// behind the table of TagLibrary.h.
#include "TagLibrary.h"

#include <aifffile.h>
#include <attachedpictureframe.h>
#include <fileref.h>
#include <tfilestream.h>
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

#include <exception>
#include <filesystem>
#include <memory>

#include "FileTags.h"
#include "core/platform/Files.h"

namespace quelmar::plugins {

namespace {


// Moves tags and pictures between audio files and a TagSet through TagLib's classes for each
// container. Reading collects the text properties first and then adds what only the concrete file
// or tag class offers, such as pictures and MP4 freeform atoms. Writing goes the other way: it
// fills the container's tag and picture objects in memory and saves them once at the end. Text
// crosses as UTF-8 and picture data is copied, so a TagSet does not depend on the file it came
// from. The entry functions at the end wrap this for the table and turn exceptions into an empty
// answer or an error text.
std::string Utf8(const TagLib::String& s) { return s.to8Bit(true); }
TagLib::String FromUtf8(const std::string& s) { return TagLib::String(s, TagLib::String::UTF8); }
// The length is passed along because picture data may hold zero bytes, which would end a plain C
// string early.
std::string BytesOf(const TagLib::ByteVector& v) { return std::string(v.data(), v.size()); }
TagLib::ByteVector VectorOf(const std::string& s) {
    return TagLib::ByteVector(s.data(), static_cast<unsigned int>(s.size()));
}

void AddProperties(const TagLib::PropertyMap& map, TagSet* tags) {
    for (const auto& [key, values] : map) {
        // The gapless numbers of an MP4 file describe its encoding, not the
        // track: another file has its own.
        if (key == "ITUNSMPB") continue;
        // Each value becomes a pair of its own under the same name, so a track with two artists
        // gives two ARTIST entries, in the order TagLib lists them.
        for (const TagLib::String& value : values) tags->texts.emplace_back(Utf8(key), Utf8(value));
    }
}

// The freeform atoms that TagLib's property map leaves out, by their names. (It
// maps the identifiers' atoms, "MusicBrainz Track Id" and the like, itself.)
void AddMp4Freeform(TagLib::MP4::Tag* tag, TagSet* tags) {
    // Has to run after AddProperties: names already in the set are skipped, so a tag that the
    // property map did deliver is not added twice.
    if (!tag) return;
    const TagLib::String prefix = "----:com.apple.iTunes:";
    for (const auto& [key, item] : tag->itemMap()) {
        if (!key.startsWith(prefix)) continue;
        const TagLib::String own = key.substr(prefix.size());
        if (own.startsWith("MusicBrainz ") || own.startsWith("Acoustid ") || own.startsWith("MusicIP ")) continue;
        const std::string name = Utf8(own.upper());
        // Find is asked once per atom, before its values are added, so an atom with several values
        // keeps them all. A second atom whose name differs only in the case of its ASCII letters
        // is left out.
        if (name.empty() || name == "ITUNSMPB" || name == "ITUNNORM" || tags->Find(name)) continue;
        for (const TagLib::String& value : item.toStringList()) tags->texts.emplace_back(name, Utf8(value));
    }
}

// The pictures in the list still belong to TagLib; only copies of their fields go into the set.
void AddFlacPictures(const TagLib::List<TagLib::FLAC::Picture*>& list, TagSet* tags) {
    for (const TagLib::FLAC::Picture* p : list)
        tags->pictures.push_back({static_cast<int32_t>(p->type()), Utf8(p->mimeType()), Utf8(p->description()),
                                  BytesOf(p->data())});
}

void AddId3v2Pictures(TagLib::ID3v2::Tag* tag, TagSet* tags) {
    // The cast below passes over a frame that carries the APIC identifier but was not parsed into
    // a picture frame.
    if (!tag) return;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC"))
        if (auto* p = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame))
            tags->pictures.push_back({static_cast<int32_t>(p->type()), Utf8(p->mimeType()), Utf8(p->description()),
                                      BytesOf(p->picture())});
}

// Cover formats other than PNG, BMP and GIF, an unknown one included, are reported as JPEG.
const char* MimeOfCover(TagLib::MP4::CoverArt::Format format) {
    switch (format) {
        case TagLib::MP4::CoverArt::PNG: return "image/png";
        case TagLib::MP4::CoverArt::BMP: return "image/bmp";
        case TagLib::MP4::CoverArt::GIF: return "image/gif";
        default: return "image/jpeg";
    }
}

// Compares the MIME type exactly, so an empty one, "image/jpg" or "IMAGE/PNG" all end up as JPEG.
TagLib::MP4::CoverArt::Format CoverFormatOf(const Picture& picture) {
    if (picture.mimeType == "image/png") return TagLib::MP4::CoverArt::PNG;
    if (picture.mimeType == "image/bmp") return TagLib::MP4::CoverArt::BMP;
    if (picture.mimeType == "image/gif") return TagLib::MP4::CoverArt::GIF;
    return TagLib::MP4::CoverArt::JPEG;
}

// The caller must hand the returned object to a TagLib file or comment, whose addPicture takes
// ownership of it; nothing here deletes it.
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
    // Works on bytes, not characters, so the length stays the same: in "CAFÉ=X" the two UTF-8
    // bytes of É and the equals sign are each replaced, giving "CAF___X".
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7D || c == '=') c = '_';
    return out;
}

// Builds the map that TagLib's setProperties takes. Names are uppercased, so "Artist" and "ARTIST"
// share one key and their values are appended in the order of the set. With vorbisNames, names
// that become equal through the replaced characters merge in the same way.
TagLib::PropertyMap MapOf(const TagSet& tags, bool vorbisNames) {
    TagLib::PropertyMap map;
    for (const auto& [name, value] : tags.texts) {
        const TagLib::String key = FromUtf8(vorbisNames ? VorbisName(name) : name).upper();
        // An entry without a name has no key to be stored under and is dropped.
        if (key.isEmpty()) continue;
        if (map.contains(key))
            map[key].append(FromUtf8(value));
        else
            map.insert(key, TagLib::StringList(FromUtf8(value)));
    }
    return map;
}

void SetId3v2Pictures(TagLib::ID3v2::Tag* tag, const TagSet& tags) {
    // Old picture frames go first, so the tag ends up with exactly the pictures of the set, and
    // with none when the set has none.
    tag->removeFrames("APIC");
    for (const Picture& picture : tags.pictures) {
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setTextEncoding(TagLib::String::UTF8);
        frame->setType(static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(picture.kind));
        frame->setMimeType(FromUtf8(picture.mimeType));
        frame->setDescription(FromUtf8(picture.description));
        frame->setPicture(VectorOf(picture.data));
        // The tag owns the frame from here on and deletes it.
        tag->addFrame(frame);
    }
}

void SetXiphPictures(TagLib::Ogg::XiphComment* comment, const TagSet& tags) {
    // Cleared first for the same reason as the ID3v2 frames: the set replaces the pictures and
    // does not add to them.
    comment->removeAllPictures();
    for (const Picture& picture : tags.pictures) comment->addPicture(FlacPictureOf(picture));
}

// MP4 has named atoms for the common tags; TagLib leaves the others out, and
// they go into freeform atoms under the name that other programs use.
void SetMp4Tags(TagLib::MP4::File* file, const TagSet& tags) {
    TagLib::MP4::Tag* tag = file->tag();
    // setProperties returns the entries it has no atom for, and only those go through the loop
    // below.
    const TagLib::PropertyMap unsupported = tag->setProperties(MapOf(tags, false));
    for (const auto& [key, values] : unsupported) {
        // The freeform atom keeps the name as it came ("iTunSMPB").
        TagLib::String name = key;
        // The keys were uppercased by MapOf, so the original spelling is looked up by uppercasing
        // each given name again. When several spellings share a key, the last one in the set names
        // the atom.
        for (const auto& [given, value] : tags.texts)
            if (FromUtf8(given).upper() == key) name = FromUtf8(given);
        tag->setItem("----:com.apple.iTunes:" + name, TagLib::MP4::Item(values));
    }
    // A cover atom holds only format and data, so the kind and description of a picture are lost
    // here; Read reports such covers as front covers with an empty description.
    TagLib::MP4::CoverArtList covers;
    for (const Picture& picture : tags.pictures)
        covers.append(TagLib::MP4::CoverArt(CoverFormatOf(picture), VectorOf(picture.data)));
    // Without pictures the atom is removed, so covers already in the file do not stay behind.
    if (covers.isEmpty())
        tag->removeItem("covr");
    else
        tag->setItem("covr", TagLib::MP4::Item(covers));
}

TagSet Read(const char* path) {
    TagSet tags;
    // TagLib takes wide names on Windows, and so paths of any length. The file
    // is opened for reading only (a file opened for writing tells those who
    // watch it that it may have changed).
    const std::filesystem::path native = platform::NativePath(path);
    // Declared before the FileRef, which uses the stream without owning it, so that the stream is
    // destroyed after it.
    TagLib::FileStream stream(native.c_str(), true);
    if (!stream.isOpen()) return tags;
    // The false skips the audio properties (length, bit rate), which are not needed for tags.
    TagLib::FileRef ref(&stream, false);
    TagLib::File* file = ref.file();
    if (!file || !file->isValid()) return tags;
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        // A WAV file may hold both an ID3v2 tag and a RIFF INFO list; the ID3v2
        // values win, and what only the INFO list has (IPRT, the track) is kept.
        TagLib::PropertyMap map = wav->hasID3v2Tag() ? wav->ID3v2Tag()->properties() : TagLib::PropertyMap();
        // Merged by whole keys: with ARTIST "A" in the ID3v2 tag, and ARTIST "B" and TRACKNUMBER
        // "3" in the INFO list, the result is ARTIST "A" and TRACKNUMBER "3".
        if (wav->hasInfoTag())
            for (const auto& [key, values] : wav->InfoTag()->properties())
                if (!map.contains(key)) map.insert(key, values);
        AddProperties(map, &tags);
        if (wav->hasID3v2Tag()) AddId3v2Pictures(wav->ID3v2Tag(), &tags);
        // Returns here because the general path below would add the texts a second time.
        return tags;
    }
    AddProperties(file->properties(), &tags);
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        // A FLAC file can hold pictures in its own metadata blocks and also inside the Vorbis
        // comment, so both lists are read.
        AddFlacPictures(flac->pictureList(), &tags);
        if (flac->hasXiphComment()) AddFlacPictures(flac->xiphComment()->pictureList(), &tags);
    } else if (auto* ogg = dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag())) {
        // The test above looks at the type of the tag, not of the file, so Vorbis, Opus and other
        // Ogg files with a Xiph comment all come this way.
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

// Each case opens the file with the class for its container, hands it to `file` at once so that it
// is freed on every path, and changes the tags in memory only. An invalid file leaves the switch
// early and is reported by the common check after it, before anything is saved. `problem` must not
// be null.
bool Write(const char* path, int32_t writer, const TagSet& tags, std::string* problem) {
    const std::filesystem::path native = platform::NativePath(path);
    const TagLib::FileName name(native.c_str());
    std::unique_ptr<TagLib::File> file;
    switch (writer) {
        case kTagWriterFlac: {
            auto* f = new TagLib::FLAC::File(name, false);
            file.reset(f);
            if (!f->isValid()) break;
            // The true creates the comment when the file has none yet. Pictures go into FLAC's own
            // picture blocks, not into the comment.
            f->xiphComment(true)->setProperties(MapOf(tags, true));
            f->removePictures();
            for (const Picture& picture : tags.pictures) f->addPicture(FlacPictureOf(picture));
            break;
        }
        case kTagWriterVorbis:
        case kTagWriterOpus: {
            TagLib::Ogg::File* f = nullptr;
            // Kept apart from `f` because the Ogg base class does not give the tag as a
            // XiphComment; only the concrete Vorbis and Opus classes do.
            TagLib::Ogg::XiphComment* comment = nullptr;
            if (writer == kTagWriterVorbis) {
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
        case kTagWriterMpeg: {
            auto* f = new TagLib::MPEG::File(name, false);
            file.reset(f);
            if (!f->isValid()) break;
            f->setProperties(MapOf(tags, false));
            // The true creates the ID3v2 tag if it is absent, so the pictures have a place to go.
            SetId3v2Pictures(f->ID3v2Tag(true), tags);
            break;
        }
        case kTagWriterWav: {
            auto* f = new TagLib::RIFF::WAV::File(name, false);
            file.reset(f);
            if (!f->isValid()) break;
            f->setProperties(MapOf(tags, false));
            SetId3v2Pictures(f->ID3v2Tag(), tags);
            break;
        }
        case kTagWriterAiff: {
            auto* f = new TagLib::RIFF::AIFF::File(name, false);
            file.reset(f);
            if (!f->isValid()) break;
            f->setProperties(MapOf(tags, false));
            SetId3v2Pictures(f->tag(), tags);
            break;
        }
        case kTagWriterMp4: {
            auto* f = new TagLib::MP4::File(name, false);
            file.reset(f);
            if (!f->isValid()) break;
            SetMp4Tags(f, tags);
            break;
        }
        default:
            *problem = "the tag library has no way to write tags into this container";
            return false;
    }
    // Catches the early breaks of all the cases above, so save is not called on a file that TagLib
    // could not parse.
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

// Builds the tag in memory without a file, using the same text and picture steps as the MP3 case
// of Write.
std::string RenderId3v2(const TagSet& tags) {
    TagLib::ID3v2::Tag tag;
    tag.setProperties(MapOf(tags, false));
    SetId3v2Pictures(&tag, tags);
    const TagLib::ByteVector bytes = tag.render();
    return std::string(bytes.data(), bytes.size());
}

// The table's functions: what TagLib throws (it allocates) ends here.
void ReadEntry(const char* path, const QuelmarTagReceiver* to) {
    // If Read throws, the receiver is not called at all, and the caller gets no error text.
    try {
        GiveTags(Read(path), to);
    } catch (...) {
    }
}

bool WriteEntry(const char* path, int32_t writer, const QuelmarTagView* tags, const QuelmarTagReceiver* problem) {
    // Declared outside the try block so that the catch clauses can fill it and it can still be
    // sent afterwards.
    std::string text;
    try {
        if (Write(path, writer, TagSetOf(*tags), &text)) return true;
    } catch (const std::exception& e) {
        text = std::string("the tag library failed: ") + e.what();
    } catch (...) {
        text = "the tag library failed";
    }
    // Reached on failure only; after a success the receiver is not called. The text is a local
    // string, so the receiver has to copy it during the call.
    problem->bytes(problem->context, text.data(), text.size());
    return false;
}

void RenderId3v2Entry(const QuelmarTagView* tags, const QuelmarTagReceiver* to) {
    try {
        // Rendered completely before the receiver is called, so a failure in TagLib cannot deliver
        // half a tag.
        const std::string bytes = RenderId3v2(TagSetOf(*tags));
        to->bytes(to->context, bytes.data(), bytes.size());
    } catch (...) {
    }
}

}  // namespace

const QuelmarTagLibrary& TagLibTable() {
    // The entries are matched to the table's fields by position, so their order must follow the
    // declaration of QuelmarTagLibrary. Being static, the table stays valid after the function
    // returns.
    static const QuelmarTagLibrary table = {ReadEntry, WriteEntry, RenderId3v2Entry};
    return table;
}

}  // namespace quelmar::plugins
