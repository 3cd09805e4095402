// `quelmar info`: what a file or URL holds.
#include <cinttypes>
#include <cstdio>

#include "AudioInput.h"
#include "CommandLine.h"
#include "JsonOutput.h"
#include "Printable.h"
#include "ToolPlatform.h"
#include "quelmar/UrlText.h"

namespace quelmar::tool {

namespace {

const char kHelp[] =
    "Opens each file or http/https/ftp URL through the decoders in the user's\n"
    "order and shows the decoder that opened it, the sample format, the length\n"
    "and duration, and the artist and title. Where the file's tags lack them,\n"
    "artist and title come from the file name (\"Artist - Title.wav\"), as the\n"
    "artist/title settings say. --explain first shows how the input was resolved:\n"
    "the kind of path, the downloader and where the data went, each decoder of each\n"
    "pass with its verdict, and the conversion. --json prints one JSON document\n"
    "(docs/cli-json.md).\n";

// m:ss.mmm, or h:mm:ss.mmm from an hour on.
std::string Duration(uint64_t frames, int32_t rate) {
    if (rate <= 0) return "unknown";
    const uint64_t ms = frames / static_cast<uint64_t>(rate) * 1000 + frames % static_cast<uint64_t>(rate) * 1000 /
                                                                          static_cast<uint64_t>(rate);
    char text[64];
    if (ms >= 3600000)
        std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64, ms / 3600000,
                      ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    else
        std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ".%03" PRIu64, ms / 60000, ms / 1000 % 60,
                      ms % 1000);
    return text;
}

// The fields of an opened input, as `info` prints them.
Json InputJson(AudioInput& input) {
    Json entry = Json::object();
    entry["file"] = input.localPath;
    if (input.decoderName.empty()) {
        entry["decoder"] = nullptr;
    } else {
        Json decoder = Json::object();
        decoder["name"] = input.decoderName;
        decoder["module"] = input.decoderFile.empty() ? Json(nullptr) : Json(input.decoderFile);
        entry["decoder"] = decoder;
    }
    bool isFloat = false, exact = true;
    if (auto report = Query<ISourceReport>(input.stream)) {
        isFloat = report->IsFloatSource();
        exact = report->IsLengthExact();
    }
    Json format = FormatJson(input.format);
    format["float_source"] = isFloat;
    entry["format"] = format;
    const uint64_t bytes = input.length->GetByteLength();
    const int64_t block = input.length->GetBlockSize();
    const uint64_t frames = block > 0 ? bytes / static_cast<uint64_t>(block) : 0;
    const bool known = exact || frames != 0;
    entry["length_exact"] = exact;
    entry["bytes"] = known ? Json(bytes) : Json(nullptr);
    entry["frames"] = known ? Json(frames) : Json(nullptr);
    const int32_t rate = input.format.sampleRate;
    entry["duration_ms"] = known && rate > 0 ? Json(frames / uint64_t(rate) * 1000 + frames % uint64_t(rate) * 1000 /
                                                                                    uint64_t(rate))
                                             : Json(nullptr);
    if (auto track = Query<ITrackInfo>(input.stream)) {
        const char* artist = track->GetArtist();
        entry["artist"] = artist ? artist : "";
        const char* title = track->GetTitle();
        entry["title"] = title ? title : "";
    } else {
        entry["artist"] = nullptr;
        entry["title"] = nullptr;
    }
    return entry;
}

}  // namespace

