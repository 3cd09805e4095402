// SPDX-License-Identifier: MIT
// The command-line host on the kinds of files a real music library holds that
// once went wrong: short inputs, multichannel down-mixes, joined and truncated
// streams. Fixtures are made by sox in a temporary folder; where the two
// decoders differ, each case runs with either decoder first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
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

// Joined files whose second part has other channels or another rate: the whole
// stream comes out in the format the first part opened with, or, from a decoder
// that stops after the first part, that part with a warning.
TEST_F(MediaTest, StreamsThatChangeFormatMidwayComeOutWhole) {
    struct Part {
        int rate, channels;
    };
    struct Case {
        const char* container;
        Part first, second;
        bool libsndfileReadsIt;  // false: only FFmpeg opens it
    };
    const Case cases[] = {
        {"ogg", {44100, 2}, {44100, 1}, true},  {"ogg", {44100, 2}, {48000, 2}, true},
        // libsndfile leaves joined MP3 files to the next decoder.
        {"mp3", {44100, 2}, {22050, 1}, false}, {"mp3", {44100, 2}, {48000, 2}, false},
        {"aac", {48000, 2}, {44100, 1}, false},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const Part& p : {c.first, c.second}) {
            const std::string name = "part" + std::to_string(p.rate) + "-" + std::to_string(p.channels);
            const std::string part = In(name + "." + c.container);
            if (std::string(c.container) == "aac") {
                ASSERT_EQ(e2e::Run({QUELMAR_E2E_MAKE_COMPRESSED, part, "2", "", "", std::to_string(p.rate),
                                    std::to_string(p.channels)})
                              .status,
                          0);
            } else {
                const std::string wav = Make(name + ".wav", {"-r", std::to_string(p.rate), "-c", std::to_string(p.channels)},
                                             {"synth", "2", "sine", "440", "gain", "-6"});
                if (std::string(c.container) == "ogg") {
                    ASSERT_TRUE(Sox({wav, part}));
                } else {
                    const CommandResult made = Quelmar({"convert", "-q", "-f", "-o", part, wav});
                    ASSERT_EQ(made.status, 0) << made.err;
                }
            }
            joined += ReadFile(part);
        }
        const std::string input = work_.WriteFile(std::string("joined.") + c.container, joined);
        for (const char* decoder : kDecoders) {
            SCOPED_TRACE(testing::Message() << decoder << " first: " << c.container << " " << c.first.rate << "/"
                                            << c.first.channels << " then " << c.second.rate << "/" << c.second.channels);
            TryFirst(decoder);
            const std::string output = In("joined.wav");
            const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, input});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(e2e::Run({"soxi", "-r", output}).out, std::to_string(c.first.rate) + "\n");
            EXPECT_EQ(e2e::Run({"soxi", "-c", output}).out, std::to_string(c.first.channels) + "\n");
            const double part = 2.0 * c.first.rate;
            if (std::string(decoder) == "libsndfile" && c.libsndfileReadsIt) {
                EXPECT_NEAR(Frames(output), part, 0.05 * part);
                EXPECT_NE(r.err.find("left out"), std::string::npos) << r.err;
            } else {
                // Codecs add their delay and padding to each part.
                EXPECT_NEAR(Frames(output), 2 * part, 0.05 * part);
                const CommandResult tail = e2e::Run({"sox", output, "-n", "trim", "3", "0.5", "stat"});
                EXPECT_NE(tail.err.find("RMS     amplitude:"), std::string::npos);
                EXPECT_GT(std::stod(tail.err.substr(tail.err.find("RMS     amplitude:") + 18)), 0.05) << tail.err;
            }
        }
    }
}

// An Ogg file that chains an Opus stream after a Vorbis one: the first stream
// comes out, and the user is told that the other codec's is left out, not that
// the file is damaged.
TEST_F(MediaTest, ChainedStreamOfAnotherCodecIsNotDamage) {
    const std::string vorbis = In("chain-vorbis.ogg");
    ASSERT_TRUE(Sox({"-n", "-r", "48000", "-c", "2", vorbis, "synth", "1", "sine", "440", "gain", "-10"}));
    const std::string opus = In("chain-opus.opus");
    const std::string wav = Make("chain.wav", {"-r", "48000", "-b", "16", "-c", "2"}, {"synth", "1", "sine", "440"});
    ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", opus, wav}).status, 0);
    const std::string input = work_.WriteFile("chained.ogg", ReadFile(vorbis) + ReadFile(opus));
    for (const char* decoder : kDecoders) {
        SCOPED_TRACE(testing::Message() << decoder << " first");
        TryFirst(decoder);
        const std::string output = In("chained-out.wav");
        const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, input});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NEAR(double(Frames(output)), 48000.0, 500.0);
        EXPECT_NE(r.err.find("left out"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("damage"), std::string::npos) << r.err;
    }
}

// A mono part in a stereo stream comes out at the level of a mono file made
// stereo: in full on both sides.
TEST_F(MediaTest, MonoPartsOfAWiderStreamKeepTheirLevel) {
    std::string joined;
    for (const char* channels : {"2", "1"}) {
        const std::string part = In(std::string("level-") + channels + ".ogg");
        ASSERT_TRUE(Sox({"-n", "-r", "44100", "-c", channels, part, "synth", "1", "sine", "440", "gain", "-10"}));
        joined += ReadFile(part);
    }
    const std::string input = work_.WriteFile("level.ogg", joined);
    TryFirst("ffmpeg");
    const std::string output = In("level-out.wav");
    ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", output, input}).status, 0);
    auto level = [&output](const char* from, int channel) {
        const CommandResult r =
            e2e::Run({"sox", output, "-n", "trim", from, "0.3", "remix", std::to_string(channel), "stat"});
        const size_t at = r.err.find("RMS     amplitude:");
        return at == std::string::npos ? -1.0 : std::stod(r.err.substr(at + 18));
    };
    for (int channel : {1, 2}) EXPECT_NEAR(level("1.4", channel), level("0.2", channel), 0.01) << channel;
}

// Files cut off in the middle of a frame, as an interrupted copy leaves them: the
// audio before the cut comes out, and the user is told.
TEST_F(MediaTest, TruncatedFilesDeliverWhatPrecedesTheCut) {
    struct Case {
        const char* container;
        bool viaQuelmar;  // sox cannot write it; the libsndfile encoder does
    };
    const Case cases[] = {{"wav", false}, {"aiff", false}, {"caf", false}, {"w64", false},
                          {"flac", false}, {"ogg", false},  {"mp3", true}};
    for (const Case& c : cases) {
        // Noise, so that compressed files are long enough to cut inside the audio.
        const std::string whole = In(std::string("whole.") + c.container);
        const std::string wav =
            Make("whole-source.wav", {"-r", "44100", "-b", "16", "-c", "2"}, {"synth", "4", "pinknoise", "gain", "-6"});
        if (c.viaQuelmar) {
            ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", whole, wav}).status, 0);
        } else {
            ASSERT_TRUE(Sox({wav, whole}));
        }
        const std::string bytes = ReadFile(whole);
        // Half the file and one byte: inside a sample frame of PCM.
        const std::string cut = work_.WriteFile(std::string("cut.") + c.container, bytes.substr(0, bytes.size() / 2 + 1));
        for (const char* decoder : kDecoders) {
            SCOPED_TRACE(testing::Message() << decoder << " first: " << c.container);
            TryFirst(decoder);
            const std::string output = In("cut-out.wav");
            const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, cut});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NEAR(Frames(output), 2 * 44100, 0.3 * 2 * 44100);
            EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
        }
    }
}

