// SPDX-License-Identifier: MIT
// The command-line host run as a program on files made by sox and on URLs of
// HTTP and FTP servers started on 127.0.0.1, with the shipped plug-ins in a
// temporary plug-in folder and private settings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "e2e/E2eSupport.h"

extern char** environ;

namespace quelmar::e2e {
namespace {

namespace fs = std::filesystem;

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        CopyShippedPlugins(plugins_, {"zqsndfile", "zqsoxr", "zqcurl", "zqffmpeg"});
    }

    CommandResult Quelmar(std::vector<std::string> args) {
        args.insert(args.begin(), {QUELMAR_E2E_CLI, "--plugins", plugins_.String()});
        return e2e::Run(args);
    }

    // A file made by sox in work_: `seconds` of two sines.
    std::string Make(const std::string& name, int rate, int bits, int channels, double seconds = 0.5,
                     const std::vector<std::string>& extra = {}) {
        const std::string path = (work_.Path() / name).string();
        std::vector<std::string> args = {"-n", "-r", std::to_string(rate), "-b", std::to_string(bits), "-c",
                                         std::to_string(channels)};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {path, "synth", std::to_string(seconds), "sine", "440", "sine", "880", "gain", "-3"});
        EXPECT_TRUE(Sox(args)) << name;
        return path;
    }

    // What sox reads from a file: "rate bits channels samples".
    static std::string SoxInfo(const std::string& path) {
        const CommandResult r = e2e::Run({"soxi", path});
        std::smatch m;
        std::string rate, channels, bits, samples;
        if (std::regex_search(r.out, m, std::regex("Sample Rate\\s*:\\s*(\\d+)"))) rate = m[1];
        if (std::regex_search(r.out, m, std::regex("Channels\\s*:\\s*(\\d+)"))) channels = m[1];
        if (std::regex_search(r.out, m, std::regex("Precision\\s*:\\s*(\\d+)-bit"))) bits = m[1];
        if (std::regex_search(r.out, m, std::regex("= (\\d+) samples"))) samples = m[1];
        return rate + " " + bits + " " + channels + " " + samples;
    }

    test::PrivateSettings settings_;
    test::TempFolder plugins_;
    test::TempFolder work_;
};

