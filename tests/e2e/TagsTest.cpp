// SPDX-License-Identifier: MIT
// Tags and cover art through the command-line host: every text tag and the
// picture of a file go to each container that holds them, both decoders read
// them back, and the AAC encoder writes M4A files of the exact length. The
// fixtures are made here: sox writes the audio and its Vorbis comments, the
// pictures and the foreign tag chunks are put in by hand.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/E2eSupport.h"

namespace quelmar::e2e {
namespace {

using Json = nlohmann::json;
using namespace std::string_literals;

const char* const kDecoders[] = {"libsndfile", "ffmpeg"};

// What each fixture carries: the common tags, those that only some containers
// have fields for, and a custom one.
const std::vector<std::pair<std::string, std::string>> kTags = {
    {"TITLE", "Tag Song"},
    {"ARTIST", "Tag Band"},
    {"ALBUM", "Tag Album"},
    {"ALBUMARTIST", "Various Artists"},
    {"COMPOSER", "Komponist \xC3\xBC \xE4\xBD\x9C\xE6\x9B\xB2 \xF0\x9F\x8E\xB5"},
    {"DISCNUMBER", "2/3"},
    {"DATE", "2001-02-03"},
    {"REPLAYGAIN_TRACK_GAIN", "-6.50 dB"},
    {"MUSICBRAINZ_TRACKID", "0b6b3b0e-6d2d-4c6a-9d7e-3f1d2a0c9b11"},
    {"MY_OWN_FIELD", "kept = as it is"},
};

std::string U32be(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A picture of `size` bytes that starts like a PNG file.
std::string PictureBytes(size_t size) {
    std::string data = "\x89PNG\r\n\x1A\n";
    while (data.size() < size) data += static_cast<char>(data.size() * 7 % 251);
    data.resize(size);
    return data;
}

// `flac` with a PICTURE block (a front cover) after its STREAMINFO block.
std::string WithFlacPicture(const std::string& flac, const std::string& picture) {
    std::string body = U32be(3) + U32be(9) + "image/png" + U32be(5) + "Cover" + U32be(1) + U32be(1) + U32be(24) +
                       U32be(0) + U32be(static_cast<uint32_t>(picture.size())) + picture;
    const bool streamInfoLast = (static_cast<uint8_t>(flac[4]) & 0x80) != 0;
    std::string block(1, static_cast<char>(6 | (streamInfoLast ? 0x80 : 0)));
    block += U32be(static_cast<uint32_t>(body.size())).substr(1);
    std::string out = flac.substr(0, 4 + 4 + 34) + block + body + flac.substr(4 + 4 + 34);
    out[4] = static_cast<char>(static_cast<uint8_t>(out[4]) & 0x7F);
    return out;
}

// An ID3v2.3 tag with an artist and one APIC frame holding `picture`.
std::string Id3WithPicture(const std::string& picture) {
    auto frame = [](const char* id, const std::string& body) { return id + U32be(uint32_t(body.size())) + "\0\0"s + body; };
    const std::string frames = frame("TPE1", "\0Id3 Band"s) +
                               frame("APIC", "\0image/png\0\x03Cover\0"s + picture);
    const uint32_t size = static_cast<uint32_t>(frames.size());
    std::string header = "ID3\x03\x00\x00"s;
    for (int shift = 21; shift >= 0; shift -= 7) header += static_cast<char>((size >> shift) & 0x7F);
    return header + frames;
}

// A RIFF chunk, padded to an even size.
std::string Chunk(const std::string& id, const std::string& body) {
    const uint32_t n = static_cast<uint32_t>(body.size());
    std::string out = id + std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + body;
    if (n % 2) out += '\0';
    return out;
}

// `wav` with a LIST INFO chunk at its end, its RIFF size mended.
std::string WithInfoList(const std::string& wav, const std::vector<std::pair<std::string, std::string>>& items) {
    std::string list = "INFO";
    for (const auto& [id, text] : items) list += Chunk(id, text + '\0');
    std::string out = wav + Chunk("LIST", list);
    const uint32_t riff = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(riff >> (8 * i));
    return out;
}

// `wav` with the chunks `before` put ahead of its data chunk and `after` at its
// end, its RIFF size mended.
std::string WithChunks(const std::string& wav, const std::string& before, const std::string& after) {
    const size_t data = wav.find("data", 12);
    std::string out = wav.substr(0, data) + before + wav.substr(data) + after;
    const uint32_t riff = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(riff >> (8 * i));
    return out;
}

class TagsTest : public ::testing::Test {
protected:
    void SetUp() override { CopyShippedPlugins(plugins_, {"zqsndfile", "zqsoxr", "zqffmpeg"}); }

    CommandResult Quelmar(std::vector<std::string> args) {
        args.insert(args.begin(), {QUELMAR_E2E_CLI, "--plugins", plugins_.String()});
        return e2e::Run(args);
    }
    void TryFirst(const char* decoder) { ASSERT_EQ(Quelmar({"order", "set", decoder}).status, 0) << decoder; }
    std::string In(const std::string& name) const { return (work_.Path() / name).string(); }

    // The first input of `info --json`.
    Json Info(const std::string& path) {
        const CommandResult r = Quelmar({"info", "--json", path});
        EXPECT_EQ(r.status, 0) << r.err;
        const Json document = Json::parse(r.out, nullptr, false);
        return document.is_discarded() ? Json() : document["inputs"][0];
    }

    // A FLAC file of half a second with kTags and, when `pictureSize` is not 0, a
    // front cover of that many bytes.
    std::string TaggedFlac(const std::string& name, size_t pictureSize) {
        std::vector<std::string> args = {"-n", "-r", "44100", "-b", "16", "-c", "2"};
        for (const auto& [key, value] : kTags) args.insert(args.end(), {"--add-comment", key + "=" + value});
        args.insert(args.end(), {In(name), "synth", "0.5", "sine", "440"});
        EXPECT_TRUE(Sox(args));
        if (pictureSize) work_.WriteFile(name, WithFlacPicture(ReadFile(In(name)), PictureBytes(pictureSize)));
        return In(name);
    }

    test::PrivateSettings settings_;
    test::TempFolder plugins_;
    test::TempFolder work_;
};

// Each container's own place for the tags and the picture, and what both
// decoders read back from it; the way back to FLAC keeps them too, as sox reads
// them there.
TEST_F(TagsTest, EveryTagAndThePictureGoToEachContainerAndBack) {
    const std::string input = TaggedFlac("tagged.flac", 3000);
    struct Case {
        const char* container;
        const char* picturePlace;  // how the container stores the picture
    };
    const Case cases[] = {{"flac", "image/png"}, {"ogg", "METADATA_BLOCK_PICTURE"}, {"opus", "METADATA_BLOCK_PICTURE"},
                          {"mp3", "APIC"},       {"wav", "ID3 "},                   {"aiff", "ID3 "},
                          {"m4a", "covr"}};
    for (const char* decoder : kDecoders) {
        TryFirst(decoder);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << decoder << " first, to " << c.container);
            const std::string output = In(std::string("out.") + c.container);
            const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, input});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(ReadFile(output).find(c.picturePlace), std::string::npos);
            const Json info = Info(output);
            for (const auto& [key, value] : kTags) {
                ASSERT_TRUE(info["tags"].contains(key)) << key << " in " << info["tags"].dump();
                EXPECT_EQ(info["tags"][key][0], value) << key;
            }
            EXPECT_EQ(info["has_picture"], true);
            ASSERT_EQ(info["pictures"].size(), 1u) << info["pictures"].dump();
            EXPECT_EQ(info["pictures"][0]["kind"], "front cover");
            EXPECT_EQ(info["pictures"][0]["mime_type"], "image/png");
            EXPECT_EQ(info["pictures"][0]["bytes"], 3000);

