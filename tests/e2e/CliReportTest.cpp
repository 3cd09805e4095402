// SPDX-License-Identifier: MIT
// What the command-line host says about itself: the modules that did not load,
// how an input was resolved (--explain), the JSON documents (parsed back), the
// identities in list and order, and failures reported as such (an order that
// cannot be saved, output that cannot be written, a missing plug-in folder).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/E2eSupport.h"

namespace quelmar::e2e {
namespace {

using Json = nlohmann::json;

// Runs the command-line program in a process of its own and checks its exit status, its text and
// its JSON against each other and against what was put in the plug-in folder. Each test starts
// with the four shipped plug-ins in a fresh folder and with private settings, then adds what it
// needs: broken modules, an unreadable input, a local server or a settings file that cannot be
// saved. Text is matched by position or by whole lines, and JSON goes through one parsing helper
// that also checks the document's format name.
const char kSndfileGuid[] = "{FA55A354-A1C4-4D5B-8988-8B1D232047C9}";
// The same identity as the GUID with its last eight bytes reordered: the first two pairs are each
// swapped (8988 to 8889, 8B1D to 1d8b) and the last four bytes are reversed (232047C9 to
// c9472023). An edit to one constant needs the matching edit to the other.
const char kSndfileKey[] = "fa55a354-a1c4-4d5b-8889-1d8bc9472023";
const char kFfmpegGuid[] = "{347BA487-FA7B-4AC5-8749-D78EE1A41AB5}";

class CliReportTest : public ::testing::Test {
protected:
    void SetUp() override { CopyShippedPlugins(plugins_, {"zqsndfile", "zqsoxr", "zqcurl", "zqffmpeg"}); }

    // The plug-in folder is put before the given arguments, so args begins with the command or an
    // option. The entries of env are NAME=value strings for this run only.
    CommandResult Quelmar(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        args.insert(args.begin(), {QUELMAR_E2E_CLI, "--plugins", plugins_.String()});
        return e2e::Run(args, env);
    }

    // Parses standard output, failing the test when it is not one JSON document.
    static Json Parsed(const CommandResult& r) {
        // With exceptions switched off, a parse error gives a discarded value instead of throwing.
        // The check below must come before value(), which throws on anything that is not an
        // object.
        Json document = Json::parse(r.out, nullptr, false);
        EXPECT_FALSE(document.is_discarded()) << r.out;
        if (!document.is_discarded()) {
            EXPECT_EQ(document.value("format", ""), "quelmar/1");
        }
        return document;
    }

    std::string Wav(const std::string& name) {
        const std::string path = (work_.Path() / name).string();
        // The explicit "-t wav" makes the content WAV whatever the name ends in, which is what
        // lets tone.xyz below be a readable file with an unknown extension.
        EXPECT_TRUE(Sox({"-n", "-r", "48000", "-b", "16", "-c", "2", "-t", "wav", path, "synth", "0.2", "sine",
                         "440"}));
        return path;
    }

