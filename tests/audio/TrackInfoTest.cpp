// SPDX-License-Identifier: MIT
// Artist and title through the source adapter's ITrackInfo, completed from the
// file name as the two settings say.
#include <gtest/gtest.h>

#include "audio/AudioHost.h"

namespace quelmar::test {
namespace {

struct Texts {
    std::string title;
    std::string artist;
};

// Opens the described file through an adapter with the given settings and reads
// its title and artist.
Texts ReadTexts(const AudioHost& host, const std::string& fileName, const std::string& description,
                int32_t source, int32_t format) {
    host.Core()->ArtistTitle().Set(source, format);
    const std::string path = host.WriteSource(fileName, description);
    void* out = nullptr;
    Texts texts;
    if (!host->OpenSource(path.c_str(), nullptr, &out, -1, kOpenWithAdapter, 0, nullptr)) {
        ADD_FAILURE() << fileName;
        return texts;
    }
    auto stream = Ptr<IAudioStream>::Adopt(static_cast<IAudioStream*>(out));
    auto info = Query<ITrackInfo>(stream);
    if (!info) {
        ADD_FAILURE() << "no ITrackInfo for " << fileName;
        return texts;
    }
    texts.title = info->GetTitle();
    texts.artist = info->GetArtist();
    return texts;
}

TEST(TrackInfo, WorkedFileNames) {
    AudioHost host({{"fx_dec_any", "zqany"}});
    const struct {
        const char* fileName;
        const char* description;  // the source's own texts
        int32_t source, format;
        const char* artist;
        const char* title;
    } cases[] = {
        {"The Band - Some Song.fx", "", 0, 0, "The Band", "Some Song"},
        {"The Band - Some Song.fx", "", 0, 1, "Some Song", "The Band"},
        {"Band - Song - Live.fx", "", 0, 0, "Band", "Song - Live"},
        {"Band--Song.fx", "", 0, 0, "Band", "Song"},
        {"-Song.fx", "", 0, 0, "", "Song"},
        {"Artist Title.fx", "", 0, 0, "Artist", "Title"},
        {"Artist_Title.fx", "", 0, 0, "Artist", "Title"},
        {"The Band_Some Song.fx", "", 0, 0, "The Band", "Some Song"},
        {"The Band Some Song.fx", "", 0, 0, "The Band Some Song", ""},
        {"The Band Some Song.fx", "", 0, 1, "", "The Band Some Song"},
        {"Band (Live), Song.fx", "", 0, 0, "Band (Live)", "Song"},
        {"Band.Song.mp3", "", 0, 0, "Band", "Song"},
        {"Band_-_Song.fx", "", 0, 0, "Band_", "_Song"},
        {"01. The Band - Song.fx", "", 0, 0, "01. The Band", "Song"},
        {"Band - Whatever.fx", "title=Song\n", 0, 0, "Band", "Song"},
        // Both texts given: untouched, spaces included.
        {"Band - Whatever.fx", "title= T \nartist= A \n", 0, 0, " A ", " T "},
        // An artist of spaces is not empty, so it stays, and trimming empties it.
        {"Band - Whatever.fx", "artist=   \n", 0, 0, "", "Whatever"},
        {"Band - Whatever.fx", "title= T \n", 1, 0, "", " T "},
        {"Band - Whatever.fx", "title= T \n", 3, 0, "", " T "},
        {"Band - Whatever.fx", "title=T\nartist=A\n", 2, 0, "Band", "Whatever"},
        {"Band - Whatever.fx", "title=T\nartist=A\nfilesource=0\n", 2, 0, "", ""},
        // A file whose whole name is its extension: two empty parts.
        {".fx", "title= T \n", 0, 0, "", "T"},
    };
    for (const auto& c : cases) {
        const Texts texts = ReadTexts(host, c.fileName, c.description, c.source, c.format);
        EXPECT_EQ(texts.artist, c.artist) << c.fileName << " / " << c.description << " source " << c.source;
        EXPECT_EQ(texts.title, c.title) << c.fileName << " / " << c.description << " source " << c.source;
    }
    if (ModuleSuffix() == ".dll") return;
    // Linux names: a tab is a special character, not a space (Windows file names
    // cannot hold one), and a UTF-8 character is one character, never cut in two.
    const struct {
        std::string fileName;
        const char* artist;
        const char* title;
    } posixCases[] = {
        {"Tab\tName.fx", "Tab", "Name"},
        {"Caf\xC3\xA9\xE2\x80\x94" "Bar.fx", "Caf\xC3\xA9", "Bar"},
        {"\xC3\x89mile Zola.fx", "\xC3\x89mile", "Zola"},
        // A byte that begins no valid sequence is a character of its own.
        {"Band\xA9Song.fx", "Band", "Song"},
        {"Caf\xC3\xA9\xA9" "Bar.fx", "Caf\xC3\xA9", "Bar"},
    };
    for (const auto& c : posixCases) {
        const Texts texts = ReadTexts(host, c.fileName, "", 0, 0);
        EXPECT_EQ(texts.artist, c.artist) << c.fileName;
        EXPECT_EQ(texts.title, c.title) << c.fileName;
    }
}

TEST(TrackInfo, SettingsApplyToTheNextCall) {
    AudioHost host({{"fx_dec_any", "zqany"}});
    host.Core()->ArtistTitle().Set(0, 0);
    const std::string path = host.WriteSource("Left - Right.fx");
    void* out = nullptr;
    ASSERT_TRUE(host->OpenSource(path.c_str(), nullptr, &out, -1, kOpenWithAdapter, 0, nullptr));
    auto stream = Ptr<IAudioStream>::Adopt(static_cast<IAudioStream*>(out));
    auto info = Query<ITrackInfo>(stream);
    EXPECT_STREQ(info->GetArtist(), "Left");
    host.Core()->ArtistTitle().Set(0, 1);
    EXPECT_STREQ(info->GetArtist(), "Right");
    host.Core()->ArtistTitle().Set(1, 1);
    EXPECT_STREQ(info->GetArtist(), "");  // the source gives none
}

}  // namespace
}  // namespace quelmar::test
