// SPDX-License-Identifier: MIT
// The plug-ins open their libraries on first use: starting the command-line host
// loads no FFmpeg, libcurl, libsndfile, libsoxr or TagLib until a file is decoded
// through FFmpeg or libsndfile, a URL is fetched, samples are resampled or
// channels down-mixed (with FFmpeg's libswresample), or a file's tags are read,
// and a plug-in whose library is missing says so when it is used. The dynamic loader's own record (LD_DEBUG=files) shows what a run
// loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e/E2eSupport.h"

namespace quelmar::e2e {
namespace {

namespace fs = std::filesystem;

class OnDemandTest : public ::testing::Test {
protected:
    CommandResult Quelmar(const test::TempFolder& plugins, std::vector<std::string> args,
                          const std::vector<std::string>& env = {}) {
        args.insert(args.begin(), {QUELMAR_E2E_CLI, "--plugins", plugins.String()});
        return e2e::Run(args, env);
    }

    std::string MakeWav(int channels = 1) {
        const std::string path = (work_.Path() / ("Band - Song " + std::to_string(channels) + ".wav")).string();
        EXPECT_TRUE(Sox({"-n", "-r", "8000", "-b", "16", "-c", std::to_string(channels), path, "synth", "0.2", "sine",
                         "440"}));
        return path;
    }

    // A WAV of IMA ADPCM, which is not PCM.
    std::string MakeAdpcmWav() {
        const std::string path = (work_.Path() / "adpcm.wav").string();
        EXPECT_TRUE(Sox({"-n", "-r", "8000", "-e", "ima-adpcm", "-c", "1", path, "synth", "0.2", "sine", "440"}));
        return path;
    }

    // A FLAC file with an artist in its Vorbis comment.
    std::string MakeTaggedFlac() {
        const std::string path = (work_.Path() / "tagged.flac").string();
        EXPECT_TRUE(Sox({"-n", "-r", "8000", "-b", "16", "-c", "1", "--comment", "ARTIST=Tag Band", path, "synth",
                         "0.2", "sine", "440"}));
        return path;
    }