    test::PrivateSettings settings_;
    test::TempFolder plugins_;
    test::TempFolder work_;
};

// A module of each kind that fails, beside the shipped plug-ins.
TEST_F(CliReportTest, ListShowsTheModulesThatDidNotLoadAndWhy) {
    plugins_.WriteFile("zqjunk.so", "not a module");
    plugins_.AddFixture("load_undefined", "zqundefined");
    plugins_.AddFixture("load_no_ready", "zqnoready");
    plugins_.AddFixture("load_fault", "zqfault");
    plugins_.AddFixture("load_throw", "zqthrow");
    plugins_.AddFixture("load_throw_own_runtime", "zqthrowown");
    plugins_.AddFixture("load_false", "zqfalse");
    plugins_.AddFixture("load_init_fail", "zqinitfail");
    // The one fixture whose name does not begin with "zq", which is why it is expected as skipped
    // by the name filter and not as loaded.
    plugins_.AddFixture("load_decoder", "other");
    const struct {
        const char* file;
        const char* line;  // in the text, after the file's name
        const char* step;  // in the JSON
        const char* detail;
    } cases[] = {
        {"zqjunk.so", "not a module: ", "not-a-module", "zqjunk.so"},
        {"zqundefined.so", "not a module: ", "not-a-module", "quelmar_fixture_symbol_nobody_defines"},
        {"zqnoready.so", "entry point missing: ", "entry-point-missing", "QORV_PLUGIN_ReadyToFinish"},
        {"zqfault.so", "entry point faulted: ", "entry-point-faulted", "signal 11"},
        {"zqthrow.so", "entry point faulted: ", "entry-point-faulted", "fixture refuses"},
        {"zqthrowown.so", "entry point faulted: ", "entry-point-faulted", "C++ exception: fixture refuses"},
        {"zqfalse.so", "entry point failed: ", "entry-point-failed", "returned false"},
        {"other.so", "skipped by the name filter", "skipped-by-name", ""},
    };

    // Needs -v: modules left out by the name filter are listed only then, and other.so is among
    // the cases.
    const CommandResult text = Quelmar({"list", "-v"});
    ASSERT_EQ(text.status, 0) << text.err;
    const size_t problems = text.out.find("Modules that did not load:\n");
    ASSERT_NE(problems, std::string::npos) << text.out;
    // If the heading "Downloaders:" were missing, find would give npos and this would fail too.
    EXPECT_GT(problems, text.out.find("Downloaders:")) << "after the components";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The search starts at the problems heading, so a file name printed earlier among the
        // components does not count.
        const size_t at = text.out.find(std::string("  ") + c.file + ": " + c.line, problems);
        ASSERT_NE(at, std::string::npos) << text.out;
        // The detail must stand on the module's own line, hence the cut at the next line break.
        // The empty detail of other.so matches any line.
        EXPECT_NE(text.out.substr(at, text.out.find('\n', at) - at).find(c.detail), std::string::npos);
    }
    // This module loads; it is its component that fails to initialize. It therefore has a line of
    // another form and is left out of the table above.
    EXPECT_NE(text.out.find("  zqinitfail.so: component initfail: Initialize failed: fixture failure\n"),
              std::string::npos)
        << text.out;
    // The colon matters: the component list also names zqsndfile.so, but without one.
    EXPECT_EQ(text.out.find("zqsndfile.so: "), std::string::npos) << "modules that loaded are not listed";
    // The libraries that plug-ins open on first use are shown as what they are.
    const size_t libraries = text.out.find("Libraries that plug-ins open when first used:\n");
    ASSERT_NE(libraries, std::string::npos) << text.out;
    EXPECT_LT(libraries, problems);
    // The library must be named between the two headings. A missing name gives npos and fails here
    // as well.
    EXPECT_LT(text.out.find("  libquelmar-ffmpeg.so\n", libraries), problems);
    EXPECT_EQ(text.out.find("libquelmar-", problems), std::string::npos) << text.out;
    // Without -v the name filter's files stay out of it.
    EXPECT_EQ(Quelmar({"list"}).out.find("other.so"), std::string::npos);

