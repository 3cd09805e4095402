// The command-line host on the kinds of files a real music library holds that
// once went wrong: short inputs, multichannel down-mixes, joined and truncated
// streams. Fixtures are made by sox in a temporary folder; where the two
// decoders differ, each case runs with either decoder first.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "e2e/E2eSupport.h"

namespace quelmar::e2e {
namespace {

const char* const kDecoders[] = {"libsndfile", "ffmpeg"};

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override { CopyShippedPlugins(plugins_, {"zqsndfile", "zqsoxr", "zqcurl", "zqffmpeg"}); }

    CommandResult Quelmar(std::vector<std::string> args) {
        args.insert(args.begin(), {QUELMAR_E2E_CLI, "--plugins", plugins_.String()});
        return e2e::Run(args);
    }
    void TryFirst(const char* decoder) { ASSERT_EQ(Quelmar({"order", "set", decoder}).status, 0) << decoder; }

    std::string In(const std::string& name) const { return (work_.Path() / name).string(); }

    // sox -n with the format options on both sides (so that lengths in samples
    // count at the file's rate), writing `name`, then the effects.
    std::string Make(const std::string& name, const std::vector<std::string>& format,
                     const std::vector<std::string>& effects) {
        std::vector<std::string> args = format;
        args.push_back("-n");
        args.insert(args.end(), format.begin(), format.end());
        args.push_back(In(name));
        args.insert(args.end(), effects.begin(), effects.end());
        EXPECT_TRUE(Sox(args)) << name;
        return In(name);
    }

    // Sample frames of a file as sox counts them; -1 when sox cannot read it.
    static long Frames(const std::string& path) {
        const CommandResult r = e2e::Run({"soxi", "-s", path});
        return r.status == 0 && !r.out.empty() ? std::stol(r.out) : -1;
    }

    // The RMS level of one channel (1-based) as sox measures it.
    static double Level(const std::string& path, int channel) {
        const CommandResult r = e2e::Run({"sox", path, "-n", "remix", std::to_string(channel), "stat"});
        const size_t at = r.err.find("RMS     amplitude:");
        return at == std::string::npos ? -1 : std::stod(r.err.substr(at + 18));
    }

    test::PrivateSettings settings_;
    test::TempFolder plugins_;
    test::TempFolder work_;
};

TEST_F(MediaTest, ShortInputsComeOutAtTheirLength) {
    struct Case {
        long frames;
        int from, to;
        const char* container;
    };
    // Shorter than the resampler's delay, or resampled to a very low rate.
    const Case cases[] = {{1, 48000, 44100, "wav"},   {10, 48000, 44100, "wav"}, {400, 48000, 44100, "wav"},
                          {96000, 48000, 500, "wav"}, {100, 48000, 44100, "flac"}, {30, 22050, 48000, "aiff"}};
    for (const char* decoder : kDecoders) {
        TryFirst(decoder);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << decoder << ": " << c.frames << " frames " << c.from << " -> " << c.to
                                            << " Hz " << c.container);
            const std::string input = Make("short.wav", {"-r", std::to_string(c.from), "-b", "16", "-c", "2"},
                                           {"synth", std::to_string(c.frames) + "s", "sine", "300", "gain", "-6"});
            const std::string output = In(std::string("short-out.") + c.container);
            const CommandResult r =
                Quelmar({"convert", "-q", "-f", "-r", std::to_string(c.to), "-o", output, input});
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(Frames(input), c.frames);
            EXPECT_NEAR(double(Frames(output)), std::round(c.frames * double(c.to) / c.from), 1.0);
        }
    }
}

TEST_F(MediaTest, DownmixFollowsChannelPositions) {
    // One 440 Hz sine on one channel of 5.1 at a time (FL FR FC LFE BL BR).
    const double fl = 1 / (1 + 2 * std::sqrt(0.5)), folded = std::sqrt(0.5) * fl;
    struct Case {
        int channel;
        double left, right;  // gains into stereo
    };
    const Case cases[] = {{1, fl, 0}, {2, 0, fl}, {3, folded, folded}, {4, 0, 0}, {5, folded, 0}, {6, 0, folded}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel);
        std::vector<std::string> effects = {"synth", "0.5"};
        for (int i = 1; i <= 6; ++i) effects.insert(effects.end(), {"sine", i == c.channel ? "440" : "0"});
        const std::string input = Make("surround.wav", {"-r", "48000", "-b", "24", "-c", "6"}, effects);
        const double level = Level(input, c.channel);
        const std::string output = In("stereo.wav");
        const CommandResult r = Quelmar({"convert", "-q", "-f", "-c", "2", "-o", output, input});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NEAR(Level(output, 1), c.left * level, 0.002);
        EXPECT_NEAR(Level(output, 2), c.right * level, 0.002);
    }
}

}  // namespace
}  // namespace quelmar::e2e