int InfoCommand(const std::vector<std::string>& args, Context& context) {
    auto parser = CommandParser("info", kHelp, context);
    std::vector<std::string> inputs;
    parser->add_option("input", inputs, "a file, or an http, https or ftp URL")->type_name("FILE|URL")->required();
    bool explain = false, json = false;
    parser->add_flag("--explain", explain, "show how each input was resolved");
    parser->add_flag("--json", json, "print one JSON document");
    if (const int status = Parse(*parser, args); status >= 0) return status;
    std::string problem;

    Host host;
    if (!host.Start(context.pluginFolder, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        return kExitFailed;
    }
    int status = kExitOk;
    bool first = true;
    Json document = JsonDocument();
    document["inputs"] = Json::array();
    for (const std::string& argument : inputs) {
        AudioInput input;
        Explanation explanation;
        const bool opened = OpenInput(host, argument, nullptr, &input, &problem, &explanation);
        if (json) {
            Json entry = Json::object();
            entry["input"] = UrlWithoutUserInfo(argument);
            entry["ok"] = opened;
            if (opened) {
                Json details = InputJson(input);
                for (auto it = details.begin(); it != details.end(); ++it) entry[it.key()] = it.value();
            } else {
                entry["error"] = problem;
            }
            if (explain) entry["explanation"] = ExplanationJson(explanation);
            document["inputs"].push_back(entry);
            input.Close();
            if (!opened) status = kExitFailed;
            continue;
        }
        if (!opened) {
            if (explain) {
                if (!first) std::fprintf(Out(), "\n");
                first = false;
                std::fprintf(Out(), "Input:     %s\nHow it was tried:\n", Printable(UrlWithoutUserInfo(argument)).c_str());
                PrintExplanation(explanation);
                std::fflush(Out());
            }
            std::fprintf(stderr, "quelmar: cannot open %s: %s\n", Printable(UrlWithoutUserInfo(argument)).c_str(),
                         Printable(problem).c_str());
            status = kExitFailed;
            continue;
        }
        if (!first) std::fprintf(Out(), "\n");
        first = false;
        const AudioFormat& f = input.format;
        const uint64_t bytes = input.length->GetByteLength();
        const int64_t block = input.length->GetBlockSize();
        const uint64_t frames = block > 0 ? bytes / static_cast<uint64_t>(block) : 0;
        std::fprintf(Out(), "Input:     %s\n", Printable(UrlWithoutUserInfo(argument)).c_str());
        if (input.localPath != argument) std::fprintf(Out(), "File:      %s\n", Printable(input.localPath).c_str());
        if (!input.decoderName.empty())
            std::fprintf(Out(), "Decoder:   %s%s%s%s\n", input.decoderName.c_str(), input.decoderFile.empty() ? "" : " (",
                        input.decoderFile.c_str(), input.decoderFile.empty() ? "" : ")");
        // A source that cannot say otherwise is taken at its word: float samples
        // are integers, and a length is exact.
        bool isFloat = false, exact = true;
        if (auto report = Query<ISourceReport>(input.stream)) {
            // An interface of the wrapped source goes before the adapter's last
            // reference: the adapter cannot see its release.
            isFloat = report->IsFloatSource();
            exact = report->IsLengthExact();
        }
        std::fprintf(Out(), "Format:    %d Hz, %d bits%s, %d channel%s\n", f.sampleRate, f.bitsPerSample,
                    isFloat ? " float (delivered as integers)" : "", f.channels, f.channels == 1 ? "" : "s");
        if (!exact && frames == 0) {
            std::fprintf(Out(), "Length:    unknown\nDuration:  unknown\n");
        } else {
            const char* estimate = exact ? "" : " (estimated)";
            std::fprintf(Out(), "Length:    %" PRIu64 " bytes, %" PRIu64 " frames%s\n", bytes, frames, estimate);
            std::fprintf(Out(), "Duration:  %s%s\n", Duration(frames, f.sampleRate).c_str(), estimate);
        }
        if (auto track = Query<ITrackInfo>(input.stream)) {
            const char* artist = track->GetArtist();
            std::fprintf(Out(), "Artist:    %s\n", Printable(artist ? artist : "").c_str());
            const char* title = track->GetTitle();
            std::fprintf(Out(), "Title:     %s\n", Printable(title ? title : "").c_str());
        }
        if (explain) {
            std::fprintf(Out(), "How it was opened:\n");
            PrintExplanation(explanation);
        }
        input.Close();
    }
    if (json) PrintJson(document);
    return status;
}

}  // namespace quelmar::tool