    test::PrivateSettings settings_;
    test::TempFolder work_;
};

TEST_F(OnDemandTest, HeavyLibrariesLoadOnlyWhenUsed) {
    test::TempFolder plugins;
    CopyShippedPlugins(plugins, {"zqsndfile", "zqsoxr", "zqcurl", "zqffmpeg"});
    const std::string wav = MakeWav();
    test::TempFolder served;
    fs::copy_file(wav, served.Path() / "served.wav");
    Server http(Server::kHttp, served.String());
    ASSERT_TRUE(http.Running());

    const std::string out = (work_.Path() / "out.wav").string();
    // What the dynamic loader's record names for each library.
    const std::string kFfmpegDecoding = "/libquelmar-ffmpeg.so [0]";  // the FFmpeg decoder's library
    const std::string kFfmpegPcm = "/" + FfmpegPcmLibrary() + " [0]";    // and its PCM library
    const std::string kCodecs = "file=libavcodec.so";                 // the system's FFmpeg
    const std::string kAvutil = "file=libavutil.so";                  // under libavcodec and libswresample
    const std::string kCurl = "file=libcurl";
    const std::string kSndfile = "file=libsndfile.so";
    const std::string kSoxr = "file=libsoxr.so";
    const std::string kTags = "/libquelmar-tags.so [0]";  // the plug-ins' tag library (TagLib)
    const std::string flac = MakeTaggedFlac();
    struct Case {
        const char* what;
        const char* first;  // the decoder tried first
        std::vector<std::string> args;
        std::vector<std::string> loaded;  // of the libraries above; the others must not be
    };
    // With the audio-only FFmpeg (scripts/linux-ffmpeg.sh) the decoder's library
    // holds FFmpeg itself: none of the system's FFmpeg libraries comes with it.
    std::vector<std::string> throughFfmpeg = {kFfmpegDecoding};
    if (!QUELMAR_E2E_AUDIO_ONLY_FFMPEG) throughFfmpeg.insert(throughFfmpeg.end(), {kCodecs, kAvutil});
    std::vector<std::string> tagsThroughFfmpeg = throughFfmpeg;
    tagsThroughFfmpeg.push_back(kTags);
    // Where the build has the PCM library, a WAV of PCM opens through it alone,
    // and one of another codec through both.
    std::vector<std::string> wavThroughFfmpeg = throughFfmpeg, adpcmThroughFfmpeg = throughFfmpeg;
    if (fs::exists(fs::path(ShippedPluginDir()) / FfmpegPcmLibrary())) {
        wavThroughFfmpeg = {kFfmpegPcm};
        adpcmThroughFfmpeg.push_back(kFfmpegPcm);
    }
    std::vector<std::string> intoWav = wavThroughFfmpeg;
    intoWav.push_back(kSndfile);  // the WAV encoder's
    const Case cases[] = {
        {"list", "libsndfile", {"list", "-v"}, {kSndfile}},
        {"a WAV through libsndfile", "libsndfile", {"info", wav}, {kSndfile}},
        {"a WAV resampled", "libsndfile", {"convert", "-q", "-f", "-r", "11025", "-o", out, wav}, {kSndfile, kSoxr}},
        {"a WAV down-mixed", "libsndfile", {"convert", "-q", "-f", "-c", "1", "-o", out, MakeWav(2)},
         {kSndfile, kSoxr, kAvutil}},
        {"a WAV through FFmpeg", "ffmpeg", {"info", wav}, wavThroughFfmpeg},
        {"a WAV converted through FFmpeg", "ffmpeg", {"convert", "-q", "-f", "-o", out, wav}, intoWav},
        {"an ADPCM WAV through FFmpeg", "ffmpeg", {"info", MakeAdpcmWav()}, adpcmThroughFfmpeg},
        {"a tagged FLAC through libsndfile", "libsndfile", {"info", flac}, {kSndfile, kTags}},
        {"a tagged FLAC through FFmpeg", "ffmpeg", {"info", flac}, tagsThroughFfmpeg},
        {"a URL", "libsndfile", {"info", http.Url() + "served.wav"}, {kSndfile, kCurl}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Quelmar(plugins, {"order", "set", c.first}).status, 0);
        const CommandResult r = Quelmar(plugins, c.args, {"LD_DEBUG=files"});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& library : {kFfmpegDecoding, kFfmpegPcm, kCodecs, kAvutil, kCurl, kSndfile, kSoxr, kTags}) {
            const bool expected = std::find(c.loaded.begin(), c.loaded.end(), library) != c.loaded.end();
            EXPECT_EQ(r.err.find(library) != std::string::npos, expected) << library;
        }
        // Where every shipped binary carries its C++ runtime, only the system's
        // FFmpeg (which is C++ underneath) maps the system's.
        const bool systemFfmpeg = std::find(c.loaded.begin(), c.loaded.end(), kAvutil) != c.loaded.end();
        if (QUELMAR_E2E_OWN_CXX_RUNTIME && !systemFfmpeg)
            EXPECT_EQ(r.err.find("file=libstdc++.so"), std::string::npos);
    }
}

TEST_F(OnDemandTest, AMissingLibraryIsReportedWhenThePluginIsUsed) {
    test::TempFolder plugins;
    CopyShippedPlugins(plugins, {"zqcurl", "zqffmpeg"});
    for (const char* plugin : {"zqcurl", "zqffmpeg"}) fs::remove(plugins.Path() / OnDemandLibraryOf(plugin));
    fs::remove(plugins.Path() / FfmpegPcmLibrary());
    const CommandResult listed = Quelmar(plugins, {"list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("FFmpeg decoder"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("libcurl downloader"), std::string::npos) << listed.out;

    struct Case {
        std::string input;
        std::string says;
    };
    const Case cases[] = {
        {MakeWav(), "The FFmpeg decoder cannot load its libraries: " +
                        (plugins.Path() / OnDemandLibraryOf("zqffmpeg")).string()},
        {"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/a.wav",
         "cannot load libcurl: " + (plugins.Path() / OnDemandLibraryOf("zqcurl")).string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const CommandResult r = Quelmar(plugins, {"info", c.input});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }

    // Without its mixing library the converter refuses a down-mix (and mixes no
    // other way), and still converts everything else.
    test::TempFolder converting;
    CopyShippedPlugins(converting, {"zqsndfile", "zqsoxr"});
    fs::remove(converting.Path() / OnDemandLibraryOf("zqsoxr"));
    const std::string stereo = MakeWav(2), out = (work_.Path() / "out.wav").string();
    const CommandResult mixed = Quelmar(converting, {"convert", "-q", "-f", "-c", "1", "-o", out, stereo});
    EXPECT_NE(mixed.status, 0);
    EXPECT_NE(mixed.err.find("no converter delivers"), std::string::npos) << mixed.err;
    const CommandResult resampled = Quelmar(converting, {"convert", "-q", "-f", "-r", "11025", "-o", out, stereo});
    EXPECT_EQ(resampled.status, 0) << resampled.err;

    // Without the tag library a file's tags are not read, which the conversion
    // says, and its audio converts all the same.
    fs::remove(converting.Path() / ("libquelmar-tags" + test::ModuleSuffix()));
    const CommandResult untagged = Quelmar(converting, {"convert", "-f", "-o", out, MakeTaggedFlac()});
    EXPECT_EQ(untagged.status, 0) << untagged.err;
    EXPECT_NE(untagged.err.find("the file's tags cannot be read: the tag library cannot be loaded: "),
              std::string::npos)
        << untagged.err;
}

}  // namespace
}  // namespace quelmar::e2e
