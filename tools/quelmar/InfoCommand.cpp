// SPDX-License-Identifier: MIT
// `quelmar info`: what a file or URL holds.
#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "AudioInput.h"
#include "CommandLine.h"
#include "JsonOutput.h"
#include "Printable.h"
#include "StandardInput.h"
#include "ToolPlatform.h"
#include "core/platform/UrlText.h"

namespace quelmar::tool {

namespace {

// Opens the named inputs one after another and reports what each holds, as blocks of text or as
// one JSON document. InfoCommand first spools standard input if it is named, then starts the host;
// an input that fails sets the exit status but does not end the loop. Most details come from
// optional interfaces queried from the opened stream, and where one is missing a default, a null
// or a left-out line takes its place. The helpers return copies and let go of their interfaces,
// because those must be released before the input is closed. Text is printed as the loop runs, the
// JSON document after it.
const char kHelp[] =
    "Opens each file or http/https/ftp URL through the decoders in the user's\n"
    "order and shows the decoder that opened it, the sample format, the codec,\n"
    "container and bit rate, the length and duration, and the artist and title.\n"
    "'-' reads standard input. Where the file's tags lack them,\n"
    "artist and title come from the file name (\"Artist - Title.wav\"), as the\n"
    "artist/title settings say. --explain first shows how the input was resolved:\n"
    "the kind of path, the downloader and where the data went, each decoder of each\n"
    "pass with its verdict, and the conversion. --json prints one JSON document\n"
    "(docs/cli-json.md).\n";

// m:ss.mmm, or h:mm:ss.mmm from an hour on.
std::string Duration(uint64_t frames, int32_t rate) {
    // Also keeps the divisions below from dividing by zero.
    if (rate <= 0) return "unknown";
    // Whole seconds and the remaining frames are converted apart, so that a huge frame count is
    // not multiplied by 1000 first and cannot overflow that way. For 100000 frames at 44100 Hz: 2
    // seconds give 2000, the 11800 frames left give 267, and the result reads 0:02.267.
    const uint64_t ms = frames / static_cast<uint64_t>(rate) * 1000 + frames % static_cast<uint64_t>(rate) * 1000 /
                                                                          static_cast<uint64_t>(rate);
    char text[64];
    // From 3600000 ms on the hour is shown: 3599999 gives 59:59.999 and 3600000 gives 1:00:00.000.
    if (ms >= 3600000)
        std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64, ms / 3600000,
                      ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    else
        std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ".%03" PRIu64, ms / 60000, ms / 1000 % 60,
                      ms % 1000);
    return text;
}

// What a picture kind is called.
const char* PictureKindName(int32_t kind) {
    // Indexed by the kind, so the order matters: it is that of the picture types in ID3v2 and
    // FLAC. Kind 3 is "front cover" and 20 the last; -1 or 21 falls back to "other".
    static const char* const kNames[] = {
        "other", "file icon", "other file icon", "front cover", "back cover", "leaflet page", "media",
        "lead artist", "artist", "conductor", "band", "composer", "lyricist", "recording location",
        "during recording", "during performance", "screen capture", "bright coloured fish", "illustration",
        "band logo", "publisher logo"};
    return kind >= 0 && kind < int32_t(std::size(kNames)) ? kNames[kind] : "other";
}

// The input's tags and pictures, when its source lists them.
struct TagListing {
    // False when the source offers no tag list at all, which is reported differently from a list
    // that is empty.
    bool known = false;
    // Names with values in the source's order; a name may occur more than once.
    std::vector<std::pair<std::string, std::string>> texts;
    struct Picture {
        int32_t kind;
        std::string mimeType, description;
        // The size only; the picture's data is not kept.
        int32_t bytes;
    };
    std::vector<Picture> pictures;
};

// Copies all texts into strings, so the listing stays usable after the interface is released on
// return and after the input is closed.
TagListing ListTags(const AudioInput& input) {
    TagListing listing;
    auto list = Query<ITagList>(input.stream);
    if (!list) return listing;
    listing.known = true;
    for (int32_t i = 0; i < list->GetTagCount(); ++i) {
        const char* name = list->GetTagName(i);
        const char* value = list->GetTagValue(i);
        // An entry lacking its name or value is dropped whole, while empty texts are kept.
        if (name && value) listing.texts.emplace_back(name, value);
    }
    for (int32_t i = 0; i < list->GetPictureCount(); ++i) {
        int32_t kind = 0, size = 0;
        const char *mime = nullptr, *description = nullptr;
        // The null argument leaves out the picture's data, as only its description and size are
        // wanted.
        if (list->GetPicture(i, &kind, &mime, &description, nullptr, &size))
            listing.pictures.push_back({kind, mime ? mime : "", description ? description : "", size});
    }
    return listing;
}

// "tags": each name with its values; "pictures": what each picture is;
// "has_picture". All null when the source does not list its tags.
void AddTagJson(const TagListing& listing, Json* entry) {
    if (!listing.known) {
        (*entry)["tags"] = nullptr;
        (*entry)["pictures"] = nullptr;
        (*entry)["has_picture"] = nullptr;
        return;
    }
    Json tags = Json::object();
    for (const auto& [name, value] : listing.texts) {
        const std::string& key = name;
        // A value is stored in an array even if it is the only one, so readers meet one shape: two
        // ARTIST tags give "ARTIST": ["A", "B"], one gives ["A"].
        if (!tags.contains(key)) tags[key] = Json::array();
        tags[key].push_back(value);
    }
    Json pictures = Json::array();
    for (const auto& p : listing.pictures)
        pictures.push_back({{"kind", PictureKindName(p.kind)}, {"mime_type", p.mimeType},
                            {"description", p.description}, {"bytes", p.bytes}});
    (*entry)["tags"] = tags;
    (*entry)["pictures"] = pictures;
    (*entry)["has_picture"] = !listing.pictures.empty();
}

// The tags beyond artist and title, one line each, and the pictures.
void PrintTags(const TagListing& listing) {
    // Prints nothing when the source has no tag list, whereas a list without pictures leads to
    // "none" below: the first is not known, the second is.
    if (!listing.known) return;
    const char* label = "Tags:      ";
    for (const auto& [name, value] : listing.texts) {
        // These two have lines of their own in the text form. The comparison is exact, so a name
        // in other case is printed here.
        if (name == "ARTIST" || name == "TITLE") continue;
        std::fprintf(Out(), "%s%s=%s\n", label, Printable(name).c_str(), Printable(value).c_str());
        // Only the first line printed carries the label; later ones get blanks of the same width,
        // 11 characters. As this comes after the print, a skipped ARTIST or TITLE does not use the
        // label up.
        label = "           ";
    }
    if (listing.pictures.empty()) {
        std::fprintf(Out(), "Picture:   none\n");
        return;
    }
    label = "Picture:   ";
    for (const auto& p : listing.pictures) {
        std::fprintf(Out(), "%s%s, %s, %d bytes\n", label, PictureKindName(p.kind),
                    Printable(p.mimeType.empty() ? "no type" : p.mimeType).c_str(), p.bytes);
        label = "           ";
    }
}

// The fields of an opened input, as `info` prints them.
// Artist and title as the adapter gives them, or for standard input, whose file
// name is a temporary one, as the file's own tags give them; null without track
// info.
std::pair<Json, Json> ArtistTitle(AudioInput& input, bool fromStandardInput) {
    // Both values are null when the interface is missing, and both are strings otherwise, empty
    // where a value is absent. InfoCommand relies on this when it tests only the artist for null.
    if (fromStandardInput) {
        auto tags = Query<ITrackTags>(input.stream);
        if (!tags) return {nullptr, nullptr};
        const char* artist = tags->GetTag(kTagArtist);
        const char* title = tags->GetTag(kTagTitle);
        return {artist ? artist : "", title ? title : ""};
    }
    auto track = Query<ITrackInfo>(input.stream);
    if (!track) return {nullptr, nullptr};
    const char* artist = track->GetArtist();
    const char* title = track->GetTitle();
    return {artist ? artist : "", title ? title : ""};
}

// The depth of the file's stored samples, or 0 when the source does not say.
int32_t StoredBits(AudioInput& input) {
    auto depth = Query<IStoredDepth>(input.stream);
    return depth ? depth->GetStoredBits() : 0;
}

// The sample depth as `info` shows it: the delivered one, and the stored one
// where the file holds floating point or another depth.
std::string Depth(int32_t delivered, int32_t stored, bool isFloat) {
    // Stored 24 and delivered 16 give "24 bits (delivered as 16)"; float with stored 32 and
    // delivered 24 gives "32 bits float (delivered as 24-bit integers)"; stored 0 means not said,
    // so the delivered depth is shown alone.
    const int32_t held = stored > 0 ? stored : delivered;
    const std::string bits = std::to_string(held) + " bits";
    if (isFloat) return bits + " float (delivered as " + std::to_string(delivered) + "-bit integers)";
    if (held != delivered) return bits + " (delivered as " + std::to_string(delivered) + ")";
    return bits;
}

// Expects an input that was opened: the length interface is used without a test.
Json InputJson(AudioInput& input, bool fromStandardInput) {
    Json entry = Json::object();
    entry["file"] = input.localPath.empty() ? Json(nullptr) : Json(input.localPath);
    if (input.decoderName.empty()) {
        entry["decoder"] = nullptr;
    } else {
        Json decoder = Json::object();
        decoder["name"] = input.decoderName;
        decoder["module"] = input.decoderFile.empty() ? Json(nullptr) : Json(input.decoderFile);
        entry["decoder"] = decoder;
    }
    // These values hold when the source makes no report: integer samples and an exact length.
    bool isFloat = false, exact = true;
    if (auto report = Query<ISourceReport>(input.stream)) {
        isFloat = report->IsFloatSource();
        exact = report->IsLengthExact();
    }
    Json format = FormatJson(input.format);
    format["float_source"] = isFloat;
    const int32_t stored = StoredBits(input);
    // A depth of 0 means that the source does not say, so it becomes null and not a number.
    format["stored_bits_per_sample"] = stored ? Json(stored) : Json(nullptr);
    entry["format"] = format;
    const uint64_t bytes = input.length->GetByteLength();
    const int64_t block = input.length->GetBlockSize();
    // Counts whole frames: 1000002 bytes in blocks of 4 give 250000, the rest being dropped. A
    // block size of 0 gives 0 frames instead of a division by zero.
    const uint64_t frames = block > 0 ? bytes / static_cast<uint64_t>(block) : 0;
    // Zero frames with an inexact length means that the length is not known, and bytes, frames and
    // duration become null. An exact zero is an empty input and stays 0; an inexact count above
    // zero is an estimate, marked by length_exact.
    const bool known = exact || frames != 0;
    entry["length_exact"] = exact;
    entry["bytes"] = known ? Json(bytes) : Json(nullptr);
    entry["frames"] = known ? Json(frames) : Json(nullptr);
    const int32_t rate = input.format.sampleRate;
    // Split into seconds and remaining frames as in Duration, so that the multiplication by 1000
    // does not overflow; an unusable rate gives null.
    entry["duration_ms"] = known && rate > 0 ? Json(frames / uint64_t(rate) * 1000 + frames % uint64_t(rate) * 1000 /
                                                                                    uint64_t(rate))
                                             : Json(nullptr);
    auto codec = Query<ISourceCodec>(input.stream);
    // Null and empty texts both become null, so a reader of the JSON has one case for a missing
    // name.
    auto name = [](const char* text) { return text && *text ? Json(text) : Json(nullptr); };
    entry["codec"] = codec ? name(codec->GetCodecName()) : Json(nullptr);
    entry["container"] = codec ? name(codec->GetContainerName()) : Json(nullptr);
    // A bit rate of 0 is treated as not known.
    entry["bitrate"] = codec && codec->GetBitrate() ? Json(codec->GetBitrate()) : Json(nullptr);
    const auto [artist, title] = ArtistTitle(input, fromStandardInput);
    entry["artist"] = artist;
    entry["title"] = title;
    AddTagJson(ListTags(input), &entry);
    return entry;
}

}  // namespace