// A variable bit rate MP3 whose Xing header is gone (the first frame dropped):
// all of its audio comes out with either decoder first, and `info` shows that
// length. MPEG-1 and MPEG-2.5 (8 kHz).
TEST_F(MediaTest, VariableRateMp3WithoutHeaderComesOutWhole) {
    for (const char* rate : {"44100", "8000"}) {
        // Quiet, then loud: the encoder's bit rate climbs after the start.
        const std::string wav = Make("vbr.wav", {"-r", rate, "-b", "16", "-c", "2"},
                                     {"synth", "3", "sine", "440", "gain", "-30", ":", "synth", "6", "pinknoise",
                                      "gain", "-3"});
        const std::string encoded = In("vbr-source.mp3");
        ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", encoded, wav}).status, 0);
        const std::string bytes = ReadFile(encoded);
        ASSERT_LT(bytes.find("Xing"), 64u) << "a header in the first frame";
        // The next frame begins with the same two bytes as the first.
        const size_t second = bytes.find(bytes.substr(0, 2), 4);
        ASSERT_NE(second, std::string::npos);
        const std::string input = work_.WriteFile("vbr.mp3", bytes.substr(second));
        for (const char* decoder : kDecoders) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << decoder << " first");
            TryFirst(decoder);
            const std::string output = In("vbr-out.wav");
            const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, input});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NEAR(double(Frames(output)), double(Frames(wav)), 0.02 * Frames(wav));
            const CommandResult info = Quelmar({"info", input});
            EXPECT_NE(info.out.find(" bytes, " + std::to_string(Frames(output)) + " frames"), std::string::npos)
                << info.out;
        }
    }
}

// Encoders mark the header frame stereo in front of joint-stereo audio (and
// other tools the other way round): two channels all along, which libsndfile
// reads whole, so it is not a change of format that sends the file elsewhere.
TEST_F(MediaTest, StereoModesOfOneStreamAreOneFormat) {
    const std::string wav = Make("modes.wav", {"-r", "44100", "-b", "16", "-c", "2"},
                                 {"synth", "2", "pinknoise", "gain", "-6"});
    const std::string encoded = In("modes-source.mp3");
    ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", encoded, wav}).status, 0);
    std::string bytes = ReadFile(encoded);
    ASSERT_LT(bytes.find("Xing"), 64u) << "a header frame first";
    const size_t second = bytes.find(bytes.substr(0, 2), 4);
    ASSERT_NE(second, std::string::npos);
    // The header frame in another two-channel mode than the audio's frames.
    const int audioMode = static_cast<uint8_t>(bytes[second + 3]) >> 6;
    ASSERT_NE(audioMode, 3) << "stereo audio";
    const int headerMode = audioMode == 0 ? 1 : 0;
    bytes[3] = static_cast<char>((static_cast<uint8_t>(bytes[3]) & 0x3F) | headerMode << 6);
    const std::string input = work_.WriteFile("modes.mp3", bytes);
    TryFirst("libsndfile");
    const CommandResult info = Quelmar({"info", "--json", input});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("libsndfile"), std::string::npos) << info.out;
    const std::string output = In("modes-out.wav");
    const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, input});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(double(Frames(output)), double(Frames(wav)), 0.02 * Frames(wav));
}

// A few thousand bad bytes in the middle of an ALAC or AC-3 file: the rest of
// the audio comes out, with one warning in plain words.
TEST_F(MediaTest, DamageInTheMiddleIsSkipped) {
    for (const char* name : {"damaged.caf", "damaged.ac3", "damaged.mka"}) {
        const std::string whole = In(std::string("whole-") + name);
        ASSERT_EQ(e2e::Run({QUELMAR_E2E_MAKE_COMPRESSED, whole, "10"}).status, 0) << name;
        std::string bytes = ReadFile(whole);
        uint32_t noise = 12345;
        for (size_t i = bytes.size() * 4 / 10, end = i + 3000; i < end; ++i) {
            noise = noise * 1103515245u + 12345u;
            bytes[i] = static_cast<char>(noise >> 24);
        }
        const std::string input = work_.WriteFile(name, bytes);
        for (const char* decoder : kDecoders) {
            SCOPED_TRACE(testing::Message() << name << ", " << decoder << " first");
            TryFirst(decoder);
            const std::string output = In("damaged-out.wav");
            const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, input});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_GT(Frames(output), 0.85 * 480000);
            EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
            for (const char* raw : {"Error number", "patches welcome", "FFmpeg"})
                EXPECT_EQ(r.err.find(raw), std::string::npos) << r.err;
        }
    }
}

// MPEG audio without a Xing, Info or VBRI header: libsndfile estimated its
// length from the bit rate (103,917 frames shown, 103,680 delivered). `info`
// shows what is delivered, with either decoder first.
TEST_F(MediaTest, MpegAudioWithoutALengthHeaderShowsWhatIsDelivered) {
    const std::string layer2 = In("plain.mp2.mp2");
    ASSERT_EQ(e2e::Run({QUELMAR_E2E_MAKE_COMPRESSED, layer2, "2.3", "", "", "32000", "2"}).status, 0);
    const std::string inputs[] = {
        Make("plain44.mp3", {"-r", "44100", "-c", "2"}, {"synth", "2.3", "sine", "440"}),
        Make("plain8.mp3", {"-r", "8000", "-c", "1"}, {"synth", "1.7", "sine", "440"}),  // MPEG-2.5
        layer2};
    for (const std::string& input : inputs) {
        for (const char* decoder : kDecoders) {
            SCOPED_TRACE(testing::Message() << input << ", " << decoder << " first");
            TryFirst(decoder);
            const CommandResult info = Quelmar({"info", input});
            ASSERT_EQ(info.status, 0) << info.err;
            const size_t at = info.out.find(" bytes, ");
            ASSERT_NE(at, std::string::npos) << info.out;
            const std::string output = In("plain-out.wav");
            const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, input});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(std::stol(info.out.substr(at + 8)), Frames(output)) << info.out;
        }
    }
}

