// SPDX-License-Identifier: MIT
// The command-line host on the jobs of converting a music collection: encoder
// settings, rates as people write them, folders converted with their tree, and
// pipes; with the shipped plug-ins in a temporary plug-in folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "e2e/E2eSupport.h"

namespace quelmar::e2e {
namespace {

namespace fs = std::filesystem;

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override { CopyShippedPlugins(plugins_, {"zqsndfile", "zqsoxr", "zqcurl", "zqffmpeg"}); }

    CommandResult Quelmar(std::vector<std::string> args, const std::string& input = std::string()) {
        args.insert(args.begin(), {QUELMAR_E2E_CLI, "--plugins", plugins_.String()});
        return e2e::Run(args, {}, input);
    }

    // `seconds` of noise (which no encoder squeezes below its bit rate) made by
    // sox at `path` below work_.
    std::string Make(const std::string& path, double seconds = 2, int rate = 44100, int channels = 2) {
        const fs::path full = work_.Path() / path;
        fs::create_directories(full.parent_path());
        EXPECT_TRUE(Sox({"-n", "-r", std::to_string(rate), "-b", "16", "-c", std::to_string(channels),
                         full.string(), "synth", std::to_string(seconds), "whitenoise", "gain", "-6"}))
            << path;
        return full.string();
    }
    std::string At(const std::string& path) const { return (work_.Path() / path).string(); }
    static uintmax_t Size(const std::string& path) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(path, ec);
        return ec ? 0 : size;
    }

    test::PrivateSettings settings_;
    test::TempFolder plugins_;
    test::TempFolder work_;
};