            const std::string back = In(std::string("back-from-") + c.container + ".flac");
            ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", back, output}).status, 0);
            const std::string comments = e2e::Run({"soxi", "-a", back}).out;
            for (const auto& [key, value] : kTags)
                EXPECT_NE(comments.find(key + "=" + value), std::string::npos) << key << " in\n" << comments;
            EXPECT_EQ(Info(back)["pictures"].size(), 1u);
        }
    }
}

// Where TagLib reads nothing (Matroska), the FFmpeg decoder lists FFmpeg's own
// metadata under the standard names, and they travel on like the others.
TEST_F(TagsTest, MatroskaTagsComeFromFfmpeg) {
    const std::string mka = In("tagged.mka");
    ASSERT_EQ(e2e::Run({QUELMAR_E2E_MAKE_COMPRESSED, mka, "0.5", "Mka Song", "Mka Band"}).status, 0);
    TryFirst("ffmpeg");
    const Json info = Info(mka);
    EXPECT_EQ(info["tags"]["TITLE"], Json::array({"Mka Song"})) << info["tags"].dump();
    EXPECT_EQ(info["tags"]["ARTIST"], Json::array({"Mka Band"}));
    EXPECT_FALSE(info["tags"].contains("ENCODER")) << info["tags"].dump();
    const std::string flac = In("from-mka.flac");
    ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", flac, mka}).status, 0);
    EXPECT_NE(e2e::Run({"soxi", "-a", flac}).out.find("ARTIST=Mka Band"), std::string::npos);
}