TEST_F(CliTest, EveryCommandHasHelp) {
    for (const char* command : {"list", "info", "convert", "order", "settings"}) {
        SCOPED_TRACE(command);
        const CommandResult r = Quelmar({command, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(std::string("Usage: quelmar ") + command), std::string::npos) << r.out;
    }
    const CommandResult bad = Quelmar({"frobnicate"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("'frobnicate' is not a command"), std::string::npos);
    EXPECT_EQ(Quelmar({"convert", "--bits", "12", "x.wav"}).status, 2);
}

TEST_F(CliTest, HelpAndVersionSayWhatTheProgramReadsAndReturns) {
    const CommandResult help = Quelmar({"--help"});
    ASSERT_EQ(help.status, 0);
    for (const char* text : {"Usage: quelmar", "convert", "Exit status", " 0 ", " 1 ", " 2 ", " 130 ", " 143 ",
                             "QUELMAR_PLUGIN_DIR", "QUELMAR_REGISTRY", "XDG_CONFIG_HOME", "QUELMAR_TRACE",
                             "QUELMAR_DOWNLOAD_MAX_BYTES", "QUELMAR_DOWNLOAD_TIMEOUT", "http_proxy", "DISPLAY"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    EXPECT_EQ(Quelmar({"help"}).out, help.out);
    EXPECT_EQ(Quelmar({"help", "convert"}).out, Quelmar({"convert", "--help"}).out);

    // The program's version and the version of the library it loaded.
    const CommandResult version = e2e::Run({QUELMAR_E2E_CLI, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("quelmar ") + QUELMAR_VERSION_STRING + "\nlibrary " + QUELMAR_VERSION_STRING + "\n");

}

// The plug-in folder is what --plugins names, before the command or after it,
// and otherwise what QUELMAR_PLUGIN_DIR does.
TEST_F(CliTest, ThePluginFolderComesFromTheOptionElseTheVariable) {
    const std::string other = work_.String();  // a folder without plug-ins
    const struct {
        std::vector<std::string> args;
        std::string variable;
        std::string folder;
    } cases[] = {
        {{"list"}, plugins_.String(), plugins_.String()},
        {{"-v", "list"}, plugins_.String(), plugins_.String()},
        {{"list", "--plugins", other}, plugins_.String(), other},
        {{"--plugins", other, "list"}, plugins_.String(), other},
        {{"list", "--plugins=" + plugins_.String()}, other, plugins_.String()},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), QUELMAR_E2E_CLI);
        SCOPED_TRACE(testing::PrintToString(argv));
        const CommandResult list = e2e::Run(argv, {"QUELMAR_PLUGIN_DIR=" + c.variable});
        EXPECT_EQ(list.status, 0) << list.err;
        EXPECT_NE(list.out.find("Plug-in folder: " + c.folder + "\n"), std::string::npos) << list.out;
    }
}

// The usual forms of options: bundled short ones, attached values, -- before a
// name that begins with '-', and -q/-v before the command or after it.
TEST_F(CliTest, OptionsFollowTheUsualConventions) {
    const std::string in = Make("in.wav", 44100, 16, 2);
    fs::copy_file(in, work_.Path() / "-dash.wav");
    struct Case {
        std::vector<std::string> args;  // after the program's name and --plugins
        std::string output;             // in work_/out
        std::string soxInfo;
        bool summary;                   // "in -> out" on standard output
    };
    const std::string out = (work_.Path() / "out").string();
    const Case cases[] = {
        {{"convert", "-r22050", "-b8", "-fq", "-d", out, in}, "in.wav", "22050 8 2 11025", false},
        {{"convert", "--rate=32000", "--bits=24", "--directory=" + out, "--force", in}, "in.wav", "32000 24 2 16000",
         true},
        {{"-q", "convert", "-c1", "-fd" + out, in}, "in.wav", "44100 16 1 22050", false},
        {{"convert", in, "-f", "-d", out, "-t", "flac"}, "in.flac", "44100 16 2 22050", true},
        {{"convert", "-fd", out, "--", "-dash.wav"}, "-dash.wav", "44100 16 2 22050", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        fs::remove_all(out);
        fs::create_directory(out);
        // From work_, so that "-dash.wav" names the copy there.
        std::string line = "cd '" + work_.String() + "' && exec '" QUELMAR_E2E_CLI "' --plugins '" + plugins_.String() + "'";
        for (const std::string& a : c.args) line += " '" + a + "'";
        const CommandResult r = e2e::Run({"sh", "-c", line});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(SoxInfo((fs::path(out) / c.output).string()), c.soxInfo);
        EXPECT_EQ(r.out.find(" -> ") != std::string::npos, c.summary) << r.out;
        // Standard error is no terminal: no progress line.
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(CliTest, ErrorsOnTheCommandLineNameTheOption) {
    const std::string in = Make("in.wav", 44100, 16, 2);
    struct Case {
        std::vector<std::string> args;
        std::string message;  // part of standard error
    };
    const Case cases[] = {
        {{"convert", "-r", "fast", in}, "--rate"},
        {{"convert", "--bits=12", in}, "--bits: 12 not in {8,16,24,32}"},
        {{"convert", "-j0", in}, "--jobs"},
        {{"convert", "-x", in}, "-x"},
        {{"convert", "-o", "a.wav", "-d", work_.String(), in}, "--output excludes --directory"},
        {{"convert", "-o", "a.wav", in, in}, "--output takes one input only"},
        {{"convert", "--rate"}, "--rate"},
        {{"info"}, "input is required"},
        {{"list", "extra"}, "extra"},
        {{"order", "shuffle"}, "shuffle not in {set,reset}"},
        {{"settings", "--source", "sometimes"}, "--source: sometimes not in {auto,tags,name}"},
        {{"--frobnicate", "list"}, "unknown option --frobnicate"},
        {{"help", "frobnicate"}, "'frobnicate' is not a command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const CommandResult r = Quelmar(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// "-o -" writes the output to standard output, streamed (its sizes are the
// ones a stream has), and every message to standard error.
TEST_F(CliTest, ConvertsToStandardOutput) {
    const std::string in = Make("Band - Song.wav", 44100, 16, 2);
    struct Case {
        const char* type;
        std::string magic;
    };
    for (const Case& c : {Case{"wav", "RIFF"}, Case{"flac", "fLaC"}}) {
        SCOPED_TRACE(c.type);
        const CommandResult r = Quelmar({"convert", "-r", "22050", "-t", c.type, "-o", "-", in});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_GT(r.out.size(), 44u);
        EXPECT_EQ(r.out.substr(0, 4), c.magic);
        EXPECT_NE(r.err.find("-> standard output"), std::string::npos) << r.err;
        const std::string copy = work_.WriteFile(std::string("copy.") + c.type, r.out);
        const CommandResult info = Quelmar({"info", copy});
        EXPECT_NE(info.out.find("22050 Hz, 16 bits, 2 channels"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find(" 11025 frames"), std::string::npos) << info.out;
    }
    // Nothing is left in the temporary folder, and -q keeps standard error empty.
    const CommandResult quiet = Quelmar({"convert", "-q", "-o", "-", in});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out.substr(0, 4), "RIFF");
}

TEST_F(CliTest, ListShowsComponentsByKind) {
    const CommandResult r = Quelmar({"list"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::regex expected(
        "Decoders \\(tried in this order\\):[^]*(libsndfile decoder|FFmpeg decoder)[^]*Encoders:[^]*"
        "libsndfile encoder +Quelmar project \\(libsndfile\\) +zqsndfile.so +\\{9C5D06E0-8712-4C93-8C65-EAF2BDFD53EA\\} +"
        "9c5d06e0-8712-4c93-658c-f2eaea53fdbd"
        "[^]*Converters:[^]*\\* libsoxr converter[^]*Downloaders:[^]*\\* libcurl downloader");
    EXPECT_TRUE(std::regex_search(r.out, expected)) << r.out;
    EXPECT_EQ(r.out.find("extensions:"), std::string::npos);
    // -v, before the command or after it, adds the extensions; -q takes one -v back.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-v", "list"}, {"list", "--verbose"}, {"-vv", "list", "-q"}}) {
        const CommandResult verbose = Quelmar(args);
        EXPECT_NE(verbose.out.find("extensions: "), std::string::npos) << args[0] << " " << args[1];
    }
    EXPECT_EQ(Quelmar({"-v", "list", "-q"}).out.find("extensions:"), std::string::npos);
}

TEST_F(CliTest, InfoShowsFormatLengthAndFileNameArtistTitle) {
    struct Case {
        std::string name;
        int rate, bits, channels;
        std::string format;
    };
    const Case cases[] = {
        {"Band A - Song A.wav", 44100, 16, 2, "44100 Hz, 16 bits, 2 channels"},
        {"Band B - Song B.flac", 96000, 24, 1, "96000 Hz, 24 bits, 1 channel"},
        {"Band C - Song C.aiff", 22050, 8, 2, "22050 Hz, 8 bits, 2 channels"},
        {"Band D - Song D.ogg", 48000, 16, 2, "48000 Hz, 16 bits, 2 channels"},
    };
    std::vector<std::string> args = {"info"};
    for (const Case& c : cases) args.push_back(Make(c.name, c.rate, c.bits, c.channels, 1.25));
    const CommandResult r = Quelmar(args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string letter = c.name.substr(5, 1);
        const std::regex block("Input: +[^\\n]*" + std::regex_replace(c.name, std::regex("[.]"), "\\.") +
                               "\\n[^]*?Format: +" + c.format + "\\n[^]*?Duration: +0:01\\.2[45]\\d\\n" +
                               "Artist: +Band " + letter + "\\nTitle: +Song " + letter + "\\n");
        EXPECT_TRUE(std::regex_search(r.out, block)) << r.out;
    }
}

TEST_F(CliTest, ConvertsBetweenContainersAndFormats) {
    const std::string wav = Make("in48.wav", 48000, 24, 2, 1.0);
    const std::string mono = Make("mono.flac", 22050, 16, 1, 1.0);
    struct Case {
        std::string input;
        std::vector<std::string> options;
        std::string output;
        std::string soxInfo;  // rate bits channels samples (per channel)
    };
    const Case cases[] = {
        {wav, {"-r", "44100", "-b", "16"}, "a.flac", "44100 16 2 44100"},
        {wav, {"-c", "1", "-b", "8"}, "b.wav", "48000 8 1 48000"},
        {mono, {"-c", "2", "-r", "48000", "-b", "24"}, "c.aiff", "48000 24 2 48000"},
        {wav, {}, "d.caf", "48000 24 2 48000"},
        {wav, {"-r", "32000", "-b", "32"}, "e.wav", "32000 32 2 32000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string out = (work_.Path() / c.output).string();
        std::vector<std::string> args = {"convert", "-q", "-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.input);
        const CommandResult r = Quelmar(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(SoxInfo(out), c.soxInfo);
    }
    // Lossy containers: Opus takes 48 kHz only, so the sink converts 44.1 kHz.
    const std::string cd = Make("cd.wav", 44100, 16, 2, 1.0);
    for (const char* type : {"ogg", "opus", "mp3"}) {
        SCOPED_TRACE(type);
        const CommandResult r = Quelmar({"convert", "-q", "-t", type, "-d", work_.String(), cd});
        ASSERT_EQ(r.status, 0) << r.err;
        const CommandResult info = Quelmar({"info", (work_.Path() / (std::string("cd.") + type)).string()});
        EXPECT_NE(info.out.find(std::string("Format:    ") + (std::string(type) == "opus" ? "48000" : "44100")),
                  std::string::npos)
            << info.out;
    }
}

TEST_F(CliTest, ConvertsSeveralInputsInParallelWithoutReplacingFiles) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 4; ++i) inputs.push_back(Make("p" + std::to_string(i) + ".wav", 44100, 16, 2, 1.0));
    test::TempFolder out;
    std::vector<std::string> args = {"convert", "-j", "3", "-t", "flac", "-r", "22050", "-d", out.String()};
    args.insert(args.end(), inputs.begin(), inputs.end());
    CommandResult r = Quelmar(args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(SoxInfo((out.Path() / ("p" + std::to_string(i) + ".flac")).string()), "22050 16 2 22050");
    EXPECT_EQ(ListFolder(out.String()).size(), 4u);

    // An existing output stays as it is unless --force is given.
    const std::string existing = out.WriteFile("p0.flac", "keep me");
    r = Quelmar({"convert", "-t", "flac", "-d", out.String(), inputs[0]});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("exists"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(existing), "keep me");
    r = Quelmar({"convert", "--force", "-t", "flac", "-d", out.String(), inputs[0]});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(SoxInfo(existing), "44100 16 2 44100");
    EXPECT_EQ(ListFolder(out.String()).size(), 4u);
}

TEST_F(CliTest, OpensAndConvertsHttpAndFtpUrls) {
    test::TempFolder served;
    Sox({"-n", "-r", "44100", "-b", "16", "-c", "2", (served.Path() / "Net Band - Net Song.flac").string(), "synth",
         "0.8", "sine", "300"});
    Server http(Server::kHttp, served.String());
    Server ftp(Server::kFtp, served.String());
    ASSERT_TRUE(http.Running() && ftp.Running());
    for (const std::string& base : {http.Url(), ftp.Url()}) {
        SCOPED_TRACE(base);
        const std::string url = base + "Net%20Band%20-%20Net%20Song.flac";
        CommandResult r = Quelmar({"info", url});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Artist:    Net Band\nTitle:     Net Song\n"), std::string::npos) << r.out;
        test::TempFolder out;
        r = Quelmar({"convert", "-q", "-r", "8000", "-c", "1", "-d", out.String(), url});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(SoxInfo((out.Path() / "Net Band - Net Song.wav").string()), "8000 16 1 6400");
    }
}

// The user-info of a URL is never printed: not on success, not on failure.
TEST_F(CliTest, PasswordsInUrlsAreNeverShown) {
    test::TempFolder served;
    Sox({"-n", "-r", "8000", "-b", "16", "-c", "1", (served.Path() / "a.wav").string(), "synth", "0.2", "sine",
         "300"});
    Server http(Server::kHttp, served.String());
    ASSERT_TRUE(http.Running());
    const std::string host = http.Url().substr(7);  // "127.0.0.1:PORT/"
    const struct {
        std::string url;
        bool opens;
    } cases[] = {
        {"http://user:s3cr3t@" + host + "a.wav", true},
        {"http://user:s3cr3t@" + host + "missing.wav", false},
        {"http://user:s3/cr3t@" + host + "a.wav", false},
        {"ftp://user:s3?cr#3t@" + host + "a.wav", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        test::TempFolder out;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"info", c.url}, {"convert", "-t", "flac", "-d", out.String(), c.url}}) {
            const CommandResult r = Quelmar(args);
            EXPECT_EQ(r.status == 0, c.opens) << r.err;
            for (const char* secret : {"s3cr3t", "cr3t", "cr#"}) {
                EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
                EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
            }
        }
    }
}

TEST_F(CliTest, SavedDecoderOrderDecidesAcrossRuns) {
    const std::string flac = Make("Order Band - Order Song.flac", 44100, 16, 2);
    struct Step {
        const char* first;     // what `order set` names
        const char* decoder;   // the decoder that then opens the file
        const char* keyPrefix; // first key of the saved order
    };
    const Step steps[] = {{"ffmpeg", "FFmpeg decoder (zqffmpeg.so)", "347ba487"},
                          {"libsndfile", "libsndfile decoder (zqsndfile.so)", "fa55a354"},
                          {"zqffmpeg.so", "FFmpeg decoder (zqffmpeg.so)", "347ba487"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.first);
        ASSERT_EQ(Quelmar({"order", "set", s.first}).status, 0);
        // A new process reads the order from the settings.
        const CommandResult r = Quelmar({"info", flac});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("Decoder:   ") + s.decoder), std::string::npos) << r.out;
        EXPECT_NE(ReadFile(settings_.File()).find(std::string("\"SourceComponentOrder\"=\"") + s.keyPrefix),
                  std::string::npos)
            << ReadFile(settings_.File());
    }
    // A name that fits no decoder or several changes nothing.
    EXPECT_EQ(Quelmar({"order", "set", "nothing-like-this"}).status, 2);
    EXPECT_EQ(Quelmar({"order", "set", "decoder"}).status, 2);
    EXPECT_NE(Quelmar({"info", flac}).out.find("FFmpeg decoder"), std::string::npos);
}

TEST_F(CliTest, TagsWinOverTheFileNameWithEitherDecoder) {
    const std::string flac = Make("File Band - File Song.flac", 44100, 16, 2, 0.5,
                                  {"--comment", "TITLE=Tag Song", "--add-comment", "ARTIST=Tag Band"});
    const std::string bare = Make("File Band - File Song.wav", 44100, 16, 2, 0.5);
    for (const char* decoder : {"libsndfile", "ffmpeg"}) {
        SCOPED_TRACE(decoder);
        ASSERT_EQ(Quelmar({"order", "set", decoder}).status, 0);
        const CommandResult r = Quelmar({"info", flac, bare});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Artist:    Tag Band\nTitle:     Tag Song\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Artist:    File Band\nTitle:     File Song\n"), std::string::npos) << r.out;
    }
}

TEST_F(CliTest, ArtistTitleSettingsChangeWhatInfoShows) {
    const std::string flac = Make("File Band - File Song.flac", 44100, 16, 2, 0.5,
                                  {"--comment", "TITLE=Tag Song", "--add-comment", "ARTIST=Tag Band"});
    const struct {
        const char* source;
        const char* format;
        const char* shown;  // what --show then prints
        const char* info;   // what info then prints
    } steps[] = {
        {"name", "artist-title", "source:  name\nFile name format:     artist-title",
         "Artist:    File Band\nTitle:     File Song\n"},
        {"name", "title-artist", "source:  name\nFile name format:     title-artist",
         "Artist:    File Song\nTitle:     File Band\n"},
        {"tags", "title-artist", "source:  tags\nFile name format:     title-artist",
         "Artist:    Tag Band\nTitle:     Tag Song\n"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.source) + " " + s.format);
        ASSERT_EQ(Quelmar({"settings", "--source", s.source, "--format", s.format}).status, 0);
        // Another run of the manager reads them and keeps them.
        const CommandResult info = Quelmar({"info", flac});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find(s.info), std::string::npos) << info.out;
        const CommandResult shown = Quelmar({"settings", "--show"});
        EXPECT_NE(shown.out.find(s.shown), std::string::npos) << shown.out;
    }
    // A value that is none of the choices changes nothing.
    EXPECT_EQ(Quelmar({"settings", "--source", "sometimes"}).status, 2);
    EXPECT_NE(Quelmar({"settings", "--show"}).out.find("source:  tags"), std::string::npos);
}

// Values that are none of the choices (the dialog's OK with nothing chosen
// stores -1) are shown as not set, with what they act as.
TEST_F(CliTest, SettingsShowUnsetValuesAsTheDialogDoes) {
    {
        std::ofstream file(settings_.File(), std::ios::binary | std::ios::trunc);
        file << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quelmar\\Command line\\Quelmar]\r\n"
                "\"ArtistTitleSource\"=dword:ffffffff\r\n\"ArtistTitle_FileNameFormat\"=dword:ffffffff\r\n";
    }
    const CommandResult shown = Quelmar({"settings", "--show"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("source:  tags (not set)\nFile name format:     title-artist (not set)\n"),
              std::string::npos)
        << shown.out;
}

TEST_F(CliTest, SettingsShowWhereTheyAreKept) {
    const CommandResult shown = Quelmar({"settings", "--show"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("Kept in:              " + settings_.File() + ", key Software\\Quelmar\\Command line\\Quelmar\n"),
              std::string::npos)
        << shown.out;
}

TEST_F(CliTest, FfmpegOpensWhatLibsndfileCannot) {
    // libsndfile first in the order: the extension pass still gives M4A and
    // Matroska to FFmpeg, the only decoder that lists them.
    ASSERT_EQ(Quelmar({"order", "set", "libsndfile"}).status, 0);
    const std::string m4a = (work_.Path() / "Name Band - Name Song.m4a").string();
    const std::string mka = (work_.Path() / "Other Band - Other Song.mka").string();
    ASSERT_EQ(e2e::Run({QUELMAR_E2E_MAKE_COMPRESSED, m4a, "1.5", "Tag Title", "Tag Artist"}).status, 0);
    ASSERT_EQ(e2e::Run({QUELMAR_E2E_MAKE_COMPRESSED, mka, "1.2"}).status, 0);
    const CommandResult r = Quelmar({"info", m4a, mka});
    ASSERT_EQ(r.status, 0) << r.err;
    // Tags win over the file name; without tags the file name gives both.
    const std::regex expected(
        "Name Song\\.m4a\\n[^]*?Decoder: +FFmpeg decoder \\(zqffmpeg\\.so\\)\\nFormat: +48000 Hz, 16 bits, 2 channels\\n"
        "[^]*?Duration: +0:01\\.5\\d\\d\\nArtist: +Tag Artist\\nTitle: +Tag Title\\n[^]*?"
        "Other Song\\.mka\\n[^]*?Decoder: +FFmpeg decoder[^]*?Duration: +0:01\\.2\\d\\d\\n"
        "Artist: +Other Band\\nTitle: +Other Song\\n");
    EXPECT_TRUE(std::regex_search(r.out, expected)) << r.out;
    test::TempFolder out;
    const CommandResult c = Quelmar({"convert", "-q", "-t", "flac", "-r", "44100", "-d", out.String(), m4a, mka});
    ASSERT_EQ(c.status, 0) << c.err;
    for (const char* name : {"Name Band - Name Song.flac", "Other Band - Other Song.flac"}) {
        const std::string info = SoxInfo((out.Path() / name).string());
        EXPECT_EQ(info.substr(0, 9), "44100 16 ") << name << ": " << info;
    }
}

TEST_F(CliTest, BadInputsFailClearlyAndLeaveNoOutput) {
    test::TempFolder served;
    served.WriteFile("readme.txt", "plain text, no audio here\n");
    Server http(Server::kHttp, served.String());
    ASSERT_TRUE(http.Running());
    const std::string truncated = Make("cut.wav", 44100, 16, 2);
    fs::resize_file(truncated, 30);
    struct Case {
        std::string input;
        std::string reason;  // part of the message
    };
    const Case cases[] = {
        {(work_.Path() / "missing.wav").string(), "File not found"},
        {work_.WriteFile("notes.xyz", "just some text\n"), "no decoder reads this file"},
        {truncated, "cannot read"},
        {"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/x.wav", "Download of http://127.0.0.1"},
        {http.Url() + "readme.txt", "not audio that any decoder reads"},
        {http.Url() + "absent.flac", "404"},
        {"relative/but/missing.wav", "File not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        test::TempFolder out;
        for (const char* command : {"info", "convert"}) {
            std::vector<std::string> args = {command};
            if (std::string(command) == "convert") args.insert(args.end(), {"-d", out.String()});
            args.push_back(c.input);
            const CommandResult r = Quelmar(args);
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_NE(r.err.find(c.input), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        }
        EXPECT_TRUE(ListFolder(out.String()).empty());
    }
}

}  // namespace
}  // namespace quelmar::e2e

namespace quelmar::e2e {
namespace {

// The regular files below a folder, its download locks left out.
std::vector<std::string> FilesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && it->path().filename() != ".lock") files.push_back(it->path().string());
    return files;
}

// Starts the command with the environment given; the process id, or -1.
pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env) {
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// Starts the command with the environment given and waits until a download has
// left a file below `temp` or the command has ended (bounded only against a
// command that hangs before its download); the process id, or -1.
pid_t StartDownloading(std::vector<std::string> args, std::vector<std::string> env, const fs::path& temp) {
    const pid_t pid = Spawn(std::move(args), std::move(env));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (pid > 0 && FilesBelow(temp).empty() && std::chrono::steady_clock::now() < deadline) {
        siginfo_t ended{};  // WNOWAIT: the caller still reaps it
        if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pid;
}

// SIGINT and SIGTERM end a conversion with 130 and 143, and leave no partial
// file. The input is a download that never completes, so that the conversion
// cannot end on its own before the signal (a command that ignored the signal
// would finish with 1 once the download gives up, after a few seconds).
TEST_F(CliTest, InterruptedConversionLeavesNoPartialFile) {
    test::TempFolder served;
    Server stall(Server::kStall, served.String());
    ASSERT_TRUE(stall.Running());
    for (const auto& [sig, expected] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(expected);
        test::TempFolder out, temp;
        std::vector<std::string> env = Environment({"TMPDIR=" + temp.String(), "QUELMAR_DOWNLOAD_TIMEOUT=2"});
        const pid_t pid = StartDownloading({QUELMAR_E2E_CLI, "--plugins", plugins_.String(), "convert", "-q", "-r",
                                            "44100", "-t", "flac", "-d", out.String(), stall.Url() + "Long%20Song.wav"},
                                           env, temp.Path());
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(FilesBelow(temp.Path()).empty()) << "the download never started";
        ::kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), expected);
        EXPECT_EQ(ListFolder(out.String()), std::vector<std::string>());
        EXPECT_EQ(FilesBelow(temp.Path()), std::vector<std::string>());
    }
}

// An output that is a device or a FIFO is written to as a stream, with or
// without --force, and stays what it is. A container that the encoder cannot
// stream (AIFF, M4A) reaches it whole, once complete.
TEST_F(CliTest, OutputsThatAreDevicesOrFifosAreWrittenToNotReplaced) {
    const std::string in = Make("in.wav", 44100, 16, 2);
    // A null device of the test's own, and a link to it.
    test::TempFolder devices;
    const fs::path device = devices.Path() / "null";
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
    fs::create_symlink(device, devices.Path() / "null.wav");
    const struct {
        fs::path output;
        std::vector<std::string> options;
    } devicesCases[] = {
        {device, {}},
        {device, {"-f"}},
        {device, {"-n"}},
        {device, {"-t", "m4a"}},
        {devices.Path() / "null.wav", {"-f", "-t", "flac"}},
    };
    for (const auto& c : devicesCases) {
        SCOPED_TRACE(c.output.string() + (c.options.empty() ? "" : " " + c.options.back()));
        std::vector<std::string> args = {"convert", "-o", c.output.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(in);
        const CommandResult r = Quelmar(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("in.wav -> " + c.output.string()), std::string::npos) << r.out;
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status(device)));
    }
    EXPECT_TRUE(fs::is_symlink(devices.Path() / "null.wav"));
    EXPECT_EQ(ListFolder(devices.String()).size(), 2u);

    const fs::path fifo = work_.Path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const struct {
        const char* type;
        std::string magic;
        std::string info;  // what quelmar info shows of the bytes read
    } cases[] = {
        {"wav", "RIFF", " 22050 frames"},
        {"aiff", "FORM", " 22050 frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::string got;
        std::thread reader([&] {
            const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
            char buffer[65536];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
            if (fd >= 0) ::close(fd);
        });
        const CommandResult r = Quelmar({"convert", "-q", "-t", c.type, "-o", fifo.string(), in});
        // A reader still waiting for a writer (the command failed first) is let go.
        const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (unblock >= 0) ::close(unblock);
        reader.join();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_fifo(fifo));
        EXPECT_EQ(got.substr(0, c.magic.size()), c.magic);
        const CommandResult info = Quelmar({"info", work_.WriteFile(std::string("read.") + c.type, got)});
        EXPECT_NE(info.out.find(c.info), std::string::npos) << info.out << info.err;
    }
    EXPECT_EQ(ListFolder(work_.String()).size(), 4u) << "nothing else beside the FIFO";
}

// The output is compared with the input by the file it names, not by its name.
TEST_F(CliTest, AnOutputThatNamesTheInputAnotherWayIsRefused) {
    const std::string in = Make("in.wav", 44100, 16, 2);
    fs::create_hard_link(in, work_.Path() / "hard.wav");
    fs::create_symlink(in, work_.Path() / "soft.wav");
    fs::create_directory(work_.Path() / "sub");
    for (const std::string& output : {in, (work_.Path() / "hard.wav").string(), (work_.Path() / "soft.wav").string(),
                                      (work_.Path() / "sub" / ".." / "in.wav").string()}) {
        SCOPED_TRACE(output);
        const CommandResult r = Quelmar({"convert", "-f", "-r", "8000", "-o", output, in});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("would replace its input"), std::string::npos) << r.err;
        EXPECT_EQ(SoxInfo(in), "44100 16 2 22050");
    }
    EXPECT_TRUE(fs::is_symlink(work_.Path() / "soft.wav"));
}

// The temporary file of a conversion that a plug-in ended (it kills the process)
// or that kill -9 ended goes with the next run that writes into its folder; the
// temporary file of a run that is still going stays, and so do files of other
// programs.
TEST_F(CliTest, TemporaryFilesOfDeadRunsGoWithTheNextRunIntoTheirFolder) {
    plugins_.AddFixture("hostile", "zqhostile");
    const std::string hostileInput = work_.WriteFile("input.hx", "hostile input\n");
    const std::string in = Make("in.wav", 8000, 16, 1, 0.1);
    test::TempFolder out;
    auto temporaryFiles = [&out] {
        std::vector<std::string> found;
        for (const std::string& name : ListFolder(out.String()))
            if (std::regex_match(name, std::regex("\\..+\\.[a-z0-9]{10}\\.part"))) found.push_back(name);
        std::sort(found.begin(), found.end());
        return found;
    };
    // Each hostile run keeps notes of its own: a module that stopped a process is
    // not what this test is about.
    test::TempFolder notes;
    auto hostileRun = [&](const std::string& what, const std::string& name) {
        return Environment({"QUELMAR_HOSTILE=read " + what, "QUELMAR_HOSTILE_MARK=" + (notes.Path() / name).string(),
                            "QUELMAR_REGISTRY=" + (notes.Path() / (name + ".reg")).string()});
    };

    const CommandResult killed = e2e::Run({QUELMAR_E2E_CLI, "--plugins", plugins_.String(), "convert", "-o",
                                           (out.Path() / "dead.wav").string(), hostileInput},
                                          hostileRun("kill", "killed"));
    EXPECT_EQ(killed.status, -1) << "the plug-in did not kill the process: " << killed.err;
    const std::vector<std::string> dead = temporaryFiles();
    ASSERT_EQ(dead.size(), 1u);
    EXPECT_EQ(dead[0].rfind(".dead.wav.", 0), 0u) << dead[0];
    const std::string decoy = out.WriteFile(".notes.part", "not a temporary file of a run");

    // A run that waits inside the plug-in, its output begun.
    const pid_t live = Spawn({QUELMAR_E2E_CLI, "--plugins", plugins_.String(), "convert", "-o",
                              (out.Path() / "live.wav").string(), hostileInput},
                             hostileRun("wait", "waiting"));
    ASSERT_GT(live, 0);
    for (int i = 0; i < 12000 && !fs::exists(notes.Path() / "waiting"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(notes.Path() / "waiting")) << "the run never reached the plug-in";
    // That run, writing into the folder, has already removed the dead one's file.
    const std::vector<std::string> living = temporaryFiles();
    ASSERT_EQ(living.size(), 1u);
    EXPECT_EQ(living[0].rfind(".live.wav.", 0), 0u) << living[0];

    CommandResult next = Quelmar({"convert", "-q", "-o", (out.Path() / "next.wav").string(), in});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(temporaryFiles(), living);
    EXPECT_TRUE(fs::exists(decoy));

    ::kill(live, SIGKILL);
    int status = 0;
    waitpid(live, &status, 0);
    EXPECT_EQ(temporaryFiles(), living);
    next = Quelmar({"convert", "-q", "-o", (out.Path() / "last.wav").string(), in});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>());
    EXPECT_TRUE(fs::exists(decoy));

    // In the temporary folder, which other programs share, only the program's own
    // go (AIFF to standard output is written there first).
    test::TempFolder temp;
    temp.WriteFile(".other.abcdefghij.part", "another program's");
    std::vector<std::string> env = hostileRun("kill", "spooled");
    env.push_back("TMPDIR=" + temp.String());
    e2e::Run({QUELMAR_E2E_CLI, "--plugins", plugins_.String(), "convert", "-t", "aiff", "-o", "-", hostileInput}, env);
    std::vector<std::string> left = ListFolder(temp.String());
    ASSERT_EQ(left.size(), 2u);
    next = e2e::Run({QUELMAR_E2E_CLI, "--plugins", plugins_.String(), "convert", "-q", "-t", "aiff", "-o", "-", in},
                    {"TMPDIR=" + temp.String()});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(ListFolder(temp.String()), std::vector<std::string>{".other.abcdefghij.part"});
}

// A download of a process that a signal stops or kills: SIGTERM and SIGHUP
// remove its partial file at once; whatever a kill -9 leaves goes with the next
// process that downloads.
// A settings path at which stands no regular file (a link to a device, a FIFO)
// is left alone by every command, which says why its settings are not used; a
// FIFO never blocks the program.
TEST_F(CliTest, SettingsPathsThatAreNoFilesAreLeftAloneWithAWarning) {
    test::TempFolder top;
    const fs::path device = top.Path() / "null";
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
    const fs::path link = top.Path() / "linked.reg";
    fs::create_symlink(device, link);
    const fs::path fifo = top.Path() / "fifo.reg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string wav = Make("Settings Band - Settings Song.wav", 8000, 16, 1, 0.1);
    const struct {
        fs::path setting;
        fs::path standing;
        std::vector<std::string> args;
    } cases[] = {
        {link, device, {"info", wav}},
        {link, device, {"order", "reset"}},
        {fifo, fifo, {"settings", "--show"}},
        {fifo, fifo, {"settings", "--source", "name"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.string() + " " + c.args.front());
        const auto type = fs::symlink_status(c.standing).type();
        std::vector<std::string> args = {QUELMAR_E2E_CLI, "--plugins", plugins_.String()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandResult r = e2e::Run(args, {"QUELMAR_REGISTRY=" + c.setting.string()});
        EXPECT_NE(r.err.find("is a device, a FIFO or a socket, not a regular file; it is left alone"), std::string::npos)
            << r.err;
        EXPECT_EQ(fs::symlink_status(c.standing).type(), type);
    }
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(CliTest, DownloadsOfStoppedAndKilledProcessesGoAway) {
    test::TempFolder served;
    Server stall(Server::kStall, served.String());
    Server http(Server::kHttp, served.String());
    ASSERT_TRUE(stall.Running() && http.Running());
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(sig);
        test::TempFolder temp;
        std::vector<std::string> env = Environment({"TMPDIR=" + temp.String()});
        const pid_t pid = StartDownloading(
            {QUELMAR_E2E_CLI, "--plugins", plugins_.String(), "info", stall.Url() + "Long%20Song.wav"}, env,
            temp.Path());
        ASSERT_GT(pid, 0);
        ASSERT_FALSE(FilesBelow(temp.Path()).empty()) << "the download never started";
        ::kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        if (sig != SIGKILL) {
            EXPECT_EQ(FilesBelow(temp.Path()), std::vector<std::string>());
        }

        const CommandResult next = e2e::Run({QUELMAR_E2E_CLI, "--plugins", plugins_.String(), "info",
                                             http.Url() + "missing.wav"},
                                            {"TMPDIR=" + temp.String()});
        EXPECT_NE(next.status, 0);
        EXPECT_TRUE(ListFolder(temp.String()).empty()) << "left: " << ListFolder(temp.String()).size();
    }
}

}  // namespace
}  // namespace quelmar::e2e