// The bit rate of a lossy output, from its size over its two seconds.
TEST_F(LibraryTest, BitRatesAndQualitiesReachTheEncoder) {
    const std::string input = Make("noise.wav");
    const struct {
        std::vector<std::string> options;
        const char* output;
        double lowKbps, highKbps;  // what its size over two seconds must come to
    } cases[] = {
        {{"-B", "320"}, "cbr320.mp3", 310, 340},
        {{"--bitrate", "128"}, "cbr128.mp3", 124, 134},
        {{"-B", "96"}, "target96.opus", 80, 112},
        {{"-B", "256"}, "target256.opus", 220, 280},
        {{}, "default.opus", 110, 145},  // 128 kb/s for stereo
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> args = {"convert", "-o", At(c.output)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(input);
        const CommandResult r = Quelmar(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const double kbps = Size(At(c.output)) * 8.0 / 2 / 1000;
        EXPECT_GE(kbps, c.lowKbps);
        EXPECT_LE(kbps, c.highKbps);
    }
    // Scales that only order the sizes.
    const struct {
        const char* container;
        const char* option;
        const char *small, *large;
    } ordered[] = {{"mp3", "-Q", "9", "0"}, {"ogg", "-Q", "1", "9"}, {"ogg", "-B", "96", "400"}, {"flac", "--compression", "8", "0"}};
    for (const auto& o : ordered) {
        SCOPED_TRACE(std::string(o.container) + " " + o.option);
        const std::string small = At(std::string("small.") + o.container);
        const std::string large = At(std::string("large.") + o.container);
        ASSERT_EQ(Quelmar({"convert", o.option, o.small, "-o", small, input}).status, 0);
        ASSERT_EQ(Quelmar({"convert", o.option, o.large, "-o", large, input}).status, 0);
        EXPECT_LT(Size(small), Size(large));
        fs::remove(small);
        fs::remove(large);
    }
}

// A setting that the encoder does not take stops the command before any input
// is converted.
TEST_F(LibraryTest, SettingsAnEncoderDoesNotTakeAreUsageErrors) {
    const std::string first = Make("a.wav", 0.2), second = Make("b.wav", 0.2);
    const fs::path out = work_.Path() / "out";
    fs::create_directory(out);
    const struct {
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {{"-t", "wav", "-B", "128"}, "--bitrate: the wav encoder (libsndfile encoder) takes no bit rate"},
        {{"-t", "flac", "--compression", "12"}, "--compression 12: flac takes 0 .. 8"},
        {{"-t", "mp3", "-B", "500"}, "--bitrate 500: mp3 takes 32 .. 320"},
        {{"-t", "mp3", "--compression", "3"}, "takes no compression level"},
        {{"-t", "opus", "-Q", "5"}, "takes no quality setting"},
        {{"-t", "ogg", "-Q", "11"}, "--quality 11: ogg takes 0 .. 10"},
        {{"-t", "mp3", "-B", "128", "-Q", "2"}, "--bitrate excludes --quality"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"convert", "-d", out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {first, second});
        const CommandResult r = Quelmar(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(ListFolder(out.string()).empty());
    }
}

TEST_F(LibraryTest, RatesAreTakenAsPeopleWriteThem) {
    const std::string input = Make("in.wav", 0.2, 96000);
    const struct {
        const char* rate;
        const char* hertz;  // null: refused
    } cases[] = {{"44.1k", "44100"}, {"48k", "48000"}, {"22.05K", "22050"}, {"96000", "96000"},
                 {"8k", "8000"},     {"44.1", nullptr},  {"1.0001k", nullptr}, {"k", nullptr},
                 {"4x", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string output = At(std::string("rate-") + c.rate + ".wav");
        const CommandResult r = Quelmar({"convert", "-r", c.rate, "-o", output, input});
        if (!c.hertz) {
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find("--rate"), std::string::npos) << r.err;
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        const CommandResult info = Quelmar({"info", output});
        EXPECT_NE(info.out.find(std::string(c.hertz) + " Hz"), std::string::npos) << info.out;
    }
}

// The files below `folder`, relative to it, in name order.
std::vector<std::string> Tree(const fs::path& folder) {
    std::vector<std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(LibraryTest, FoldersAreConvertedWithTheirTree) {
    Make("music/A/B/x.flac", 0.2);
    Make("music/C/y.wav", 0.2);
    Make("music/top.flac", 0.2);
    Make("music/.hidden/h.flac", 0.2);  // hidden entries stay out
    std::ofstream(At("music/A/cover.jpg")) << "not audio";
    std::ofstream(At("music/notes.txt")) << "not audio";
    const std::string out = At("out/mp3");  // made as needed
    const std::vector<std::string> expected = {"A/B/x.mp3", "C/y.mp3", "top.mp3"};

    // A dry run says what it would write and writes nothing.
    CommandResult r = Quelmar({"convert", "--dry-run", "-R", "-d", out, "-t", "mp3", At("music")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("would write " + At("music") + "/A/B/x.flac -> " + out + "/A/B/x.mp3"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("3 to convert, 0 skipped, 0 failed, 2 left out"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(out));

    r = Quelmar({"convert", "-R", "-d", out, "-t", "mp3", "-j", "2", At("music")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Tree(out), expected);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("3 converted, 0 skipped, 0 failed, 2 left out .* in [0-9.]+ s")))
        << r.out;

    // A second run: without -n or -u every existing output fails; -n skips
    // them all; -u converts only the input made newer.
    r = Quelmar({"convert", "-R", "-d", out, "-t", "mp3", At("music")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("0 converted, 0 skipped, 3 failed"), std::string::npos) << r.out;
    r = Quelmar({"convert", "-R", "-n", "-d", out, "-t", "mp3", At("music")});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(": skipped, " + out + "/top.mp3 exists"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0 converted, 3 skipped"), std::string::npos) << r.out;
    const auto before = fs::last_write_time(out + "/C/y.mp3");
    fs::last_write_time(At("music/C/y.wav"), before + std::chrono::seconds(10));
    r = Quelmar({"convert", "-R", "-u", "-d", out, "-t", "mp3", At("music")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 converted, 2 skipped"), std::string::npos) << r.out;
    EXPECT_NE(fs::last_write_time(out + "/C/y.mp3"), before);
    EXPECT_EQ(Tree(out), expected);  // no temporary file left behind

    // An output folder inside the tree is not walked in a later run.
    const std::string inside = At("music/converted");
    ASSERT_EQ(Quelmar({"convert", "-qR", "-d", inside, "-t", "flac", At("music")}).status, 0);
    r = Quelmar({"convert", "-R", "-n", "-d", inside, "-t", "flac", At("music")});
    EXPECT_NE(r.out.find("0 converted, 3 skipped"), std::string::npos) << r.out;

    // A folder with nothing to convert still says so.
    fs::create_directories(At("empty/sub"));
    r = Quelmar({"convert", "-R", "-d", out, At("empty")});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("0 converted, 0 skipped, 0 failed"), std::string::npos) << r.out;

    // Without -R a folder is an input that fails; -q prints no summary.
    r = Quelmar({"convert", "-q", "-d", out, At("music"), At("music/top.flac")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("it is a folder"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(LibraryTest, StandardInputIsReadThroughAPrivateCopy) {
    const std::string flac = At("in.flac");
    ASSERT_EQ(Quelmar({"convert", "-q", "-o", flac, Make("in.wav", 0.5)}).status, 0);
    const std::string bytes = ReadFile(flac);
    const fs::path spool = work_.Path() / "tmp";
    fs::create_directory(spool);
    const std::string tmp = "TMPDIR=" + spool.string();

    CommandResult r = e2e::Run({QUELMAR_E2E_CLI, "--plugins", plugins_.String(), "info", "-"}, {tmp}, bytes);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Input:     stdin"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("22050 frames"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(spool.string()), std::string::npos) << r.out;  // the copy is not shown

    const std::string wav = At("from-stdin.wav");
    r = e2e::Run({QUELMAR_E2E_CLI, "--plugins", plugins_.String(), "convert", "-o", wav, "-"}, {tmp}, bytes);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("stdin -> " + wav), std::string::npos) << r.out;

    // Not audio: the message and the explanation name stdin, not the copy.
    r = e2e::Run({QUELMAR_E2E_CLI, "--plugins", plugins_.String(), "info", "--explain", "-"}, {tmp},
                 "not audio at all");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open stdin"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(spool.string()), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Path:        stdin"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(spool.string()), std::string::npos) << r.out;
    // Twice is a usage error.
    EXPECT_EQ(Quelmar({"info", "-", "-"}, bytes).status, 2);
    EXPECT_TRUE(ListFolder(spool.string()).empty());  // every copy went
}

// "-o -" streams where the encoder can, in the forms a stream has: a WAV whose
// sizes say "unknown", which decoders read to its end; every container comes
// out whole.
TEST_F(LibraryTest, StandardOutputIsStreamed) {
    const std::string input = Make("in.wav", 1, 48000);
    for (const char* type : {"wav", "flac", "ogg", "opus", "mp3", "aiff"}) {
        SCOPED_TRACE(type);
        const CommandResult r = Quelmar({"convert", "-q", "-t", type, "-o", "-", input});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string output = At(std::string("streamed.") + type);
        std::ofstream(output, std::ios::binary) << r.out;
        if (std::string(type) == "wav") EXPECT_EQ(r.out.substr(4, 4), std::string(4, '\xff'));
        const CommandResult info = Quelmar({"info", output});
        ASSERT_EQ(info.status, 0) << info.err;
        // All of the second comes back (MP3 pads the start and the end).
        std::smatch m;
        ASSERT_TRUE(std::regex_search(info.out, m, std::regex("(\\d+) frames"))) << info.out;
        const long frames = std::stol(m[1]);
        EXPECT_GE(frames, 48000);
        EXPECT_LE(frames, 48000 + 2 * 1152 + 576);
    }
    // More than two channels: WAVE_FORMAT_EXTENSIBLE with the channels' mask.
    const std::string six = Make("six.wav", 0.2, 48000, 6);
    const CommandResult surround = Quelmar({"convert", "-q", "-t", "wav", "-o", "-", six});
    ASSERT_EQ(surround.status, 0) << surround.err;
    ASSERT_GT(surround.out.size(), 68u);
    auto u16 = [&surround](size_t at) { return uint8_t(surround.out[at]) | uint8_t(surround.out[at + 1]) << 8; };
    EXPECT_EQ(surround.out.substr(12, 4), "fmt ");
    EXPECT_EQ(u16(20), 0xFFFE);           // WAVE_FORMAT_EXTENSIBLE
    EXPECT_EQ(u16(22), 6);                // channels
    EXPECT_EQ(u16(40), 0x3F);             // 5.1's mask (low half)
    EXPECT_EQ(surround.out.substr(60, 4), "data");
    EXPECT_EQ(surround.out.size() - 68, size_t(48000 / 5) * 6 * 2);
    std::ofstream(At("six-streamed.wav"), std::ios::binary) << surround.out;
    EXPECT_NE(Quelmar({"info", At("six-streamed.wav")}).out.find("9600 frames"), std::string::npos);

    // An MP3 stream begins with the whole ID3v2 tag, custom fields included.
    const std::string tagged = At("tagged.flac");
    ASSERT_TRUE(Sox({"-n", "--comment", "ARTIST=Stream Band", "--comment", "MOOD=calm", "-r", "44100", "-c", "2",
                     "-b", "16", tagged, "synth", "0.5", "sine", "440"}));
    const CommandResult mp3 = Quelmar({"convert", "-q", "-t", "mp3", "-o", "-", tagged});
    ASSERT_EQ(mp3.status, 0) << mp3.err;
    EXPECT_EQ(mp3.out.substr(0, 3), "ID3");
    std::ofstream(At("tagged.mp3"), std::ios::binary) << mp3.out;
    const auto tags = nlohmann::json::parse(Quelmar({"info", "--json", At("tagged.mp3")}).out)["inputs"][0]["tags"];
    EXPECT_EQ(tags["ARTIST"], nlohmann::json::array({"Stream Band"}));
    EXPECT_EQ(tags["MOOD"], nlohmann::json::array({"calm"}));
}

// What formats shows comes from the components: the extensions they list, what
// their sinks accept and the settings their sinks describe.
TEST_F(LibraryTest, FormatsShowWhatTheComponentsReport) {
    const CommandResult r = Quelmar({"formats", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto document = nlohmann::json::parse(r.out);
    EXPECT_EQ(document["format"], "quelmar/1");
    std::map<std::string, nlohmann::json> byExtension;
    for (const auto& c : document["containers"]) byExtension[c["extension"].get<std::string>()] = c;

    ASSERT_TRUE(byExtension.count("flac"));
    const auto& flac = byExtension["flac"];
    EXPECT_EQ(flac["write"][0]["name"], "libsndfile encoder");
    EXPECT_GE(flac["read"].size(), 2u);
    EXPECT_EQ(flac["write_formats"]["bits_per_sample"], nlohmann::json::array({8, 16, 24}));  // no 32-bit FLAC
    EXPECT_EQ(flac["write_formats"]["max_channels"], 8);
    ASSERT_EQ(flac["settings"].size(), 1u);
    EXPECT_EQ(flac["settings"][0]["option"], "--compression");
    EXPECT_EQ(flac["settings"][0]["default"], 5);
    EXPECT_EQ(flac["settings"][0]["in_force"], true);

    const auto& opus = byExtension["opus"];
    EXPECT_EQ(opus["write_formats"]["sample_rates"], nlohmann::json::array({8000, 12000, 16000, 24000, 48000}));
    EXPECT_EQ(opus["settings"][0]["name"], "bitrate");
    EXPECT_EQ(opus["settings"][0]["default"], 128);  // for stereo

    const auto& mp3 = byExtension["mp3"];
    ASSERT_EQ(mp3["settings"].size(), 2u);
    EXPECT_EQ(mp3["settings"][1]["name"], "quality");
    EXPECT_EQ(mp3["settings"][1]["in_force"], true);  // V2 without a setting
    EXPECT_EQ(mp3["settings"][0]["in_force"], false);

    EXPECT_EQ(byExtension["wav"]["settings"], nlohmann::json::array());
    // Read only: what FFmpeg lists and no encoder writes.
    ASSERT_TRUE(byExtension.count("wv"));
    EXPECT_TRUE(byExtension["wv"]["write"].empty());
    EXPECT_TRUE(byExtension["wv"]["write_formats"].is_null());

    const CommandResult text = Quelmar({"formats"});
    EXPECT_NE(text.out.find("--compression 0 .. 8, default 5"), std::string::npos) << text.out;
}

TEST_F(LibraryTest, InfoShowsCodecContainerAndBitRate) {
    const std::string wav = Make("in.wav", 2);
    ASSERT_EQ(Quelmar({"convert", "-q", "-B", "192", "-o", At("in.mp3"), wav}).status, 0);
    ASSERT_EQ(Quelmar({"convert", "-q", "-o", At("in.flac"), wav}).status, 0);
    const CommandResult r = Quelmar({"info", "--json", wav, At("in.mp3"), At("in.flac")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto inputs = nlohmann::json::parse(r.out)["inputs"];
    EXPECT_EQ(inputs[0]["codec"], "pcm_s16le");
    EXPECT_EQ(inputs[0]["container"], "wav");
    EXPECT_EQ(inputs[0]["bitrate"], 1411200);
    EXPECT_EQ(inputs[1]["codec"], "mp3");
    EXPECT_EQ(inputs[1]["container"], "mp3");
    EXPECT_NEAR(inputs[1]["bitrate"].get<double>(), 192000, 8000);
    EXPECT_EQ(inputs[2]["codec"], "flac");
    EXPECT_EQ(inputs[2]["container"], "flac");
    EXPECT_GT(inputs[2]["bitrate"].get<double>(), 0);
    const CommandResult text = Quelmar({"info", At("in.mp3")});
    EXPECT_TRUE(std::regex_search(text.out, std::regex("Codec: +mp3 in mp3, 19[0-9] kb/s"))) << text.out;
}

}  // namespace
}  // namespace quelmar::e2e