// FLAC of 32-bit samples (libFLAC 1.4 writes it; this libsndfile and FFmpeg 5.1
// do not read it): it comes out whole, sample for sample as libFLAC decodes it
// for sox, with either decoder first, in FLAC's own container or in Ogg; a cut
// or damaged one as other FLAC does.
// The FFmpeg decoder alone refuses it in plain words instead of announcing a
// length and delivering nothing.
TEST_F(MediaTest, ThirtyTwoBitFlacComesOutWhole) {
    const std::string whole = In("wide.flac");
    ASSERT_EQ(e2e::Run({QUELMAR_E2E_MAKE_WIDE_FLAC, whole, "1", "44100", "3"}).status, 0);
    const std::string expected = In("wide-sox.raw");
    ASSERT_TRUE(Sox({whole, "-t", "s32", expected}));
    const std::string bytes = ReadFile(whole);
    std::string damaged = bytes;
    for (size_t i = bytes.size() / 2, end = i + 2000; i < end; ++i) damaged[i] = static_cast<char>(i * 7);
    struct Case {
        const char* name;
        std::string bytes;
        long frames;       // delivered; -1: fewer than the whole
        const char* said;  // on standard error; empty: nothing
    };
    const std::string ogg = In("wide.oga");
    ASSERT_EQ(e2e::Run({QUELMAR_E2E_MAKE_WIDE_FLAC, ogg, "1", "44100", "3"}).status, 0);
    const Case cases[] = {
        {"whole.flac", bytes, 44100, ""},
        {"whole.oga", ReadFile(ogg), 44100, ""},  // the same samples, in Ogg
        {"cut.flac", bytes.substr(0, bytes.size() * 6 / 10), -1, "it was probably cut short"},
        {"damaged.flac", damaged, 44100, "the file is damaged at 0:00."},
    };
    for (const Case& c : cases) {
        const std::string input = work_.WriteFile(c.name, c.bytes);
        for (const char* decoder : kDecoders) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << decoder << " first");
            TryFirst(decoder);
            const CommandResult info = Quelmar({"info", input});
            ASSERT_EQ(info.status, 0) << info.err;
            EXPECT_NE(info.out.find("Format:    44100 Hz, 32 bits, 3 channels\n"), std::string::npos) << info.out;
            EXPECT_NE(info.out.find(" bytes, 44100 frames\n"), std::string::npos) << info.out;
            const std::string output = In("wide-out.wav");
            const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, input});
            ASSERT_EQ(r.status, 0) << r.err;
            if (*c.said)
                EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            else
                EXPECT_EQ(r.err, "");
            if (c.frames < 0) {
                EXPECT_GT(Frames(output), 0.5 * 44100);
                EXPECT_LT(Frames(output), 44100);
            } else {
                EXPECT_EQ(Frames(output), c.frames);
            }
            if (c.frames == 44100 && !*c.said) {
                ASSERT_TRUE(Sox({output, "-t", "s32", In("wide-out.raw")}));
                EXPECT_TRUE(ReadFile(In("wide-out.raw")) == ReadFile(expected)) << "other samples than libFLAC's";
            }
        }
    }
    test::TempFolder ffmpegOnly;
    CopyShippedPlugins(ffmpegOnly, {"zqffmpeg"});
    const CommandResult alone = e2e::Run({QUELMAR_E2E_CLI, "--plugins", ffmpegOnly.String(), "info", whole});
    EXPECT_NE(alone.status, 0);
    EXPECT_NE(alone.err.find("FLAC of 32-bit samples, which this FFmpeg does not read"), std::string::npos)
        << alone.err;
}

// A short Ogg Vorbis stream whose audio is all in one page: FFmpeg's demuxer
// marks the wrong number of samples to drop at its end (the last 128 frames of
// a 1 s file went missing, or up to a block of padding stayed). Either decoder
// first, it comes out at the length that sox reads, and both decoders deliver
// the same samples.
TEST_F(MediaTest, ShortOggVorbisComesOutAtItsLength) {
    struct Case {
        const char* rate;
        const char* seconds;
        const char* channels;
    };
    const Case cases[] = {{"44100", "1", "2"}, {"44100", "1.5", "2"}, {"22050", "0.2", "1"},
                          {"8000", "1", "1"},  {"44100", "0.01", "1"}, {"44100", "3", "2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s at " << c.rate << " Hz, " << c.channels << " channels");
        const std::string input =
            Make("short.ogg", {"-r", c.rate, "-c", c.channels}, {"synth", c.seconds, "sine", "440", "vol", "0.5"});
        const long frames = Frames(input);
        ASSERT_GT(frames, 0);
        for (const char* decoder : kDecoders) {
            SCOPED_TRACE(testing::Message() << decoder << " first");
            TryFirst(decoder);
            const CommandResult info = Quelmar({"info", input});
            EXPECT_NE(info.out.find(" bytes, " + std::to_string(frames) + " frames\n"), std::string::npos) << info.out;
            const std::string output = In(std::string("short-") + decoder + ".wav");
            const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, input});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(Frames(output), frames);
        }
        // The decoders' rounding differs by a step at most: samples that are
        // shifted in time differ by far more.
        const CommandResult diff = e2e::Run({"sox", "-m", "-v", "1", In("short-libsndfile.wav"), "-v", "-1",
                                             In("short-ffmpeg.wav"), "-n", "stat"});
        const size_t at = diff.err.find("Maximum amplitude:");
        ASSERT_NE(at, std::string::npos) << diff.err;
        EXPECT_LT(std::stod(diff.err.substr(at + 18)), 0.001) << diff.err;
    }
}

// The last packet of an ALAC file in CAF holds fewer frames than the container
// counts: `info` shows what is delivered, exactly, and nothing is "cut short".
TEST_F(MediaTest, AlacLengthsAreExact) {
    for (const char* seconds : {"1", "3"}) {
        const std::string input = In(std::string("alac") + seconds + ".caf");
        ASSERT_EQ(e2e::Run({QUELMAR_E2E_MAKE_COMPRESSED, input, seconds}).status, 0);
        const long frames = 48000 * std::stol(seconds);
        for (const char* decoder : kDecoders) {
            SCOPED_TRACE(testing::Message() << seconds << " s, " << decoder << " first");
            TryFirst(decoder);
            const CommandResult info = Quelmar({"info", input});
            EXPECT_NE(info.out.find(" bytes, " + std::to_string(frames) + " frames\n"), std::string::npos) << info.out;
            const std::string output = In("alac-out.wav");
            const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, input});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(Frames(output), frames);
        }
    }
}

// `info` shows the length that a conversion then delivers, not the demuxer's
// estimate (which counts encoder delay and padding), and never a made-up one.
TEST_F(MediaTest, InfoShowsTheLengthThatIsDelivered) {
    const std::string wav = Make("length.wav", {"-r", "44100", "-b", "16", "-c", "2"}, {"synth", "2", "sine", "440"});
    struct Case {
        const char* name;
        long exact;  // the frames the file holds, or 0 when only a decoder can tell
    };
    const Case cases[] = {{"length.mp3", 88200}, {"length.opus", 96000}, {"length.ogg", 88200}, {"length.aac", 0}};
    for (const Case& c : cases) {
        const std::string file = In(c.name);
        if (std::string(c.name).find(".aac") != std::string::npos) {
            ASSERT_EQ(e2e::Run({QUELMAR_E2E_MAKE_COMPRESSED, file, "2", "", "", "44100", "2"}).status, 0);
        } else {
            ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", file, wav}).status, 0) << c.name;
        }
        for (const char* decoder : kDecoders) {
            SCOPED_TRACE(testing::Message() << decoder << " first: " << c.name);
            TryFirst(decoder);
            const CommandResult info = Quelmar({"info", file});
            ASSERT_EQ(info.status, 0) << info.err;
            const size_t at = info.out.find(" bytes, ");
            ASSERT_NE(at, std::string::npos) << info.out;
            const long shown = std::stol(info.out.substr(at + 8));
            EXPECT_EQ(info.out.find("estimated"), std::string::npos) << info.out;
            const std::string output = In("length-out.wav");
            ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", output, file}).status, 0);
            EXPECT_EQ(shown, Frames(output));
            if (c.exact) EXPECT_EQ(shown, c.exact);
        }
    }
    // An Ogg file cut short has no length to show until it is read.
    const std::string ogg = ReadFile(In("length.ogg"));
    const std::string cut = work_.WriteFile("cut.ogg", ogg.substr(0, ogg.size() * 3 / 4));
    for (const char* decoder : kDecoders) {
        SCOPED_TRACE(decoder);
        TryFirst(decoder);
        const CommandResult info = Quelmar({"info", cut});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.out.find("18446744073709551615"), std::string::npos) << info.out;
        EXPECT_EQ(info.out.find("4611686018427387903"), std::string::npos) << info.out;
    }
    // Durations from an hour on show the hours.
    const std::string hour = Make("hour.wav", {"-r", "1000", "-b", "8", "-c", "1"}, {"synth", "3725.5", "sine", "100"});
    const CommandResult info = Quelmar({"info", hour});
    EXPECT_NE(info.out.find("Duration:  1:02:05.500\n"), std::string::npos) << info.out;
}