// `info` names the tags beyond artist and title, one a line, and the picture.
TEST_F(TagsTest, InfoShowsTheTagsAndThePicture) {
    const std::string flac = TaggedFlac("shown.flac", 1234);
    const CommandResult shown = Quelmar({"info", flac});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("Artist:    Tag Band\nTitle:     Tag Song\nTags:      "), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\n           ALBUMARTIST=Various Artists\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Picture:   front cover, image/png, 1234 bytes\n"), std::string::npos) << shown.out;

    const std::string plain = In("plain.wav");
    ASSERT_TRUE(Sox({"-n", "-r", "8000", "-b", "16", "-c", "1", plain, "synth", "0.1", "sine", "440"}));
    EXPECT_NE(Quelmar({"info", plain}).out.find("Picture:   none\n"), std::string::npos);
    const Json info = Info(plain);
    EXPECT_EQ(info["tags"], Json::object());
    EXPECT_EQ(info["has_picture"], false);
}

// Tags that libsndfile does not read: an ID3 chunk in AIFF (as other programs
// write it, and the one this encoder writes) and a WAV's IPRT track number.
TEST_F(TagsTest, TagsThatLibsndfileDoesNotReadAreFoundByBothDecoders) {
    const std::string wav = In("info-list.wav");
    ASSERT_TRUE(Sox({"-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "0.2", "sine", "440"}));
    work_.WriteFile("info-list.wav",
                    WithInfoList(ReadFile(wav), {{"INAM", "Info Song"}, {"IART", "Info Band"}, {"IPRT", "5"}}));
    for (const char* decoder : kDecoders) {
        SCOPED_TRACE(decoder);
        TryFirst(decoder);
        const Json info = Info(wav);
        EXPECT_EQ(info["artist"], "Info Band");
        ASSERT_TRUE(info["tags"].contains("TRACKNUMBER")) << info["tags"].dump();
        EXPECT_EQ(info["tags"]["TRACKNUMBER"][0], "5");
        const std::string flac = In("from-info-list.flac");
        ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", flac, wav}).status, 0);
        EXPECT_NE(e2e::Run({"soxi", "-a", flac}).out.find("TRACKNUMBER=5"), std::string::npos);

        // FLAC -> AIFF -> FLAC keeps the artist, whichever decoder reads the AIFF.
        const std::string aiff = In("round.aiff"), again = In("round.flac");
        ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", aiff, flac}).status, 0);
        EXPECT_EQ(Info(aiff)["artist"], "Info Band");
        ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", again, aiff}).status, 0);
        EXPECT_NE(e2e::Run({"soxi", "-a", again}).out.find("ARTIST=Info Band"), std::string::npos);
    }
}

// A WAV file's tags are found wherever its chunks put them, after chunks of odd
// sizes too; one without them has none.
TEST_F(TagsTest, WavTagsAreFoundWhereverTheChunksPutThem) {
    const std::string plain = In("plain-layout.wav");
    ASSERT_TRUE(Sox({"-n", "-r", "8000", "-b", "16", "-c", "1", plain, "synth", "0.1", "sine", "440"}));
    const std::string wav = ReadFile(plain);
    const std::string info = Chunk("LIST", "INFO" + Chunk("IART", "Info Band"s + '\0'));
    const std::string odd = Chunk("junk", "odd"), id3 = Chunk("id3 ", Id3WithPicture(PictureBytes(100)));
    struct Case {
        const char* name;
        std::string bytes;
        const char* artist;  // null: no tags
    };
    const Case cases[] = {
        {"info-first.wav", WithChunks(wav, info, ""), "Info Band"},
        {"info-after-odd.wav", WithChunks(wav, odd, odd + info), "Info Band"},
        {"lower-id3.wav", WithChunks(wav, "", odd + id3), "Id3 Band"},
        {"odd-only.wav", WithChunks(wav, odd, odd), nullptr},
    };
    for (const char* decoder : kDecoders) {
        TryFirst(decoder);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << decoder << ", " << c.name);
            work_.WriteFile(c.name, c.bytes);
            const Json found = Info(In(c.name));
            if (c.artist)
                EXPECT_EQ(found["tags"]["ARTIST"], Json::array({c.artist})) << found["tags"].dump();
            else
                EXPECT_EQ(found["tags"], Json::object());
        }
    }
}

// Reading a file's tags opens it for reading only: a program that watches the
// file (a music library) sees no write that may have changed it.
TEST_F(TagsTest, ReadingTheTagsLeavesTheFileUnwritten) {
    const std::string flac = TaggedFlac("watched.flac", 100);
    for (const char* decoder : kDecoders) {
        SCOPED_TRACE(decoder);
        TryFirst(decoder);
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, flac.c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);
        EXPECT_EQ(Info(flac)["artist"], "Tag Band");
        char events[4096];
        EXPECT_LT(read(watch, events, sizeof events), 0) << "the file was opened for writing";
        close(watch);
    }
}