int InfoCommand(const std::vector<std::string>& args, Context& context) {
    auto parser = CommandParser("info", kHelp, context);
    std::vector<std::string> inputs;
    parser->add_option("input", inputs, "a file, an http, https or ftp URL, or '-' for standard input")
        ->type_name("FILE|URL")->required();
    bool explain = false, json = false;
    parser->add_flag("--explain", explain, "show how each input was resolved");
    parser->add_flag("--json", json, "print one JSON document");
    if (const int status = Parse(*parser, args); status >= 0) return status;
    std::string problem;
    StandardInput standardInput;
    // Done before the host starts, so a failure here costs no loading of plug-ins.
    if (!standardInput.SpoolIfNamed(inputs, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        // The exit code hangs on the wording of the message: one containing "only once" is a usage
        // error. Changing that phrase where the message is made changes the exit code here.
        return problem.find("only once") != std::string::npos ? kExitUsage : kExitFailed;
    }

    // Declared after standardInput and before the inputs of the loop, so the inputs go first, then
    // the host stops, and the spooled input is released last.
    Host host;
    if (!host.Start(context.pluginFolder, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        return kExitFailed;
    }
    // Changes only to kExitFailed, so one failed input marks the whole run even if later ones
    // open.
    int status = kExitOk;
    bool first = true;
    Json document = JsonDocument();
    document["inputs"] = Json::array();
    for (const std::string& argument : inputs) {
        // New for each argument, so no stream and no explanation carries over from the one before.
        AudioInput input;
        Explanation explanation;
        const bool fromStandardInput = StandardInput::Names(argument);
        // The explanation is recorded whether or not --explain was given; the option decides only
        // whether it is shown.
        const bool opened = OpenInput(host, standardInput.Open(argument), nullptr, &input, &problem, &explanation);
        // The copy of standard input is no file of the user's.
        const std::string shown = fromStandardInput ? StandardInput::kName : UrlWithoutUserInfo(argument);
        if (fromStandardInput) {
            // Messages and the explanation name it stdin, not its copy.
            input.localPath.clear();
            // Replaces every occurrence, searching again from the start after each. This ends
            // because the replaced path is gone from the text; it would not if the shown name
            // contained the path.
            auto rename = [&standardInput](std::string& text) {
                for (size_t at; (at = text.find(standardInput.Path())) != std::string::npos;)
                    text.replace(at, standardInput.Path().size(), StandardInput::kName);
            };
            // Only on failure, since the text may otherwise be left from an earlier input.
            if (!opened) rename(problem);
            for (Explanation::Path& path : explanation.paths) rename(path.text);
            for (Explanation::Decoder& decoder : explanation.decoders) rename(decoder.error);
        }
        if (json) {
            Json entry = Json::object();
            // Repeats standard input's argument as it was given, so that a script can match
            // entries to its arguments; the text form prints the name for people instead.
            entry["input"] = fromStandardInput ? argument : UrlWithoutUserInfo(argument);
            entry["ok"] = opened;
            if (opened) {
                Json details = InputJson(input, fromStandardInput);
                // Merged into the entry itself, so the details stand beside "input" and "ok" and
                // not one level down.
                for (auto it = details.begin(); it != details.end(); ++it) entry[it.key()] = it.value();
            } else {
                entry["error"] = problem;
            }
            if (explain) entry["explanation"] = ExplanationJson(explanation);
            document["inputs"].push_back(entry);
            input.Close();
            // Nothing goes to the error stream here: the reason is in the entry's "error".
            if (!opened) status = kExitFailed;
            continue;
        }
        if (!opened) {
            if (explain) {
                // The flag tracks whether a block was printed, which puts a blank line between
                // blocks but not before the first. A failed input without --explain prints no
                // block and leaves it alone.
                if (!first) std::fprintf(Out(), "\n");
                first = false;
                std::fprintf(Out(), "Input:     %s\nHow it was tried:\n", Printable(shown).c_str());
                PrintExplanation(explanation);
                // The error line below goes to another stream; without the flush it could appear
                // before the explanation that leads up to it.
                std::fflush(Out());
            }
            std::fprintf(stderr, "quelmar: cannot open %s: %s\n", Printable(shown).c_str(),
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
        std::fprintf(Out(), "Input:     %s\n", Printable(shown).c_str());
        // Shown only when the path that was opened differs from the argument, as for a URL whose
        // data went to a local copy.
        if (!fromStandardInput && input.localPath != argument) std::fprintf(Out(), "File:      %s\n", Printable(input.localPath).c_str());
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
        // Takes the float flag read above, which is why the line is put together only after the
        // report.
        const std::string depth = Depth(f.bitsPerSample, StoredBits(input), isFloat);
        std::fprintf(Out(), "Format:    %d Hz, %s, %d channel%s\n", f.sampleRate, depth.c_str(), f.channels,
                     f.channels == 1 ? "" : "s");
        // The interface lives only as long as this block and so is released before the input is
        // closed.
        if (auto codec = Query<ISourceCodec>(input.stream)) {
            const std::string name = codec->GetCodecName() ? codec->GetCodecName() : "";
            const std::string container = codec->GetContainerName() ? codec->GetContainerName() : "";
            const uint32_t bitrate = codec->GetBitrate();
            // The line is dropped when name, container and bit rate are all missing; with any of
            // them a missing name reads "unknown". The rate is rounded to the nearest thousand:
            // 127600 gives (127600 + 500) / 1000 = 128 kb/s.
            if (!name.empty() || !container.empty() || bitrate)
                std::fprintf(Out(), "Codec:     %s%s%s%s\n", name.empty() ? "unknown" : name.c_str(),
                            container.empty() ? "" : (" in " + container).c_str(),
                            bitrate ? ", " : "", bitrate ? (std::to_string((bitrate + 500) / 1000) + " kb/s").c_str() : "");
        }
        // The same rule as in InputJson: an inexact length of zero frames is unknown, an exact one
        // is printed as 0.
        if (!exact && frames == 0) {
            std::fprintf(Out(), "Length:    unknown\nDuration:  unknown\n");
        } else {
            const char* estimate = exact ? "" : " (estimated)";
            std::fprintf(Out(), "Length:    %" PRIu64 " bytes, %" PRIu64 " frames%s\n", bytes, frames, estimate);
            std::fprintf(Out(), "Duration:  %s%s\n", Duration(frames, f.sampleRate).c_str(), estimate);
        }
        // Testing the artist is enough, since both are null together. An empty string is not null,
        // so its line is printed with nothing after the label.
        if (const auto [artist, title] = ArtistTitle(input, fromStandardInput); !artist.is_null()) {
            std::fprintf(Out(), "Artist:    %s\n", Printable(artist.get<std::string>()).c_str());
            std::fprintf(Out(), "Title:     %s\n", Printable(title.get<std::string>()).c_str());
        }
        PrintTags(ListTags(input));
        if (explain) {
            std::fprintf(Out(), "How it was opened:\n");
            PrintExplanation(explanation);
        }
        // Comes after the last query, when the interfaces taken from the stream above have been
        // released.
        input.Close();
    }
    // Printed once after the loop, also when inputs failed, so the output remains one complete
    // document.
    if (json) PrintJson(document);
    return status;
}

}  // namespace quelmar::tool