// Containers whose clock counts milliseconds (Matroska, ASF), codecs that hold
// back frames (WMA) or pad the end (AAC in MP4, whose edit list says so): `info`
// shows exactly what a conversion delivers.
TEST_F(MediaTest, InfoLengthsMatchWhatIsDeliveredInOtherContainers) {
    struct Case {
        const char* name;
        long exact;  // the frames the file holds, or 0 when only a decoder can tell
    };
    const Case cases[] = {{"length.pcm_s16le.mka", 0}, {"length.flac.mka", 88200}, {"length.libvorbis.webm", 0},
                          {"length.wmav2.wma", 0},     {"length.mka", 0},           {"length.ac3", 0},
                          {"length.mp2", 0},           {"length.m4a", 88200}};
    for (const Case& c : cases) {
        const std::string file = In(c.name);
        ASSERT_EQ(e2e::Run({QUELMAR_E2E_MAKE_COMPRESSED, file, "2", "", "", "44100", "2"}).status, 0) << c.name;
        SCOPED_TRACE(c.name);
        const CommandResult info = Quelmar({"info", file});
        ASSERT_EQ(info.status, 0) << info.err;
        const size_t at = info.out.find(" bytes, ");
        ASSERT_NE(at, std::string::npos) << info.out;
        EXPECT_EQ(info.out.find("estimated"), std::string::npos) << info.out;
        const std::string output = In("length-out.wav");
        const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(std::stol(info.out.substr(at + 8)), Frames(output));
        if (c.exact) EXPECT_EQ(Frames(output), c.exact);
    }
}

// Intact files that once got a "cut short" warning or came out empty: very
// short lossy files, ADPCM and GSM codings, a WAV written as a stream (sizes of
// all ones) and one whose data size is 0 with the audio after it.
TEST_F(MediaTest, IntactFilesComeOutWholeWithoutWarnings) {
    struct Case {
        const char* name;
        std::vector<std::string> format;  // sox's options for the file (the .wav source of others)
        const char* seconds;
        const char* via;  // "": sox writes it; "quelmar": our encoder; "stream", "zero": a WAV patched so
    };
    const Case cases[] = {
        {"short.mp3", {"-r", "44100", "-b", "16", "-c", "2"}, "0.3", "quelmar"},
        {"shorter.mp3", {"-r", "44100", "-b", "16", "-c", "2"}, "0.1", "quelmar"},
        {"short.opus", {"-r", "48000", "-b", "16", "-c", "2"}, "0.05", "quelmar"},
        {"ima.wav", {"-r", "44100", "-e", "ima-adpcm", "-c", "2"}, "2", ""},
        {"ms.wav", {"-r", "44100", "-e", "ms-adpcm", "-c", "2"}, "2", ""},
        {"gsm.wav", {"-r", "8000", "-e", "gsm-full-rate", "-c", "1"}, "2", ""},
        {"stream.wav", {"-r", "44100", "-b", "16", "-c", "2"}, "2", "stream"},
        {"zero.wav", {"-r", "44100", "-b", "16", "-c", "2"}, "2", "zero"},
    };
    for (const Case& c : cases) {
        const std::string via = c.via;
        std::string input = In(c.name);
        if (via.empty()) {
            Make(c.name, c.format, {"synth", c.seconds, "sine", "440", "gain", "-6"});
        } else {
            const std::string wav = Make("intact-source.wav", c.format, {"synth", c.seconds, "sine", "440", "gain", "-6"});
            if (via == "quelmar") {
                ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", input, wav}).status, 0);
            } else {
                std::string bytes = ReadFile(wav);
                const size_t data = bytes.find("data");
                ASSERT_NE(data, std::string::npos);
                const std::string size = via == "stream" ? std::string(4, '\xff') : std::string(4, '\0');
                bytes.replace(data + 4, 4, size);
                if (via == "stream") bytes.replace(4, 4, size);
                input = work_.WriteFile(c.name, bytes);
            }
        }
        const long expected = std::lround(std::stod(c.seconds) * std::stol(c.format[1]));
        for (const char* decoder : kDecoders) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << decoder << " first");
            TryFirst(decoder);
            const std::string output = In("intact-out.wav");
            const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, input});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            // ADPCM and GSM fill their last block.
            EXPECT_NEAR(double(Frames(output)), double(expected), 0.02 * expected);
            const CommandResult info = Quelmar({"info", input});
            EXPECT_NE(info.out.find(" bytes, " + std::to_string(Frames(output)) + " frames\n"), std::string::npos)
                << info.out;
        }
    }
}

// A plain WAV of more than 4 GiB whose 32-bit sizes wrapped (a sparse file):
// either decoder first, `info` answers at once with the length the file holds.
TEST_F(MediaTest, WavLargerThan4GiBWithWrappedSizes) {
    const int64_t length = (int64_t(5) << 30) + 4, data = length - 44;
    std::string header;
    auto u32 = [&header](uint32_t v) { header.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&header](uint16_t v) { header.append(reinterpret_cast<const char*>(&v), 2); };
    header += "RIFF";
    u32(static_cast<uint32_t>(length - 8));
    header += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM, 44.1 kHz, 16 bits, stereo
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    header += "data";
    u32(static_cast<uint32_t>(data));
    const std::string input = work_.WriteFile("huge.wav", header);
    std::filesystem::resize_file(input, static_cast<uintmax_t>(length));
    for (const char* decoder : kDecoders) {
        SCOPED_TRACE(testing::Message() << decoder << " first");
        TryFirst(decoder);
        const CommandResult info = Quelmar({"info", input});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find(std::to_string(data) + " bytes, " + std::to_string(data / 4) + " frames\n"),
                  std::string::npos)
            << info.out;
    }
}

// A float WAV of 32- or 64-bit samples written here, its left channel a sine
// of `peak` (beyond full scale when above 1), its right one at half scale.
// Returns the number of samples beyond full scale.
long WriteFloatWav(const std::string& path, double peak, int frames, int bits = 32) {
    std::string data;
    long overs = 0;
    auto put = [&data, bits](double value) {
        const float single = static_cast<float>(value);
        if (bits == 64)
            data.append(reinterpret_cast<const char*>(&value), 8);
        else
            data.append(reinterpret_cast<const char*>(&single), 4);
    };
    for (int i = 0; i < frames; ++i) {
        const double phase = std::sin(2 * M_PI * 440 * i / 48000.0);
        const double left = bits == 64 ? peak * phase : static_cast<float>(peak * phase);
        overs += left > 1.0 || left < -1.0;
        put(left);
        put(0.5 * phase);
    }
    std::string header = "RIFF";
    auto u32 = [&header](uint32_t v) { header.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&header](uint16_t v) { header.append(reinterpret_cast<const char*>(&v), 2); };
    u32(static_cast<uint32_t>(36 + data.size()));
    header += "WAVEfmt ";
    u32(16);
    u16(3);  // IEEE float
    u16(2);
    u32(48000);
    u32(48000 * 2 * bits / 8);
    u16(static_cast<uint16_t>(2 * bits / 8));
    u16(static_cast<uint16_t>(bits));
    header += "data";
    u32(static_cast<uint32_t>(data.size()));
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return -1;
    std::fwrite(header.data(), 1, header.size(), file);
    std::fwrite(data.data(), 1, data.size(), file);
    std::fclose(file);
    return overs;
}