// A picture in an ID3v2 tag that another program wrote is read, and one beyond
// the size that is kept is left out with a warning; the conversion succeeds.
TEST_F(TagsTest, PicturesBeyondTheLimitAreLeftOutWithAWarning) {
    const std::string wav = In("source.wav");
    ASSERT_TRUE(Sox({"-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "0.3", "sine", "440"}));
    const std::string mp3 = In("plain.mp3");
    ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", mp3, wav}).status, 0);
    const std::string audio = ReadFile(mp3);
    struct Case {
        size_t pictureSize;
        bool kept;
    };
    const Case cases[] = {{50000, true}, {17u << 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pictureSize);
        const std::string input = work_.WriteFile("pictured.mp3", Id3WithPicture(PictureBytes(c.pictureSize)) + audio);
        const Json info = Info(input);
        EXPECT_EQ(info["artist"], "Id3 Band");
        ASSERT_EQ(info["pictures"].size(), 1u);
        EXPECT_EQ(info["pictures"][0]["bytes"], c.pictureSize);
        const std::string output = In("pictured.flac");
        const CommandResult r = Quelmar({"convert", "-f", "-o", output, input});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("is left out") != std::string::npos, !c.kept) << r.err;
        EXPECT_EQ(Info(output)["has_picture"], c.kept);
        EXPECT_NE(e2e::Run({"soxi", "-a", output}).out.find("ARTIST=Id3 Band"), std::string::npos);
    }
}

// AAC from FFmpeg's encoder: an M4A file that decodes to exactly as many frames
// as went in (the encoder's priming is skipped, its end padding cut), with the
// gapless numbers that players read, at the bit rate asked for; an ADTS stream
// under the "aac" name.
TEST_F(TagsTest, AacFilesComeOutAtTheirLength) {
    struct Case {
        int rate, channels;
        long frames;
    };
    const Case cases[] = {{44100, 2, 44100}, {48000, 1, 1000}, {22050, 6, 30000}};
    TryFirst("ffmpeg");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, " << c.frames);
        const std::string wav = In("aac-source.wav");
        const std::string rate = std::to_string(c.rate), channels = std::to_string(c.channels);
        ASSERT_TRUE(Sox({"-r", rate, "-c", channels, "-n", "-r", rate, "-b", "16", "-c", channels, wav, "synth",
                         std::to_string(c.frames) + "s", "sine", "440"}));
        const std::string m4a = In("aac-source.m4a");
        const CommandResult r = Quelmar({"convert", "-q", "-f", "-t", "m4a", "-d", work_.String(), wav});
        ASSERT_EQ(r.status, 0) << r.err;
        const Json info = Info(m4a);
        EXPECT_EQ(info["frames"], c.frames);
        EXPECT_EQ(info["format"]["channels"], c.channels);
        EXPECT_EQ(info["format"]["sample_rate"], c.rate);
        char smpb[64];
        std::snprintf(smpb, sizeof smpb, " 00000000 00000400 ");
        const std::string bytes = ReadFile(m4a);
        const size_t at = bytes.find(smpb);
        ASSERT_NE(at, std::string::npos);
        std::snprintf(smpb, sizeof smpb, "%016lX", c.frames);
        EXPECT_EQ(bytes.substr(at + 28, 16), smpb);
    }
    // The bit rate is the encoder's setting; it has no quality scale.
    const std::string low = In("low.m4a"), high = In("high.m4a");
    ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-B", "64", "-o", low, In("aac-source.wav")}).status, 0);
    ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-B", "256", "-o", high, In("aac-source.wav")}).status, 0);
    EXPECT_GT(ReadFile(high).size(), 2 * ReadFile(low).size());
    EXPECT_EQ(Quelmar({"convert", "-q", "-f", "-Q", "3", "-o", low, In("aac-source.wav")}).status, 2);

    const std::string adts = In("aac-source.aac");
    ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", adts, In("aac-source.wav")}).status, 0);
    EXPECT_EQ(ReadFile(adts).substr(0, 2), "\xFF\xF1");
    EXPECT_GE(Info(adts)["frames"], 30000);
}

}  // namespace
}  // namespace quelmar::e2e
