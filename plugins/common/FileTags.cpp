// SPDX-License-Identifier: MIT
// The plug-ins' side of the tags: what they collect and answer themselves, and
// the calls that go to the TagLib code (TagLibrary.h), which is reached only
// when a file's tags are read or written.
#include "FileTags.h"

#include <cstring>
#include <memory>

#include "TagLibrary.h"
#include "core/platform/Files.h"

namespace quelmar::plugins {

namespace {

// The containers that WriteFileTags knows, and how.
QuelmarTagWriter WriterOf(const std::string& container) {
    static const std::pair<const char*, QuelmarTagWriter> kWriters[] = {
        {"flac", kTagWriterFlac}, {"ogg", kTagWriterVorbis}, {"oga", kTagWriterVorbis}, {"opus", kTagWriterOpus},
        {"mp3", kTagWriterMpeg},  {"wav", kTagWriterWav},    {"aiff", kTagWriterAiff},  {"aif", kTagWriterAiff},
        {"aifc", kTagWriterAiff}, {"m4a", kTagWriterMp4},    {"mp4", kTagWriterMp4},    {"m4b", kTagWriterMp4}};
    for (const auto& [name, writer] : kWriters)
        if (text::EqualNoCase(container.c_str(), name)) return writer;
    return kTagWriterNone;
}

// A picture's MIME type from its first bytes, for pictures that came without one.
std::string SniffMimeType(const std::string& data) {
    if (data.compare(0, 3, "\xFF\xD8\xFF") == 0) return "image/jpeg";
    if (data.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) return "image/png";
    if (data.compare(0, 3, "GIF") == 0) return "image/gif";
    if (data.compare(0, 2, "BM") == 0) return "image/bmp";
    return "image/jpeg";
}

// False when the file at `path` is a RIFF WAVE file, named .wav, whose chunks
// hold nothing that TagLib reads tags from (an ID3v2 chunk or a LIST chunk): it
// walks the chunks as TagLib does. True in every other case, a chunk list that
// it does not walk to the end cleanly included: TagLib then decides.
bool MayHoldTags(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || !text::EqualNoCase(path.c_str() + dot, ".wav")) return true;
    // Each read is of the few bytes of a chunk's header.
    const platform::ReadOnlyFile file(path);
    if (!file.IsOpen()) return true;
    const int64_t length = file.Length();
    char head[12];
    if (!file.ReadAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return true;
    int64_t at = 12;
    for (int chunks = 0; chunks < 256; ++chunks) {
        if (at + 8 > length) return at != length && at != length - 1;  // the end, or a last padding byte
        char chunk[8];
        if (!file.ReadAt(at, chunk, 8)) return true;
        for (int i = 0; i < 4; ++i)
            if (static_cast<unsigned char>(chunk[i]) < 32 || static_cast<unsigned char>(chunk[i]) > 127) return true;
        if (text::EqualNoCase(std::string(chunk, 4).c_str(), "id3 ") || std::memcmp(chunk, "LIST", 4) == 0)
            return true;
        const auto* b = reinterpret_cast<const uint8_t*>(chunk + 4);
        const int64_t size = int64_t(b[0]) | int64_t(b[1]) << 8 | int64_t(b[2]) << 16 | int64_t(b[3]) << 24;
        if (at + 8 + size > length) return true;  // TagLib stops at a chunk that overruns the file
        at += 8 + size;
        if (at & 1) {
            // A padding byte; one that is not zero is where TagLib may go either way.
            char pad = 0;
            if (file.ReadAt(at, &pad, 1) && pad != 0) return true;
            ++at;
        }
    }
    return true;
}

// Gives up with the reason why the tag library is missing.
const QuelmarTagLibrary* Library(std::string* problem) {
    const QuelmarTagLibrary* library = TagLibrary(problem);
    if (!library && problem) *problem = "the tag library cannot be loaded: " + *problem;
    return library;
}

}  // namespace

TagSet ReadFileTags(const std::string& path, std::string* problem) {
    if (!MayHoldTags(path)) return {};
    const QuelmarTagLibrary* library = Library(problem);
    if (!library) return {};
    TagReceiver found;
    library->read(path.c_str(), found.Get());
    return std::move(found.tags);
}

bool WriteFileTags(const std::string& path, const std::string& container, const TagSet& tags,
                   std::string* problem) {
    const QuelmarTagWriter writer = WriterOf(container);
    if (writer == kTagWriterNone) return true;
    const QuelmarTagLibrary* library = Library(problem);
    if (!library) return false;
    TagReceiver failure;
    if (library->write(path.c_str(), writer, TagView(tags).Get(), failure.Get())) return true;
    *problem = failure.bytes;
    return false;
}

bool TagCollector::Id3v2Bytes(std::string* bytes, std::string* problem) const {
    bytes->clear();
    if (tags_.Empty()) return true;
    const QuelmarTagLibrary* library = Library(problem);
    if (!library) return false;
    TagReceiver rendered;
    library->renderId3v2(TagView(tags_).Get(), rendered.Get());
    if (rendered.bytes.empty()) {
        *problem = "the tag library cannot make an ID3v2 tag of them";
        return false;
    }
    *bytes = std::move(rendered.bytes);
    return true;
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

bool WritesTags(const std::string& container) { return WriterOf(container) != kTagWriterNone; }
bool WritesPictures(const std::string& container) { return WriterOf(container) != kTagWriterNone; }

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

bool TagCollector::WriteInto(const std::string& path, std::string* problem) const {
    if (tags_.Empty() || !WritesTags(container_)) return true;
    // A stream written to a pipe or a device cannot be gone over again.
    if (platform::KindOfFile(path) != platform::FileKind::kRegular) return true;
    return WriteFileTags(path, container_, tags_, problem);
}

}  // namespace quelmar::plugins
