// The command-line host on the jobs of converting a music collection: encoder
// settings, rates as people write them, folders converted with their tree, and
// pipes; with the shipped plug-ins in a temporary plug-in folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
}  // namespace quelmar::e2e
