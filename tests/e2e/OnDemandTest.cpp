// The FFmpeg and libcurl plug-ins open their libraries on first use: starting the
// command-line host loads no FFmpeg and no libcurl until a file is decoded through
// FFmpeg or a URL is fetched, and a plug-in whose library is missing says so when
// it is used. The dynamic loader's own record (LD_DEBUG=files) shows what a run
// loaded.
#include <gtest/gtest.h>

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

    std::string MakeWav() {
        const std::string path = (work_.Path() / "Band - Song.wav").string();
        EXPECT_TRUE(Sox({"-n", "-r", "8000", "-b", "16", path, "synth", "0.2", "sine", "440"}));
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

    struct Case {
        const char* what;
        const char* first;  // the decoder tried first
        std::vector<std::string> args;
        bool ffmpeg;  // FFmpeg's libraries are loaded
        bool curl;    // libcurl is loaded
    };
    const Case cases[] = {
        {"list", "libsndfile", {"list", "-v"}, false, false},
        {"a WAV through libsndfile", "libsndfile", {"info", wav}, false, false},
        {"a WAV converted through libsndfile", "libsndfile",
         {"convert", "-q", "-r", "11025", "-o", (work_.Path() / "out.wav").string(), wav}, false, false},
        {"a WAV through FFmpeg", "ffmpeg", {"info", wav}, true, false},
        {"a URL", "libsndfile", {"info", http.Url() + "served.wav"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Quelmar(plugins, {"order", "set", c.first}).status, 0);
        const CommandResult r = Quelmar(plugins, c.args, {"LD_DEBUG=files"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("file=libavcodec.so") != std::string::npos, c.ffmpeg);
        EXPECT_EQ(r.err.find("file=libcurl") != std::string::npos, c.curl);
    }
}

TEST_F(OnDemandTest, AMissingLibraryIsReportedWhenThePluginIsUsed) {
    test::TempFolder plugins;
    CopyShippedPlugins(plugins, {"zqcurl", "zqffmpeg"});
    for (const char* plugin : {"zqcurl", "zqffmpeg"}) fs::remove(plugins.Path() / OnDemandLibraryOf(plugin));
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
}

}  // namespace
}  // namespace quelmar::e2e