    const CommandResult json = Quelmar({"list", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json document = Parsed(json);
    const Json& report = document["load_report"];
    EXPECT_EQ(report["folder"], plugins_.String());
    EXPECT_EQ(report["folder_found"], true);
    // Gives a null value for a file the report does not name, so that the is_object check in the
    // loop fails with the file's name in the trace.
    auto file = [&](const std::string& name) -> Json {
        for (const Json& f : report["files"])
            if (f["file"] == name) return f;
        return Json();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Json f = file(c.file);
        ASSERT_TRUE(f.is_object());
        EXPECT_EQ(f["step"], c.step);
        // An empty detail in the table stands for null in the JSON, not for an empty string.
        if (*c.detail) {
            EXPECT_NE(f["detail"].get<std::string>().find(c.detail), std::string::npos) << f.dump();
        } else {
            EXPECT_TRUE(f["detail"].is_null());
        }
    }
    const Json initfail = file("zqinitfail.so");
    // The file's step and its component's step are separate: a component that fails to initialize
    // leaves its module "loaded".
    EXPECT_EQ(initfail["step"], "loaded");
    ASSERT_EQ(initfail["components"].size(), 1u);
    EXPECT_EQ(initfail["components"][0]["step"], "initialize-failed");
    EXPECT_EQ(file("zqsndfile.so")["step"], "loaded");
}

TEST_F(CliReportTest, ListAndOrderShowIdentitiesAndJson) {
    const CommandResult text = Quelmar({"list"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(std::string(kSndfileGuid) + "  " + kSndfileKey), std::string::npos) << text.out;

    const Json list = Parsed(Quelmar({"list", "--json"}));
    ASSERT_EQ(list["decoders"].size(), 2u);
    // Sorted scan: the same default order on every machine.
    EXPECT_EQ(list["decoders"][0]["guid"], kFfmpegGuid);
    const Json& sndfile = list["decoders"][1];
    EXPECT_EQ(sndfile["name"], "libsndfile decoder");
    EXPECT_EQ(sndfile["module"], "zqsndfile.so");
    EXPECT_EQ(sndfile["guid"], kSndfileGuid);
    EXPECT_EQ(sndfile["order_key"], kSndfileKey);
    EXPECT_TRUE(sndfile["extensions"].is_array());
    ASSERT_EQ(list["converters"].size(), 1u);
    EXPECT_EQ(list["converters"][0]["default"], true);
    EXPECT_EQ(list["downloaders"][0]["default"], true);
    EXPECT_TRUE(list["encoders"].is_array());

    // order set takes a name, a GUID in any case, an order key or a module file.
    for (const std::string& name : {std::string("libsndfile decoder"), std::string("{fa55a354-a1c4-4d5b-8988-8b1d232047c9}"),
                                    std::string(kSndfileKey), std::string("zqsndfile.so")}) {
        SCOPED_TRACE(name);
        // Back to FFmpeg first, so that libsndfile at the front is the work of this pass and not
        // left over from the one before.
        ASSERT_EQ(Quelmar({"order", "reset"}).status, 0);
        const CommandResult set = Quelmar({"order", "set", name, "--json"});
        ASSERT_EQ(set.status, 0) << set.err;
        const Json order = Parsed(set);
        ASSERT_EQ(order["decoders"].size(), 2u);
        EXPECT_EQ(order["decoders"][0]["guid"], kSndfileGuid);
        // A new process reads the order from the settings, and its document must equal the one
        // that "order set" printed.
        EXPECT_EQ(Parsed(Quelmar({"order", "--json"})), order) << "as saved";
    }
}

TEST_F(CliReportTest, FailuresAreReportedAsFailures) {
    // An order that cannot be saved: a settings file that does not parse, one
    // that cannot be created.
    const std::string garbage = work_.WriteFile("garbage.reg", "this is [not a registry file\n");
    // /dev/null is not a folder, so no file can be created below it, whatever rights the test runs
    // with.
    for (const std::string& store : {garbage, std::string("/dev/null/settings.reg")}) {
        SCOPED_TRACE(store);
        const CommandResult r = Quelmar({"order", "set", "libsndfile"}, {"QUELMAR_REGISTRY=" + store});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("could not be saved"), std::string::npos) << r.err;
        // Nothing on standard output: an order that was not saved must not be printed as if it
        // were in effect.
        EXPECT_EQ(r.out, "");
    }
    // The file that could not be parsed keeps its content; a failed save must not overwrite it.
    EXPECT_EQ(ReadFile(garbage), "this is [not a registry file\n");

    // Output that cannot be written.
    for (const char* command : {"list", "order"}) {
        SCOPED_TRACE(command);
        // The two arguments after the script become $0 and $1, so the paths need no quoting of
        // their own, and exec makes the program's exit status the shell's. Every write to
        // /dev/full fails with "no space left", an error that buffered output may meet only when
        // it is flushed.
        const CommandResult r = e2e::Run({"/bin/sh", "-c",
                                          std::string("exec \"$0\" --plugins \"$1\" ") + command + " > /dev/full",
                                          QUELMAR_E2E_CLI, plugins_.String()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("could not be written"), std::string::npos) << r.err;
    }

    // A plug-in folder that does not exist.
    const CommandResult missing =
        e2e::Run({QUELMAR_E2E_CLI, "--plugins", (work_.Path() / "absent").string(), "list"});
    // A folder that is not there is an error, not an empty list with status 0.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;
}

TEST_F(CliReportTest, ExplainSaysHowEachInputWasResolved) {
    const std::string wav = Wav("tone.wav");
    const std::string odd = Wav("tone.xyz");  // an extension no decoder lists
    // The .wav name gets this file past the extension pass's filter, so both decoders try it and
    // refuse it there, and again in the pass for any file.
    const std::string junk = work_.WriteFile("junk.wav", std::string(4000, 'j'));
    test::TempFolder served;
    Sox({"-n", "-r", "44100", "-b", "16", "-c", "2", (served.Path() / "net.flac").string(), "synth", "0.2", "sine",
         "300"});
    Server http(Server::kHttp, served.String());
    ASSERT_TRUE(http.Running());
    const std::string url = http.Url() + "net.flac";

    // By extension: the first decoder that lists it opens it.
    CommandResult r = Quelmar({"info", "--explain", wav});
    ASSERT_EQ(r.status, 0) << r.err;
    // Matched as one block, so the order of the lines and the column widths are part of what is
    // checked. FFmpeg is chosen because no order has been saved in these settings.
    EXPECT_NE(r.out.find("How it was opened:\n  Path:        " + wav + " (local file)\n"
                         "  Pass 1:      decoders that list the file's extension\n"
                         "    FFmpeg decoder (zqffmpeg.so)       chosen\n"),
              std::string::npos)
        << r.out;

    // By the open pass, after both decoders passed over the extension.
    Json document = Parsed(Quelmar({"info", "--explain", "--json", odd}));
    const Json& oddInput = document["inputs"][0];
    EXPECT_EQ(oddInput["ok"], true);
    const Json& passes = oddInput["explanation"]["passes"];
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0]["by"], "extension");
    // A decoder that does not list the extension is reported as skipped, not as refused: it never
    // tried the file. The second pass ignores extensions, and there the first decoder takes it.
    for (const Json& d : passes[0]["decoders"]) EXPECT_EQ(d["verdict"], "skipped-extension");
    EXPECT_EQ(passes[1]["decoders"][0]["verdict"], "chosen");
    EXPECT_EQ(oddInput["format"]["sample_rate"], 48000);
    EXPECT_EQ(oddInput["explanation"]["conversion"]["needed"], false);

    // A URL: the downloader and where the data went, then the local file.
    document = Parsed(Quelmar({"info", "--explain", "--json", url}));
    const Json& net = document["inputs"][0];
    EXPECT_EQ(net["ok"], true) << net.dump();
    const Json& explanation = net["explanation"];
    // Two paths for one input: the URL as given, then the local file it was downloaded to. The
    // download's local_path must be the second of them, which ties the two parts of the
    // explanation together.
    ASSERT_EQ(explanation["paths"].size(), 2u);
    EXPECT_EQ(explanation["paths"][0]["kind"], "http");
    EXPECT_EQ(explanation["paths"][1]["kind"], "local-file");
    ASSERT_EQ(explanation["downloads"].size(), 1u);
    EXPECT_EQ(explanation["downloads"][0]["module"], "zqcurl.so");
    EXPECT_EQ(explanation["downloads"][0]["local_path"], explanation["paths"][1]["path"]);

    // No decoder reads it: every decoder's reason, with or without --explain.
    r = Quelmar({"info", junk});
    EXPECT_EQ(r.status, 1);
    for (const char* decoder : {"FFmpeg decoder (zqffmpeg.so) (by extension): refused: ",
                                "libsndfile decoder (zqsndfile.so) (by extension): refused: ",
                                "FFmpeg decoder (zqffmpeg.so) (any file): refused: ",
                                "libsndfile decoder (zqsndfile.so) (any file): refused: "})
        EXPECT_NE(r.err.find(decoder), std::string::npos) << decoder << "\n" << r.err;
    test::TempFolder out;
    const CommandResult convert = Quelmar({"convert", "-d", out.String(), junk});
    EXPECT_EQ(convert.status, 1);
    // One of the four reasons is enough here; it shows that convert reports them as info does.
    EXPECT_NE(convert.err.find("libsndfile decoder (zqsndfile.so) (any file): refused: "), std::string::npos)
        << convert.err;
    // The unreadable file comes first on purpose: the input after it must still be opened and
    // reported.
    document = Parsed(Quelmar({"info", "--explain", "--json", junk, wav}));
    ASSERT_EQ(document["inputs"].size(), 2u);
    EXPECT_EQ(document["inputs"][0]["ok"], false);
    EXPECT_EQ(document["inputs"][1]["ok"], true);
    for (const Json& pass : document["inputs"][0]["explanation"]["passes"])
        for (const Json& d : pass["decoders"]) {
            EXPECT_EQ(d["verdict"], "refused");
            // Each refusal in either pass must carry a reason that is not empty.
            EXPECT_FALSE(d["reason"].get<std::string>().empty());
        }
}

}  // namespace
}  // namespace quelmar::e2e