TEST_F(MediaTest, FloatSourcesAreShownAsFloatAndClippingIsCounted) {
    struct Case {
        int bits;
        double peak;
        std::vector<std::string> options;
    };
    const Case cases[] = {{32, 1.5, {}},         {32, 1.5, {"-b", "16"}}, {32, 0.9, {"-b", "16"}},
                          {32, 0.9, {"-c", "1"}}, {64, 1.5, {}},           {64, 0.9, {"-b", "24"}}};
    for (const char* decoder : kDecoders) {
        TryFirst(decoder);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << decoder << " first, " << c.bits << " bits, peak " << c.peak);
            const std::string input = In("float.wav");
            const long overs = WriteFloatWav(input, c.peak, 4800, c.bits);
            const std::string bits = std::to_string(c.bits);
            // The depth the file holds, not the one delivered.
            const CommandResult info = Quelmar({"info", input});
            EXPECT_NE(info.out.find("Format:    48000 Hz, " + bits + " bits float (delivered as 32-bit integers)"),
                      std::string::npos)
                << info.out;
            const CommandResult json = Quelmar({"info", "--json", input});
            EXPECT_NE(json.out.find("\"stored_bits_per_sample\": " + bits), std::string::npos) << json.out;
            std::vector<std::string> args = {"convert", "-q", "-f", "-o", In("float-out.wav")};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back(input);
            const CommandResult r = Quelmar(args);
            ASSERT_EQ(r.status, 0) << r.err;
            // Keeping the depth keeps no floating point: that is said.
            EXPECT_EQ(r.err.find("its " + bits + "-bit floating-point samples become 32-bit integers") !=
                          std::string::npos,
                      c.options.empty() || c.options[0] != "-b")
                << r.err;
            // The samples themselves: the right channel at half scale.
            if (c.options.empty() || c.options[0] != "-c")
                EXPECT_NEAR(Level(In("float-out.wav"), 2), 0.5 / std::sqrt(2.0), 0.001);
            if (overs > 0)
                EXPECT_NE(r.err.find(std::to_string(overs) + " samples beyond full scale were clipped"),
                          std::string::npos)
                    << r.err;
            else
                EXPECT_EQ(r.err.find("clipped"), std::string::npos) << r.err;
        }
    }
}

// An encoder that cannot take the format as it comes changes it, and says so;
// multichannel WAV and CAF carry their channel positions.
TEST_F(MediaTest, EncodersSayWhatTheyChange) {
    struct Case {
        std::vector<std::string> input;  // sox format options
        const char* container;
        const char* said;                // on standard error; empty: nothing
        const char* format;              // what `info` then shows
    };
    const Case cases[] = {
        {{"-r", "48000", "-b", "32", "-c", "2"}, "flac", "32 bits become 24 bits", "48000 Hz, 24 bits, 2 channels"},
        {{"-r", "48000", "-b", "16", "-c", "8"}, "mp3", "8 channels become 2 channels", "48000 Hz, 16 bits, 2 channels"},
        {{"-r", "384000", "-b", "16", "-c", "2"}, "ogg", "384000 Hz become 192000 Hz", "192000 Hz, 16 bits, 2 channels"},
        {{"-r", "44100", "-b", "16", "-c", "2"}, "flac", "", "44100 Hz, 16 bits, 2 channels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.container << " " << c.said);
        const std::string input = Make("encode.wav", c.input, {"synth", "0.3", "sine", "440", "gain", "-6"});
        const std::string output = In(std::string("encoded.") + c.container);
        const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, input});
        ASSERT_EQ(r.status, 0) << r.err;
        if (*c.said)
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err, "");
        const CommandResult info = Quelmar({"info", output});
        EXPECT_NE(info.out.find(std::string("Format:    ") + c.format + "\n"), std::string::npos) << info.out;
    }
    // 5.1 in WAV: WAVE_FORMAT_EXTENSIBLE with the mask of FL FR FC LFE BL BR.
    const std::string surround = Make("surround.wav", {"-r", "48000", "-b", "16", "-c", "6"}, {"synth", "0.2", "sine", "440"});
    for (const char* container : {"wav", "w64"}) {
        SCOPED_TRACE(container);
        const std::string output = In(std::string("surround-out.") + container);
        ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", output, surround}).status, 0);
        if (std::string(container) != "wav") continue;
        const std::string bytes = ReadFile(output);
        const size_t fmt = bytes.find("fmt ");
        ASSERT_NE(fmt, std::string::npos);
        auto u16 = [&bytes](size_t at) { return unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8; };
        EXPECT_EQ(u16(fmt + 8), 0xFFFEu);  // WAVE_FORMAT_EXTENSIBLE
        EXPECT_EQ(u16(fmt + 8 + 20) | u16(fmt + 8 + 22) << 16, 0x3Fu);
    }
    // CAF names its layout in a 'chan' chunk, 7.1 too (by its channel bits).
    const std::string surround71 =
        Make("surround71.wav", {"-r", "48000", "-b", "16", "-c", "8"}, {"synth", "0.2", "sine", "440"});
    for (const std::string& input : {surround, surround71}) {
        SCOPED_TRACE(input);
        const std::string caf = In("surround-out.caf");
        ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", caf, input}).status, 0);
        EXPECT_NE(ReadFile(caf).find("chan"), std::string::npos);
        const std::string back = In("surround-back.wav");
        ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", back, caf}).status, 0);
        EXPECT_EQ(Frames(back), 9600);
    }
}

