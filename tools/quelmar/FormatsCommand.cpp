// SPDX-License-Identifier: MIT
// `quelmar formats`: which file extensions the components read and write, and
// for those written, the sample formats and the settings the encoder takes.
// Everything comes from what the components report: their extension lists,
// the formats their sinks accept and their sinks' settings.
#include <algorithm>
#include <cstdio>
#include <map>

#include "CommandLine.h"
#include "Host.h"
#include "JsonOutput.h"
#include "ToolPlatform.h"
#include "quelmar/Text.h"

namespace quelmar::tool {

namespace {

// Builds a table from file extension to the components that read and write it, then prints it as
// text or JSON. Gather merges the extension lists and has Probe question the first encoder of a
// written extension; PrintText and ContainersJson only read the result. Probe learns what an
// encoder takes by trial: it has a new sink made for each question and compares the format the
// sink answers with the one it asked for. The table holds references to the host's components, so
// FormatsCommand declares it after the Host and it is released before the Host stops the manager.
const char kHelp[] =
    "Lists each file extension that a decoder reads or an encoder writes, with the\n"
    "components that read and write it (decoders in the order in which they are\n"
    "tried; convert uses the first encoder). For a written one: the sample rates,\n"
    "bits per sample and channels that its encoder takes as they are (others are\n"
    "converted to the nearest it takes), and the settings it takes (-B, -Q,\n"
    "--compression) with their ranges and defaults. --json prints one JSON\n"
    "document (docs/cli-json.md).\n";

// The rates, depths and channel counts a sink is asked about.
constexpr int32_t kRates[] = {8000,  11025, 12000, 16000,  22050,  24000,  32000,  44100,
                              48000, 64000, 88200, 96000, 176400, 192000, 352800, 384000};
// A depth counts only if the sink hands it back unchanged: one that answers 24 when asked for 32
// is listed for 24, not for 32.
constexpr int32_t kBits[] = {8, 16, 24, 32};
// Must stay ascending, because Probe keeps the last count that passes as the maximum. Counts
// between the entries are not tried, so a sink that takes up to 100 channels is shown with 64.
constexpr int32_t kChannels[] = {1, 2, 3, 4, 5, 6, 7, 8, 16, 32, 64, 255};

// Ties the id that a sink is asked about to the name used in JSON and the option shown to the
// user.
struct Setting {
    int32_t id;
    const char* name;
    const char* option;
};
constexpr Setting kSettings[] = {{kEncoderBitrate, "bitrate", "--bitrate"},
                                 {kEncoderQuality, "quality", "--quality"},
                                 {kEncoderCompression, "compression", "--compression"}};

// What the probe found out about one encoder for one extension. Empty lists and a maximum of 0
// mean that nothing asked for was taken unchanged.
struct Written {
    std::vector<int32_t> rates, bits;
    int32_t maxChannels = 0;
    struct Taken {
        // Points into kSettings, which has static storage, so it stays valid when the container is
        // moved or copied.
        const Setting* setting;
        EncoderSettingRange range;
        // A copy of range.text, made while the sink that supplied it is still held; the printing
        // code uses this one and not the pointer in range.
        std::string text;
    };
    std::vector<Taken> settings;
};

// One row of the table. The extension is in lower case, and a component appears at most once in
// each of the two lists.
struct Container {
    std::string extension;
    std::vector<Ptr<IComponent>> readers, writers;
    bool probed = false;  // written has what the first writer's sinks said
    Written written;
};

// A sink of `encoder` for `format` with the container set; null when it makes
// none.
Ptr<IUnknown> ProbeSink(IComponent* encoder, const std::string& container, const AudioFormat& format) {
    auto sinks = Query<IEncoder>(encoder);
    Ptr<IUnknown> sink;
    // A call that reports success but leaves the pointer null counts as no sink, so callers have
    // one case to test.
    if (!sinks || !sinks->GetSinkFactory() || !sinks->GetSinkFactory()->CreateSink(sink.OutVoid(), &format, 0) ||
        !sink)
        return Ptr<IUnknown>();
    // Set before the sink is asked anything, since one encoder may write several extensions and
    // answer differently for each. The result is ignored: a sink that does not know this control
    // is still probed.
    if (auto stream = Query<IAudioStream>(sink)) stream->Control(kControlSetContainer, const_cast<char*>(container.c_str()));
    return sink;
}

// What the sink accepts of `format` for the container, or false.
bool Accepted(IComponent* encoder, const std::string& container, const AudioFormat& format, AudioFormat* out) {
    // True means only that the sink answered. The answer in *out may differ from the format asked
    // for, so callers compare the field they are varying.
    Ptr<IUnknown> sink = ProbeSink(encoder, container, format);
    auto stream = Query<IAudioStream>(sink);
    return stream && stream->Control(kControlGetAcceptedFormat, out);
}

// Varies one property at a time: 16 rates, 4 depths and 12 channel counts take 32 sinks, and one
// more serves the settings, where all combinations would take 768. The price is that a listed rate
// and a listed depth have not been tried together unless one of them was the fixed value.
void Probe(IComponent* encoder, const std::string& container, Written* w) {
    AudioFormat accepted{};
    for (int32_t rate : kRates)
        if (Accepted(encoder, container, {rate, 16, 2}, &accepted) && accepted.sampleRate == rate)
            w->rates.push_back(rate);
    // The fixed rate for the remaining questions: 44100 if it passed, otherwise the highest that
    // did, so an encoder that takes only 8000 and 16000 is asked at 16000. If no rate passed,
    // 44100 is still used, as the settings may be described all the same.
    const int32_t rate = w->rates.empty() ? 44100 : (std::find(w->rates.begin(), w->rates.end(), 44100) !=
                                                             w->rates.end()
                                                         ? 44100
                                                         : w->rates.back());
    for (int32_t bits : kBits)
        if (Accepted(encoder, container, {rate, bits, 2}, &accepted) && accepted.bitsPerSample == bits)
            w->bits.push_back(bits);
    for (int32_t channels : kChannels)
        if (Accepted(encoder, container, {rate, 16, channels}, &accepted) && accepted.channels == channels)
            w->maxChannels = channels;
    // The settings of a stereo input at the rate the probe took.
    Ptr<IUnknown> sink = ProbeSink(encoder, container, {rate, 16, 2});
    if (auto settings = Query<IEncoderSettings>(sink)) {
        for (const Setting& s : kSettings) {
            EncoderSettingRange range{};
            // A setting that the sink does not describe is left out, and a null description
            // becomes an empty one.
            if (settings->DescribeSetting(s.id, &range)) w->settings.push_back({&s, range, range.text ? range.text : ""});
        }
    }
}

// Changes only A to Z, independent of the locale; other bytes, such as those of UTF-8 sequences,
// stay as they are.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Keys are lower case, so a component listing "WAV" and another listing "wav" meet in one entry,
// and the map hands the entries out sorted by extension.
std::vector<Container> Gather(const Host& host) {
    std::map<std::string, Container> byExtension;
    auto add = [&](const Ptr<IComponent>& component, bool writes) {
        for (const std::string& e : Host::Extensions(component.Get())) {
            Container& c = byExtension[Lower(e)];
            c.extension = Lower(e);
            auto& list = writes ? c.writers : c.readers;
            // A component that lists one extension twice, perhaps in different case, would
            // otherwise be named twice.
            if (std::none_of(list.begin(), list.end(), [&](const Ptr<IComponent>& c) { return c.Get() == component.Get(); }))
                list.push_back(component);
        }
    };
    // The order of these loops becomes the order in the lists: decoders as they are tried,
    // encoders as they were discovered. The front writer is therefore the first encoder
    // discovered.
    for (const Ptr<IComponent>& decoder : host.Decoders()) add(decoder, false);
    for (const Ptr<IComponent>& encoder : host.Components(kTypeEncoder)) add(encoder, true);
    std::vector<Container> result;
    for (auto& [extension, container] : byExtension) {
        if (!container.writers.empty()) {
            // Only the first writer is asked, so the formats and settings shown say nothing about
            // the others.
            Probe(container.writers.front().Get(), extension, &container.written);
            container.probed = true;
        }
        // The binding refers to the map's own value, so this moves it; the extension is kept
        // because the container has its own copy besides the key.
        result.push_back(std::move(container));
    }
    return result;
}

std::string Names(const std::vector<Ptr<IComponent>>& components) {
    std::string text;
    for (const Ptr<IComponent>& c : components) {
        if (!text.empty()) text += ", ";
        text += c->GetName() ? c->GetName() : "?";
    }
    return text.empty() ? "-" : text;
}

template <class T>
std::string Joined(const std::vector<T>& values, const char* separator) {
    std::string text;
    // The separator goes before each value but the first: 8, 16 and 24 with "/" give "8/16/24".
    for (const T& v : values) text += (text.empty() ? "" : separator) + std::to_string(v);
    return text;
}

void PrintText(const std::vector<Container>& containers) {
    for (const Container& c : containers) {
        std::fprintf(Out(), "%-6s read by: %s\n", c.extension.c_str(), Names(c.readers).c_str());
        if (c.writers.empty()) continue;
        std::fprintf(Out(), "       written by: %s\n", Names(c.writers).c_str());
        const Written& w = c.written;
        // Without an accepted rate the format line is left out, but settings are still listed
        // below.
        if (!w.rates.empty())
            std::fprintf(Out(), "       takes %s Hz; %s bits; 1 to %d channels\n", Joined(w.rates, " ").c_str(),
                        Joined(w.bits, "/").c_str(), w.maxChannels);
        // The default appears only when it is in force; otherwise the line goes straight from the
        // range to the description.
        for (const Written::Taken& t : w.settings)
            std::fprintf(Out(), "       %s %d .. %d%s%s: %s\n", t.setting->option, t.range.lowest, t.range.highest,
                        t.range.inForce ? ", default " : "",
                        t.range.inForce ? std::to_string(t.range.defaultValue).c_str() : "", t.text.c_str());
    }
}

Json ContainersJson(const Host& host, const std::vector<Container>& containers) {
    Json list = Json::array();
    for (const Container& c : containers) {
        Json entry = Json::object();
        entry["extension"] = c.extension;
        entry["read"] = Json::array();
        for (const Ptr<IComponent>& r : c.readers) entry["read"].push_back(ComponentJson(host, r.Get()));
        entry["write"] = Json::array();
        for (const Ptr<IComponent>& w : c.writers) entry["write"].push_back(ComponentJson(host, w.Get()));
        // Null stands both for an extension that is not written and for an encoder that kept none
        // of the rates asked.
        if (c.probed && !c.written.rates.empty()) {
            Json formats = Json::object();
            formats["sample_rates"] = c.written.rates;
            formats["bits_per_sample"] = c.written.bits;
            formats["max_channels"] = c.written.maxChannels;
            entry["write_formats"] = formats;
        } else {
            entry["write_formats"] = nullptr;
        }
        Json settings = Json::array();
        for (const Written::Taken& t : c.written.settings) {
            Json s = Json::object();
            s["name"] = t.setting->name;
            s["option"] = t.setting->option;
            s["lowest"] = t.range.lowest;
            s["highest"] = t.range.highest;
            // Written even when it is not in force, unlike in the text form; in_force tells the
            // reader which case holds.
            s["default"] = t.range.defaultValue;
            s["in_force"] = t.range.inForce != 0;
            s["description"] = t.text;
            settings.push_back(s);
        }
        // Null means that there is no encoder to ask, an empty array that the encoder describes
        // none of the known settings.
        entry["settings"] = c.probed ? settings : Json(nullptr);
        list.push_back(entry);
    }
    return list;
}

}  // namespace

int FormatsCommand(const std::vector<std::string>& args, Context& context) {
    auto parser = CommandParser("formats", kHelp, context);
    bool json = false;
    parser->add_flag("--json", json, "print one JSON document");
    // A status of 0 or more ends the command with that exit code; a negative one means go on.
    if (const int status = Parse(*parser, args); status >= 0) return status;
    std::string problem;
    Host host;
    if (!host.Start(context.pluginFolder, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        return kExitFailed;
    }
    const std::vector<Container> containers = Gather(host);
    if (json) {
        Json document = JsonDocument();
        document["containers"] = ContainersJson(host, containers);
        PrintJson(document);
    } else {
        PrintText(containers);
    }
    return kExitOk;
}

}  // namespace quelmar::tool
