// `quelmar info`: what a file or URL holds.
#include <cinttypes>
#include <cstdio>

#include "AudioInput.h"
#include "CommandLine.h"
#include "Printable.h"
#include "quelmar/UrlText.h"

namespace quelmar::tool {

namespace {

const char kHelp[] =
    "Opens each file or http/https/ftp URL through the decoders in the user's\n"
    "order and shows the decoder that opened it, the sample format, the length\n"
    "and duration, and the artist and title. Where the file's tags lack them,\n"
    "artist and title come from the file name (\"Artist - Title.wav\"), as the\n"
    "artist/title settings say.\n";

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

}  // namespace

int InfoCommand(const std::vector<std::string>& args, Context& context) {
    auto parser = CommandParser("info", kHelp, context);
    std::vector<std::string> inputs;
    parser->add_option("input", inputs, "a file, or an http, https or ftp URL")->type_name("FILE|URL")->required();
    if (const int status = Parse(*parser, args); status >= 0) return status;
    std::string problem;

    Host host;
    if (!host.Start(context.pluginFolder, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        return kExitFailed;
    }
    int status = kExitOk;
    bool first = true;
    for (const std::string& argument : inputs) {
        AudioInput input;
        if (!OpenInput(host, argument, nullptr, &input, &problem)) {
            std::fprintf(stderr, "quelmar: cannot open %s: %s\n", Printable(UrlWithoutUserInfo(argument)).c_str(),
                         Printable(problem).c_str());
            status = kExitFailed;
            continue;
        }
        if (!first) std::printf("\n");
        first = false;
        const AudioFormat& f = input.format;
        const uint64_t bytes = input.length->GetByteLength();
        const int64_t block = input.length->GetBlockSize();
        const uint64_t frames = block > 0 ? bytes / static_cast<uint64_t>(block) : 0;
        std::printf("Input:     %s\n", Printable(UrlWithoutUserInfo(argument)).c_str());
        if (input.localPath != argument) std::printf("File:      %s\n", Printable(input.localPath).c_str());
        if (!input.decoderName.empty())
            std::printf("Decoder:   %s%s%s%s\n", input.decoderName.c_str(), input.decoderFile.empty() ? "" : " (",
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
        std::printf("Format:    %d Hz, %d bits%s, %d channel%s\n", f.sampleRate, f.bitsPerSample,
                    isFloat ? " float (delivered as integers)" : "", f.channels, f.channels == 1 ? "" : "s");
        if (!exact && frames == 0) {
            std::printf("Length:    unknown\nDuration:  unknown\n");
        } else {
            const char* estimate = exact ? "" : " (estimated)";
            std::printf("Length:    %" PRIu64 " bytes, %" PRIu64 " frames%s\n", bytes, frames, estimate);
            std::printf("Duration:  %s%s\n", Duration(frames, f.sampleRate).c_str(), estimate);
        }
        if (auto track = Query<ITrackInfo>(input.stream)) {
            const char* artist = track->GetArtist();
            std::printf("Artist:    %s\n", Printable(artist ? artist : "").c_str());
            const char* title = track->GetTitle();
            std::printf("Title:     %s\n", Printable(title ? title : "").c_str());
        }
        input.Close();
    }
    return status;
}

}  // namespace quelmar::tool