// A 16-bit WAVE_FORMAT_EXTENSIBLE file of 0.5 s at 48 kHz whose channels hold
// a 100 Hz sine at the given amplitudes, its channel mask `mask`.
std::string ExtensibleWav(const std::vector<double>& amplitudes, uint32_t mask) {
    const int rate = 48000, frames = rate / 2;
    const auto channels = static_cast<uint16_t>(amplitudes.size());
    std::string data;
    for (int i = 0; i < frames; ++i)
        for (const double a : amplitudes) {
            const auto v = static_cast<int16_t>(std::lround(32767 * a * std::sin(2 * M_PI * 100 * i / rate)));
            data.append(reinterpret_cast<const char*>(&v), 2);
        }
    std::string header;
    auto u32 = [&header](uint32_t v) { header.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&header](uint16_t v) { header.append(reinterpret_cast<const char*>(&v), 2); };
    header += "RIFF";
    u32(static_cast<uint32_t>(4 + 8 + 40 + 8 + data.size()));
    header += "WAVEfmt ";
    u32(40);
    u16(0xFFFE);
    u16(channels);
    u32(rate);
    u32(static_cast<uint32_t>(rate * 2 * channels));
    u16(static_cast<uint16_t>(2 * channels));
    u16(16);
    u16(22);
    u16(16);
    u32(mask);
    header.append("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);  // PCM
    header += "data";
    u32(static_cast<uint32_t>(data.size()));
    return header + data;
}

// The channel mask of a WAVE_FORMAT_EXTENSIBLE file, or 0.
uint32_t MaskOf(const std::string& bytes) {
    const size_t fmt = bytes.find("fmt ");
    if (fmt == std::string::npos || bytes.size() < fmt + 32) return 0;
    auto u8 = [&bytes](size_t at) { return uint32_t(uint8_t(bytes[at])); };
    if ((u8(fmt + 8) | u8(fmt + 9) << 8) != 0xFFFE) return 0;
    const size_t at = fmt + 8 + 20;
    return u8(at) | u8(at + 1) << 8 | u8(at + 2) << 16 | u8(at + 3) << 24;
}

// Ogg Vorbis and Opus hold their channels in an order of their own: 5.1 and
// 7.1 written there come back with every channel in its place, read by either
// decoder (FFmpeg's decoders map the order themselves).
TEST_F(MediaTest, OggChannelOrderIsMappedBothWays) {
    // Each channel at its own level, half as much again as the one before it (the
    // LFE too, with a tone that it keeps; the codecs keep its level less well).
    const std::pair<size_t, uint32_t> layouts[] = {{6, 0x3F}, {8, 0x63F}};  // 5.1, 7.1
    for (const auto& [count, mask] : layouts) {
        std::vector<double> amplitudes = {0.02};
        while (amplitudes.size() < count) amplitudes.push_back(amplitudes.back() * 1.5);
        const std::string input = work_.WriteFile("layout.wav", ExtensibleWav(amplitudes, mask));
        for (const char* container : {"ogg", "opus"}) {
            const std::string encoded = In(std::string("layout.") + container);
            const CommandResult made = Quelmar({"convert", "-q", "-f", "-o", encoded, input});
            ASSERT_EQ(made.status, 0) << made.err;
            for (const char* decoder : kDecoders) {
                SCOPED_TRACE(testing::Message() << amplitudes.size() << " channels, " << container << ", " << decoder
                                                << " first");
                TryFirst(decoder);
                const std::string output = In("layout-out.wav");
                const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, encoded});
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(MaskOf(ReadFile(output)), mask);
                for (size_t c = 0; c < amplitudes.size(); ++c) {
                    const double ratio = Level(output, int(c) + 1) / (amplitudes[c] * std::sqrt(0.5));
                    // A channel in a neighbour's place would be off by 1.5.
                    EXPECT_TRUE(ratio > 0.75 && ratio < 1.3) << "channel " << c + 1 << ": " << ratio;
                }
            }
        }
    }
}

// The positions that a file's channel mask names travel through decoders,
// conversions and encoders, and mixes follow them: no layout is guessed from the
// channel count where the file names one.
TEST_F(MediaTest, ChannelMasksAreKeptAndMixedByPosition) {
    constexpr uint32_t k21 = 0x0B, k31 = 0x0F, k70 = 0x637, kMono = 0x4;
    const double d = std::sqrt(0.5);
    struct Case {
        const char* name;
        uint32_t mask;
        std::vector<double> amplitudes;  // of the input's channels
        int channels;                    // of the output; 0: kept
        std::vector<double> levels;      // of the output's channels, as amplitudes
        uint32_t outMask;                // of a WAVE_FORMAT_EXTENSIBLE output; 0: a plain one
    };
    const double n31 = 1 + d, n70 = 1 + 3 * d;  // the down-mixes' scaling
    const Case cases[] = {
        {"7.0 kept", k70, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 0, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, k70},
        {"3.1 kept", k31, {0.1, 0.2, 0.3, 0.4}, 0, {0.1, 0.2, 0.3, 0.4}, k31},
        // Centre at -3 dB into both sides, LFE left out.
        {"3.1 to stereo, centre", k31, {0, 0, 0.4, 0}, 2, {0.4 * d / n31, 0.4 * d / n31}, 0},
        {"3.1 to stereo, LFE", k31, {0, 0, 0, 0.4}, 2, {0, 0}, 0},
        {"2.1 to stereo", k21, {0.2, 0.3, 0.4}, 2, {0.2, 0.3}, 0},
        // Every back and side channel reaches its own side.
        {"7.0 to stereo, back left", k70, {0, 0, 0, 0.4, 0, 0, 0}, 2, {0.4 * d / n70, 0}, 0},
        {"7.0 to stereo, back right", k70, {0, 0, 0, 0, 0.4, 0, 0}, 2, {0, 0.4 * d / n70}, 0},
        {"7.0 to stereo, side right", k70, {0, 0, 0, 0, 0, 0, 0.4}, 2, {0, 0.4 * d / n70}, 0},
        // Mono goes to the centre only, or to both sides where there is none.
        {"mono to 5.1", kMono, {0.4}, 6, {0, 0, 0.4, 0, 0, 0}, 0x3F},
        {"mono to stereo", kMono, {0.4}, 2, {0.4, 0.4}, 0},
    };
    for (const char* decoder : kDecoders) {
        TryFirst(decoder);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << decoder << " first: " << c.name);
            const std::string input = work_.WriteFile("mask.wav", ExtensibleWav(c.amplitudes, c.mask));
            const std::string output = In("mask-out.wav");
            std::vector<std::string> args = {"convert", "-q", "-f", "-o", output};
            if (c.channels) args.insert(args.end(), {"-c", std::to_string(c.channels)});
            args.push_back(input);
            const CommandResult r = Quelmar(args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(MaskOf(ReadFile(output)), c.outMask);
            for (size_t j = 0; j < c.levels.size(); ++j)
                EXPECT_NEAR(Level(output, int(j) + 1), c.levels[j] * d, 0.002) << "channel " << j + 1;
        }
    }
}

// Tags travel from the input to the output, in what the container holds them:
// Vorbis comments (FLAC, Ogg), ID3v2 (MP3), LIST INFO (WAV).
TEST_F(MediaTest, ConversionsKeepTheTags) {
    const std::vector<std::pair<std::string, std::string>> tags = {
        {"TITLE", "Tag Song"}, {"ARTIST", "Tag Band"}, {"ALBUM", "Tag Album"}, {"TRACKNUMBER", "7"},
        {"DATE", "1999"},      {"GENRE", "Jazz"},      {"COMMENT", "Kept along"}};
    const std::string input = In("tagged.flac");
    std::vector<std::string> args = {"-n", "-r", "44100", "-b", "16", "-c", "2"};
    for (const auto& [key, value] : tags) args.insert(args.end(), {"--add-comment", key + "=" + value});
    args.insert(args.end(), {input, "synth", "0.5", "sine", "440"});
    ASSERT_TRUE(Sox(args));
    struct Case {
        const char* container;
        const char* marker;  // how the container stores the title
        bool soxReadsTags;
    };
    // Vorbis comment names are case-blind; they are compared in lower case.
    const Case cases[] = {{"flac", "title=", true}, {"ogg", "title=", true}, {"mp3", "TIT2", false}, {"wav", "INAM", false}};
    auto lower = [](std::string text) {
        for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return text;
    };
    for (const char* decoder : kDecoders) {
        TryFirst(decoder);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << decoder << " first, to " << c.container);
            const std::string output = In(std::string("tagged-out.") + c.container);
            const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, input});
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string bytes = ReadFile(output);
            EXPECT_NE((c.soxReadsTags ? lower(bytes) : bytes).find(c.marker), std::string::npos);
            for (const auto& [key, value] : tags) EXPECT_NE(bytes.find(value), std::string::npos) << key;
            if (c.soxReadsTags) {
                const std::string comments = lower(e2e::Run({"soxi", "-a", output}).out);
                for (const auto& [key, value] : tags)
                    EXPECT_NE(comments.find(lower(key + "=" + value)), std::string::npos) << comments;
            }
        }
    }
}

// An output that cannot be written (here: beyond the process's file size limit,
// as a full disk stops it) fails with the system's reason, in every container.
TEST_F(MediaTest, WriteFailuresSayWhy) {
    const std::string input =
        Make("long.wav", {"-r", "44100", "-b", "16", "-c", "2"}, {"synth", "20", "pinknoise", "gain", "-6"});
    for (const char* container : {"wav", "flac", "ogg", "mp3"}) {
        SCOPED_TRACE(container);
        const std::string output = In(std::string("limited.") + container);
        const CommandResult r =
            e2e::Run({"/bin/sh", "-c", "ulimit -f 100; trap '' XFSZ; exec \"$0\" --plugins \"$1\" convert -q -o \"$2\" \"$3\"",
                      QUELMAR_E2E_CLI, plugins_.String(), output, input});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        for (const char* meaningless : {"No Error", "Unspecified internal error"})
            EXPECT_EQ(r.err.find(meaningless), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// MP3 files that libsndfile would read only in part (joined, cut short,
// damaged) go to the next decoder, and what the user sees is our own words only,
// with either decoder first.
TEST_F(MediaTest, DamagedMp3GetsOurWordsOnly) {
    const std::string wav = Make("mp3-source.wav", {"-r", "44100", "-b", "16", "-c", "2"},
                                 {"synth", "2", "pinknoise", "gain", "-6"});
    const std::string whole = In("whole.mp3");
    ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", whole, wav}).status, 0);
    const std::string bytes = ReadFile(whole);
    std::string damaged = bytes;
    uint32_t noise = 99;
    for (size_t i = damaged.size() * 4 / 10, end = i + 2000; i < end; ++i) {
        noise = noise * 1103515245u + 12345u;
        damaged[i] = static_cast<char>(noise >> 24);
    }
    struct Case {
        const char* name;
        std::string content;
        const char* said;  // on standard error
        double share;      // of the whole that comes out
    };
    const Case cases[] = {{"damaged.mp3", damaged, "damaged", 0.8},
                          {"cut.mp3", bytes.substr(0, bytes.size() / 2), "cut short", 0.45},
                          {"joined.mp3", bytes + bytes, "", 2.0}};
    for (const Case& c : cases) {
        const std::string input = work_.WriteFile(c.name, c.content);
        for (const char* decoder : kDecoders) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << decoder << " first");
            TryFirst(decoder);
            const std::string output = In("mp3-out.wav");
            const CommandResult r = Quelmar({"convert", "-q", "-f", "-o", output, input});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_GT(Frames(output), c.share * 88200 * 0.95);
            if (*c.said) EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            std::istringstream lines(r.err);
            for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("quelmar: ", 0), 0u) << r.err;
        }
    }
}

// Files with no audio at all or broken headers: a clean answer, and under the
// sanitizers no fault and no leak in the program run.
TEST_F(MediaTest, EmptyAndBrokenFilesAreAnsweredCleanly) {
    // A WAV header that announces no data.
    const std::string empty = Make("empty.wav", {"-r", "44100", "-b", "16", "-c", "2"}, {"trim", "0", "0"});
    // An Ogg Vorbis file cut inside its headers.
    const std::string whole = Make("broken-source.ogg", {"-r", "44100", "-c", "2"}, {"synth", "1", "sine", "440"});
    const std::string broken = work_.WriteFile("broken.ogg", ReadFile(whole).substr(0, 3000));
    for (const char* decoder : kDecoders) {
        SCOPED_TRACE(decoder);
        TryFirst(decoder);
        const CommandResult info = Quelmar({"info", empty});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("Length:    0 bytes, 0 frames"), std::string::npos) << info.out;
        const CommandResult converted = Quelmar({"convert", "-q", "-f", "-o", In("empty-out.wav"), empty});
        EXPECT_EQ(converted.status, 0) << converted.err;
        EXPECT_EQ(Frames(In("empty-out.wav")), 0);
        const CommandResult refused = Quelmar({"info", broken});
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_NE(refused.err.find("cannot open"), std::string::npos) << refused.err;
    }
}

// What the user is told about inputs that are not audio files, and how names
// from outside are printed.
TEST_F(MediaTest, InputsThatAreNotAudioFilesGetAPlainAnswer) {
    const std::string folder = In("a folder.wav");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string fifo = In("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string text;
    for (int i = 0; i < 100; ++i) text += "plain words, not a sound\n";
    const std::string notMp3 = work_.WriteFile("notes.mp3", text);
    const std::string dangling = In("gone.wav");
    ASSERT_EQ(symlink(In("nowhere.wav").c_str(), dangling.c_str()), 0);
    struct Case {
        std::string input;
        const char* said;
    };
    const Case cases[] = {{folder, "it is a folder, not a file"},
                          {fifo, "not a regular file"},
                          {dangling, "not a regular file"},
                          {work_.WriteFile("empty.wav", ""), "the file is empty"},
                          {notMp3, "cannot open"}};
    for (const char* decoder : kDecoders) {
        TryFirst(decoder);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << decoder << " first: " << c.input);
            const CommandResult r = Quelmar({"info", c.input});
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            // Our own lines only (each decoder's reason may follow), no chatter
            // of the libraries.
            EXPECT_EQ(r.err.rfind("quelmar: ", 0), 0u) << r.err;
            EXPECT_EQ(r.err.find("Note:"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("resync"), std::string::npos) << r.err;
        }
    }
    // file: URLs name local files; control characters in names are shown escaped.
    const std::string odd = Make("Band\x1b[2J - Song\x07.wav", {"-r", "8000", "-b", "16", "-c", "1"},
                                 {"synth", "0.1", "sine", "440"});
    const CommandResult info = Quelmar({"info", "file://" + odd});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.find('\x1b'), std::string::npos);
    EXPECT_NE(info.out.find("Artist:    Band\\x1b[2J\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Title:     Song\\x07\n"), std::string::npos) << info.out;
}

// FFmpeg tries the demuxer that a file's extension names first: a file under
// another container's extension is still recognised by what it holds, and
// delivers what it does under its own name.
TEST_F(MediaTest, FilesUnderAnotherExtensionAreReadForWhatTheyHold) {
    const std::vector<std::string> format = {"-r", "8000", "-b", "16", "-c", "1"};
    const std::vector<std::string> effects = {"synth", "0.3", "sine", "440"};
    struct Case {
        const char* real;   // the file as made
        const char* named;  // the same bytes under another name
        const char* container;
    };
    const Case cases[] = {{"real.flac", "flac-named.wav", "flac"},
                          {"real.wav", "wav-named.flac", "wav"},
                          {"real.aiff", "aiff-named.wav", "aiff"},
                          {"real.mp3", "mp3-named.aiff", "mp3"}};
    for (const char* real : {"real.flac", "real.wav", "real.aiff"}) Make(real, format, effects);
    TryFirst("ffmpeg");
    ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-t", "mp3", "-o", In("real.mp3"), In("real.wav")}).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        work_.WriteFile(c.named, ReadFile(In(c.real)));
        const CommandResult info = Quelmar({"info", In(c.named)});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find(std::string(" in ") + c.container + ","), std::string::npos) << info.out;
        ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", In("named.wav"), In(c.named)}).status, 0);
        ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", In("real-out.wav"), In(c.real)}).status, 0);
        EXPECT_EQ(ReadFile(In("named.wav")), ReadFile(In("real-out.wav")));
    }
}

// FFmpeg's decoder opens the files named as WAV, W64 or AIFF through a library
// with FFmpeg's PCM decoders only, and what that does not decode through the
// whole library: with or without the PCM library beside the plug-in, every
// such file reads the same (what info says, the samples, the warnings).
TEST_F(MediaTest, ThePcmLibraryOpensFilesAsTheWholeLibraryDoes) {
    if (!std::filesystem::exists(plugins_.Path() / FfmpegPcmLibrary())) GTEST_SKIP() << "no PCM library in this build";
    // Every plug-in, and FFmpeg's alone (the decoder of W64 files, which
    // libsndfile takes by their name), each with and without the PCM library.
    test::TempFolder whole, ffmpeg, ffmpegWhole;
    CopyShippedPlugins(whole, {"zqsndfile", "zqsoxr", "zqcurl", "zqffmpeg"});
    CopyShippedPlugins(ffmpeg, {"zqffmpeg"});
    CopyShippedPlugins(ffmpegWhole, {"zqffmpeg"});
    for (const test::TempFolder* folder : {&whole, &ffmpegWhole})
        std::filesystem::remove(folder->Path() / FfmpegPcmLibrary());
    struct Case {
        const char* name;
        std::vector<std::string> format;  // sox's
    };
    const Case cases[] = {
        {"s16.wav", {"-b", "16", "-c", "2"}},
        {"s24.wav", {"-b", "24", "-c", "2"}},
        {"s32.wav", {"-b", "32"}},
        {"u8.wav", {"-b", "8"}},
        {"f32.wav", {"-e", "floating-point", "-b", "32"}},  // converted to integers
        {"f64.wav", {"-e", "floating-point", "-b", "64", "-c", "2"}},
        {"mu-law.wav", {"-e", "u-law"}},
        {"six.wav", {"-b", "16", "-c", "6"}},               // with a channel mask
        {"adpcm.wav", {"-e", "ima-adpcm"}},                  // not PCM: the whole library's
        {"gsm.wav", {"-e", "gsm-full-rate"}},
        {"s16.aiff", {"-b", "16", "-c", "2"}},
        {"s24.aif", {"-b", "24"}},
        {"s24.w64", {"-b", "24", "-c", "2"}},
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        std::vector<std::string> format = {"-r", "8000"};
        format.insert(format.end(), c.format.begin(), c.format.end());
        files.push_back(Make(c.name, format, {"synth", "0.5", "sine", "300-900", "gain", "-3"}));
    }
    // Under another container's name, and cut inside a sample frame.
    const std::string wav = ReadFile(In("s24.wav"));
    files.push_back(work_.WriteFile("aiff-named.wav", ReadFile(In("s16.aiff"))));
    files.push_back(work_.WriteFile("cut.wav", wav.substr(0, wav.size() / 2 + 1)));
    ASSERT_TRUE(Sox({In("s16.wav"), In("real.flac")}));
    files.push_back(work_.WriteFile("flac-named.wav", ReadFile(In("real.flac"))));

    TryFirst("ffmpeg");
    auto run = [&](const test::TempFolder& folder, std::vector<std::string> args) {
        args.insert(args.begin(), {QUELMAR_E2E_CLI, "--plugins", folder.String()});
        return e2e::Run(args);
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const CommandResult viaPcm = run(ffmpeg, {"info", "--json", file});
        ASSERT_EQ(viaPcm.status, 0) << viaPcm.err;
        EXPECT_EQ(viaPcm.out, run(ffmpegWhole, {"info", "--json", file}).out);
        EXPECT_EQ(run(plugins_, {"info", "--json", file}).out, run(whole, {"info", "--json", file}).out);
        const std::string out = In("out.wav");
        const CommandResult pcmConverted = run(plugins_, {"convert", "-f", "-o", out, file});
        const std::string pcmBytes = ReadFile(out);
        const CommandResult wholeConverted = run(whole, {"convert", "-f", "-o", out, file});
        ASSERT_EQ(pcmConverted.status, 0) << pcmConverted.err;
        EXPECT_EQ(pcmConverted.err, wholeConverted.err);
        EXPECT_TRUE(pcmBytes == ReadFile(out)) << "the samples differ";
    }
}

// FFmpeg looks into 16-bit PCM in a WAV for compressed audio stored as such
// samples (AC-3 or DTS from a CD): the file decodes to that audio, as the same
// stream on its own does, not to its bytes as samples.
TEST_F(MediaTest, CompressedAudioInA16BitWavIsDecoded) {
    const std::string ac3 = In("stream.ac3");
    ASSERT_EQ(e2e::Run({QUELMAR_E2E_MAKE_COMPRESSED, ac3, "1"}).status, 0);
    const std::string bytes = ReadFile(ac3);
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
        return s;
    };
    // 48 kHz, stereo, 16 bits: the AC-3 stream's rate.
    const std::string header = "RIFF" + le(36 + static_cast<uint32_t>(bytes.size()), 4) + "WAVEfmt " + le(16, 4) +
                               le(1, 2) + le(2, 2) + le(48000, 4) + le(192000, 4) + le(4, 2) + le(16, 2) + "data" +
                               le(static_cast<uint32_t>(bytes.size()), 4);
    const std::string wav = work_.WriteFile("ac3-in.wav", header + bytes);
    TryFirst("ffmpeg");
    const CommandResult info = Quelmar({"info", wav});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Codec:     ac3 in wav"), std::string::npos) << info.out;
    ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", In("from-wav.wav"), wav}).status, 0);
    ASSERT_EQ(Quelmar({"convert", "-q", "-f", "-o", In("from-stream.wav"), ac3}).status, 0);
    EXPECT_GT(Frames(In("from-wav.wav")), 40000);
    EXPECT_TRUE(ReadFile(In("from-wav.wav")) == ReadFile(In("from-stream.wav"))) << "the samples differ";
}

TEST_F(MediaTest, UrlsWithSpacesAreFetched) {
    test::TempFolder served;
    const std::string wav = Make("served.wav", {"-r", "8000", "-b", "16", "-c", "1"}, {"synth", "0.2", "sine", "440"});
    served.WriteFile("Some Band - Some Song.wav", ReadFile(wav));
    Server http(Server::kHttp, served.String());
    ASSERT_TRUE(http.Running());
    const CommandResult r = Quelmar({"info", http.Url() + "Some Band - Some Song.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Artist:    Some Band\nTitle:     Some Song\n"), std::string::npos) << r.out;
}

TEST_F(MediaTest, LongOutputNamesAndPathsAreWritten) {
    const std::string input = Make("long.wav", {"-r", "8000", "-b", "16", "-c", "1"}, {"synth", "0.2", "sine", "440"});
    // A name of 250 bytes, in two-byte characters for part of it; a path of
    // more than 1024 bytes.
    std::string deep = work_.String();
    for (int i = 0; i < 6; ++i) deep += "/" + std::string(200, 'd');
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    const std::string name = std::string(150, 'n') + std::string(48, 'x') + "\xc3\xb6\xc3\xb6\xc3\xb6";
    struct Case {
        std::string output;
    };
    const Case cases[] = {{In(name + std::string(46 - 6, 'y') + ".wav")}, {deep + "/out.wav"}, {deep + "/out.flac"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.size());
        const CommandResult r = Quelmar({"convert", "-q", "-o", c.output, input});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Frames(c.output), 1600);
    }
}

}  // namespace
}  // namespace quelmar::e2e
