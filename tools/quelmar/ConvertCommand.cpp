// `quelmar convert`: files or URLs to another container and sample format,
// through OpenSource (decoding and converting) and WrapSink (encoding).
//
// Each output is written to a new file with an unpredictable name beside its
// destination and renamed into place only when complete, so a failed or
// interrupted conversion leaves no partial file and never replaces an existing
// one unless --force says so. "-o -" writes the finished output to standard
// output from a temporary file, so that its header is complete.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "AudioInput.h"
#include "CommandLine.h"
#include "Printable.h"
#include "Progress.h"
#include "ToolPlatform.h"
#include "quelmar/PluginKit.h"
#include "quelmar/UrlText.h"

namespace quelmar::tool {

namespace {

const char kHelp[] =
    "Converts each input to the chosen container and sample format. Unchanged\n"
    "parts of the format are kept from the input. On a terminal, a progress line\n"
    "on standard error shows the files done, the share of the work, the time\n"
    "elapsed, the speed and the time left.\n";

constexpr int32_t kReadSize = 256 * 1024;
constexpr int32_t kLargestRead = 64 * 1024 * 1024;

struct Job {
    int index = 0;  // among the inputs
    std::string input;
    std::string output;  // empty: standard output
    std::string container;
    std::string Name() const { return output.empty() ? "standard output" : output; }
};

// An encoder setting of the command line.
struct EncoderOption {
    int32_t setting;  // EncoderSetting
    const char* option;
    const char* what;
    int value = 0;
    bool given = false;
};

struct Settings {
    AudioFormat overrides{0, 0, 0};  // 0: keep the input's
    bool force = false;
    EncoderOption encoder[3] = {{kEncoderBitrate, "--bitrate", "bit rate"},
                                {kEncoderQuality, "--quality", "quality setting"},
                                {kEncoderCompression, "--compression", "compression level"}};
};

// A sample rate as people write it: "44100", "44.1k", "48k", "88.2K"; an
// empty text when it is no whole number of hertz.
std::string RateInHertz(const std::string& text) {
    std::string digits = text;
    int scale = 0;  // decimal places still to fill
    if (!digits.empty() && (digits.back() == 'k' || digits.back() == 'K')) {
        digits.pop_back();
        scale = 3;
    }
    const size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot), fraction = dot == std::string::npos ? "" : digits.substr(dot + 1);
    auto allDigits = [](const std::string& t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || !allDigits(whole) || !allDigits(fraction) || (dot != std::string::npos && fraction.empty()))
        return "";
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (static_cast<int>(fraction.size()) > scale) return "";
    std::string hertz = whole + fraction + std::string(static_cast<size_t>(scale) - fraction.size(), '0');
    hertz.erase(0, std::min(hertz.find_first_not_of('0'), hertz.size() - 1));
    return hertz.size() > 9 ? "" : hertz;
}

// The file name of an input without its folder and extension.
std::string StemOf(const std::string& input) {
    std::string name = input;
    if (IsUrl(input)) {
        name = name.substr(0, name.find_first_of("?#"));
        name = DecodeUrlName(name.substr(name.find_last_of('/') + 1));
    } else {
        name = FileNameOf(name);
    }
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name.empty() ? "output" : name;
}

// The start of the temporary name beside an output named `name`: the name
// itself, shortened (at a character boundary) so that the whole temporary name,
// with its ten random characters and ".part", stays within the 255 bytes a file
// name may have.
std::string TemporaryPrefix(const std::string& name) {
    constexpr size_t kLongestName = 255, kAdded = 1 + 1 + 10 + 5;  // "." name "." random ".part"
    std::string kept = name.substr(0, std::min(name.size(), kLongestName - kAdded));
    // A UTF-8 sequence cut at its end goes whole.
    size_t end = kept.size();
    while (end > 0 && (static_cast<unsigned char>(kept[end - 1]) & 0xC0) == 0x80) --end;
    if (end > 0 && end < kept.size() + 1 && (static_cast<unsigned char>(kept[end - 1]) & 0x80)) {
        const unsigned char lead = static_cast<unsigned char>(kept[end - 1]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (kept.size() - (end - 1) < length) kept.resize(end - 1);
    }
    return "." + kept + ".";
}

IEncoder* FindEncoder(const Host& host, const std::string& container, std::vector<Ptr<IComponent>>* keep) {
    for (const Ptr<IComponent>& component : host.Components(kTypeEncoder)) {
        auto list = Query<IExtensionList>(component);
        auto encoder = Query<IEncoder>(component);
        if (!list || !encoder) continue;
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            const char* e = list->GetExtension(i);
            if (e && text::EqualNoCase(e, container)) {
                keep->push_back(component);
                return encoder.Get();  // lives as long as the component kept
            }
        }
    }
    return nullptr;
}

class Conversion {
public:
    Conversion(Host& host, const Settings& settings, const Job& job, Progress& progress)
        : host_(host), settings_(settings), job_(job), progress_(progress) {}
    ~Conversion() {
        input_.Close();
        // Every reference on the sink goes first: the sink closes its file when it
        // is destroyed, and Windows deletes no file that is still open.
        writer_.Reset();
        sink_.Reset();
        if (!temporary_.empty()) RemoveFile(temporary_);
    }

    // True when the output is in place; otherwise *error says why.
    bool Run(std::string* error) {
        if (Steps(error)) return true;
        // Messages name the output the user asked for, not the file written first.
        for (size_t at; !temporary_.empty() && (at = error->find(temporary_)) != std::string::npos;)
            error->replace(at, temporary_.size(), job_.output.empty() ? "standard output" : job_.output);
        return false;
    }

private:
    bool Steps(std::string* error) {
        if (!job_.output.empty() && !settings_.force && FileExists(job_.output)) {
            *error = job_.output + " exists (use --force to replace it)";
            return false;
        }
        if (!OpenSource(error)) return false;
        if (!StartReading(error)) return false;
        if (!OpenSink(error)) return false;
        if (!Copy(error)) return false;
        // The conversions' reports, read once their tails are out (the sink
        // adapter's at its Close).
        auto sourceConversion = Query<IConversionReport>(input_.stream);
        auto sinkConversion = Query<IConversionReport>(sink_);
        if (!input_.stream->Close(0)) {
            *error = "the decoder could not finish reading";
            return false;
        }
        auto sinkStream = Query<IAudioStream>(sink_);
        if (!sinkStream->Close(0)) {
            *error = SinkError(sinkStream.Get(), "the encoder could not finish the file");
            return false;
        }
        uint64_t clipped = 0;
        for (IConversionReport* report : {sourceConversion.Get(), sinkConversion.Get()})
            if (report) clipped += report->GetClippedSamples();
        ReportSource(clipped);
        writer_.Reset();
        sink_.Reset();
        input_.Close();
        std::string problem;
        if (job_.output.empty()) {
            if (!CopyToStandardOutput(temporary_, &problem)) {
                *error = "cannot write to standard output: " + problem;
                return false;
            }
            return true;  // the destructor removes the temporary file
        }
        if (!PlaceFile(temporary_, job_.output, settings_.force, &problem)) {
            *error = "cannot create " + job_.output + ": " + problem;
            return false;
        }
        temporary_.clear();
        return true;
    }

    bool OpenSource(std::string* error) {
        // The native format first: options that are not given keep its values.
        AudioInput probe;
        if (!OpenInput(host_, job_.input, nullptr, &probe, error)) return false;
        target_ = probe.format;
        native_ = probe.format;
        if (settings_.overrides.sampleRate) target_.sampleRate = settings_.overrides.sampleRate;
        if (settings_.overrides.bitsPerSample) target_.bitsPerSample = settings_.overrides.bitsPerSample;
        if (settings_.overrides.channels) target_.channels = settings_.overrides.channels;
        FitToContainer();
        if (SameFormat(target_, probe.format)) {
            input_ = probe;
            return true;
        }
        converted_ = true;
        // Reopen converted: a URL's local copy is opened, not fetched again.
        const std::string local = probe.localPath;
        probe.Close();
        return OpenInput(host_, local, &target_, &input_, error);
    }

    // When the container cannot hold the target format (Opus takes 48 kHz only,
    // FLAC at most 24 bits), deliver the format it takes from the source side:
    // conversions there run to the end of the input, while a sink-side conversion
    // has no way to hand out the samples it holds when the input ends.
    void FitToContainer() {
        std::vector<Ptr<IComponent>> keep;
        IEncoder* encoder = FindEncoder(host_, job_.container, &keep);
        if (!encoder) return;
        Ptr<IUnknown> sink;
        if (!encoder->GetSinkFactory()->CreateSink(sink.OutVoid(), &target_, 0) || !sink) return;
        auto stream = Query<IAudioStream>(sink);
        if (!stream) return;
        stream->Control(kControlSetContainer, const_cast<char*>(job_.container.c_str()));
        AudioFormat accepted{};
        if (!stream->Control(kControlGetAcceptedFormat, &accepted) || accepted.sampleRate <= 0) return;
        // Nothing changes unsaid that the user did not ask for.
        const struct {
            int32_t from, to;
            const char* unit;
        } changes[] = {{target_.sampleRate, accepted.sampleRate, " Hz"},
                       {target_.bitsPerSample, accepted.bitsPerSample, " bits"},
                       {target_.channels, accepted.channels, " channels"}};
        std::string said;
        for (const auto& c : changes)
            if (c.from != c.to)
                said += (said.empty() ? "" : ", ") + std::to_string(c.from) + c.unit + " become " +
                        std::to_string(c.to) + c.unit;
        if (!said.empty())
            Warn("the " + job_.container + " encoder cannot take the format as it is: " + said);
        target_ = accepted;
    }

    bool OpenSink(std::string* error) {
        std::vector<Ptr<IComponent>> keep;
        IEncoder* encoder = FindEncoder(host_, job_.container, &keep);
        if (!encoder) {
            *error = "no encoder writes the container \"" + job_.container + "\"";
            return false;
        }
        std::string problem;
        temporary_ = job_.output.empty()
                         ? CreateUniqueFile(TemporaryFolder(), ".quelmar-output.", &problem)
                         : CreateUniqueFile(FolderOf(job_.output), TemporaryPrefix(FileNameOf(job_.output)), &problem);
        if (temporary_.empty()) {
            *error = problem;
            return false;
        }
        void* wrapped = nullptr;
        if (!host_.Manager()->WrapSink(encoder->GetSinkFactory(), &wrapped, &target_, 0) || !wrapped) {
            if (wrapped) static_cast<IUnknown*>(wrapped)->Release();
            *error = "the encoder cannot take " + std::to_string(target_.sampleRate) + " Hz, " +
                     std::to_string(target_.bitsPerSample) + " bits, " + std::to_string(target_.channels) +
                     " channels";
            return false;
        }
        sink_ = Ptr<IUnknown>::Adopt(static_cast<IUnknown*>(wrapped));
        auto stream = Query<IAudioStream>(sink_);
        writer_ = Query<IAudioWriter>(sink_);
        if (!stream || !writer_) {
            *error = "the encoder's sink lacks the audio interfaces";
            return false;
        }
        stream->Control(kControlSetOutputPath, const_cast<char*>(temporary_.c_str()));
        stream->Control(kControlSetContainer, const_cast<char*>(job_.container.c_str()));
        CopyTags();
        // The channels' positions as delivered (a conversion's when converting).
        if (auto layout = Query<IChannelLayout>(input_.stream)) {
            const uint32_t mask = layout->GetChannelMask();
            stream->Control(kControlSetChannelMask, const_cast<uint32_t*>(&mask));
        }
        if (!ApplyEncoderSettings(error)) return false;
        if (!stream->Open(0)) {
            *error = SinkError(stream.Get(), "the encoder could not start " + job_.Name());
            return false;
        }
        return true;
    }

    // Opens the input, before the sink, which takes the positions of the
    // channels that the input then delivers.
    bool StartReading(std::string* error) {
        if (input_.stream->Open(0)) return true;
        *error = converted_ ? "no converter delivers " + Describe(target_) + " from " + Describe(native_) +
                                  " (is a converter plug-in installed?)"
                            : "the decoder could not start reading";
        return false;
    }

    bool Copy(std::string* error) {
        // A converting read takes the source bytes that fit the buffer, less 16,
        // at the target's byte rate (the size rule at IAudioReader::Read), and
        // at least a few frames of them: toward a much larger format the buffer
        // grows.
        auto frameBytes = [](const AudioFormat& f) { return double(f.bitsPerSample / 8) * f.channels; };
        const double growth =
            frameBytes(target_) * target_.sampleRate / (frameBytes(native_) * double(native_.sampleRate));
        const int32_t readSize = static_cast<int32_t>(
            std::clamp(64 * frameBytes(native_) * growth + 16, double(kReadSize), double(kLargestRead)));
        std::vector<char> buffer(static_cast<size_t>(readSize));
        const uint64_t total = input_.length->GetByteLength();
        const double byteRate = ByteRate(input_.format) > 0 ? ByteRate(input_.format) : 1;
        int idle = 0;
        uint64_t written = 0;
        for (;;) {
            if (Interrupted()) {
                *error = "interrupted";
                return false;
            }
            int32_t got = 0, status = 0;
            IErrorObject* failure = nullptr;
            if (!input_.reader->Read(buffer.data(), readSize, &got, &status, &failure)) {
                *error = "cannot read: " + host_.ErrorText(failure);
                if (failure) failure->Release();
                return false;
            }
            const uint64_t position = input_.length->GetBytePosition();
            if (got == 0) {
                // A converting source hands out what its converter still holds
                // after the decoder's end, so only its own word ends the stream
                // (or, from a source that never says, a few empty reads in a row).
                if (status == kReadEnded || ++idle > 2) break;
                continue;
            }
            idle = 0;
            written += static_cast<uint64_t>(got);
            if (!writer_->Write(buffer.data(), got, 0, &failure)) {
                *error = "cannot write: " + host_.ErrorText(failure);
                if (failure) failure->Release();
                return false;
            }
            progress_.Update(job_.index, static_cast<double>(position) / byteRate,
                             static_cast<double>(total) / byteRate);
        }
        if (written == 0 && total > 0) {
            *error = "no audio came out of a non-empty input";
            return false;
        }
        return true;
    }

    bool ApplyEncoderSettings(std::string* error) {
        auto settable = Query<IEncoderSettings>(sink_);
        for (const EncoderOption& option : settings_.encoder) {
            if (!option.given) continue;
            EncoderSettingRange range{};
            if (!settable || !settable->DescribeSetting(option.setting, &range)) {
                *error = "the " + job_.container + " encoder takes no " + option.what + " for this input";
                return false;
            }
            if (!settable->SetSetting(option.setting, option.value)) {
                *error = std::string(option.option) + " " + std::to_string(option.value) + ": for this input " +
                         job_.container + " takes " + std::to_string(range.lowest) + " .. " +
                         std::to_string(range.highest);
                return false;
            }
        }
        return true;
    }

    // The input's tags and pictures go to the output, as far as its container
    // holds them: all of them where the source lists them and the sink takes
    // them, else the seven of ITrackTags. The interfaces are the wrapped objects'
    // own, released here before the adapters.
    void CopyTags() {
        auto list = Query<ITagList>(input_.stream);
        auto listWriter = Query<ITagListWriter>(sink_);
        if (list && listWriter) {
            for (int32_t i = 0; i < list->GetTagCount(); ++i) {
                const char* name = list->GetTagName(i);
                const char* value = list->GetTagValue(i);
                if (name && value) listWriter->AddTag(name, value);
            }
            for (int32_t i = 0; i < list->GetPictureCount(); ++i) {
                int32_t kind = 0, size = 0;
                const char *mime = nullptr, *description = nullptr;
                const void* data = nullptr;
                if (!list->GetPicture(i, &kind, &mime, &description, &data, &size)) continue;
                if (size > kLargestPicture)
                    Warn("a picture of " + std::to_string(size) + " bytes is larger than the " +
                         std::to_string(kLargestPicture) + " bytes that are kept, and is left out");
                else if (!listWriter->AddPicture(kind, mime, description, data, size) && i == 0)
                    Warn("the " + job_.container + " container holds no pictures; the picture is left out");
            }
            return;
        }
        auto tags = Query<ITrackTags>(input_.stream);
        auto writer = Query<ITagWriter>(sink_);
        if (!tags || !writer) return;
        for (int32_t kind = kTagTitle; kind <= kTagComment; ++kind)
            if (const char* text = tags->GetTag(kind); text && *text) writer->SetTag(kind, text);
    }

    void Warn(const std::string& text) {
        progress_.Print(stderr, Printable("quelmar: warning: " + UrlWithoutUserInfo(job_.input) + ": " + text));
    }

    // Says on standard error what the decoder could not deliver as the file holds
    // it, and how many samples were clipped (decoding a floating-point source or
    // converting), `clipped` being the conversions' share.
    void ReportSource(uint64_t clipped) {
        if (auto report = Query<ISourceReport>(input_.stream)) {
            const std::string warnings = report->GetWarnings() ? report->GetWarnings() : "";
            for (size_t start = 0; start < warnings.size();) {
                const size_t end = std::min(warnings.find('\n', start), warnings.size());
                Warn(warnings.substr(start, end - start));
                start = end + 1;
            }
            clipped += report->GetClippedSamples();
        }
        if (clipped)
            Warn(std::to_string(clipped) + " samples beyond full scale were clipped");
    }

    static std::string Describe(const AudioFormat& f) {
        return std::to_string(f.sampleRate) + " Hz/" + std::to_string(f.bitsPerSample) + " bits/" +
               std::to_string(f.channels) + " channels";
    }

    std::string SinkError(IAudioStream* stream, const std::string& fallback) {
        const char* text = nullptr;
        if (stream->Control(kControlGetErrorText, &text) && text && *text) return text;
        return fallback;
    }

    Host& host_;
    const Settings& settings_;
    Job job_;
    Progress& progress_;
    AudioInput input_;
    AudioFormat target_{};
    AudioFormat native_{};
    bool converted_ = false;
    Ptr<IUnknown> sink_;
    Ptr<IAudioWriter> writer_;
    std::string temporary_;
};

// Every encoder setting given must be one that the encoder of each container
// takes, before any input is touched; kExitUsage, with the message, otherwise.
// The ranges are those of a 44.1 kHz stereo input (or of the rate and channels
// asked for); an input for which the encoder takes less fails on its own.
int CheckEncoderOptions(const Host& host, const Settings& settings, const std::vector<Job>& work) {
    std::vector<std::string> checked;
    for (const Job& job : work) {
        if (std::find(checked.begin(), checked.end(), job.container) != checked.end()) continue;
        checked.push_back(job.container);
        for (const EncoderOption& option : settings.encoder) {
            if (!option.given) continue;
            std::vector<Ptr<IComponent>> keep;
            IEncoder* encoder = FindEncoder(host, job.container, &keep);
            if (!encoder) continue;  // said for each input
            const AudioFormat probe{settings.overrides.sampleRate ? settings.overrides.sampleRate : 44100, 16,
                                    settings.overrides.channels ? settings.overrides.channels : 2};
            Ptr<IUnknown> sink;
            Ptr<IEncoderSettings> settable;
            if (encoder->GetSinkFactory()->CreateSink(sink.OutVoid(), &probe, 0) && sink) {
                if (auto stream = Query<IAudioStream>(sink))
                    stream->Control(kControlSetContainer, const_cast<char*>(job.container.c_str()));
                settable = Query<IEncoderSettings>(sink);
            }
            const std::string name = keep.front()->GetName() ? keep.front()->GetName() : "encoder";
            EncoderSettingRange range{};
            if (!settable || !settable->DescribeSetting(option.setting, &range))
                return UsageError("quelmar convert", std::string(option.option) + ": the " + job.container +
                                                         " encoder (" + name + ") takes no " +
                                                         option.what);
            if (!settable->SetSetting(option.setting, option.value))
                return UsageError("quelmar convert", std::string(option.option) + " " +
                                                         std::to_string(option.value) + ": " + job.container +
                                                         " takes " + std::to_string(range.lowest) + " .. " +
                                                         std::to_string(range.highest) + " (" +
                                                         (range.text ? range.text : "") + ")");
        }
    }
    return kExitOk;
}

}  // namespace

int ConvertCommand(const std::vector<std::string>& args, Context& context) {
    auto parser = CommandParser("convert", kHelp, context);
    Settings settings;
    std::string output, directory, type;
    int jobs = 1;
    std::vector<std::string> inputs;
    auto* outputOption = parser->add_option("-o,--output", output,
        "the output file (one input only); its extension names the container unless -t is given; "
        "'-' writes to standard output")->type_name("FILE");
    parser->add_option("-d,--directory", directory,
        "where outputs go (default: the current folder), named after the input with the container's extension")
        ->type_name("DIR")->excludes(outputOption);
    parser->add_option("-t,--type", type, "the container: wav, aiff, flac, ogg, opus, mp3, m4a, ... "
                                          "(see 'quelmar list -v'; default: wav)");
    parser->add_option("-r,--rate", settings.overrides.sampleRate, "sample rate in Hz, or in kHz with k: 44100, 44.1k, 48k")
        ->type_name("HZ")
        ->transform(CLI::Validator(
            [](std::string& text) {
                const std::string hertz = RateInHertz(text);
                if (hertz.empty()) return "not a sample rate: " + text;
                text = hertz;
                return std::string();
            },
            ""))
        ->check(CLI::Range(1, 100000000));
    EncoderOption* bitrate = &settings.encoder[0];
    EncoderOption* quality = &settings.encoder[1];
    EncoderOption* compression = &settings.encoder[2];
    auto* bitrateOption = parser->add_option("-B,--bitrate", bitrate->value,
        "bit rate in kb/s of a lossy encoder (mp3: constant; opus: target; ogg: nominal)")
        ->type_name("KBPS")->check(CLI::Range(1, 100000));
    parser->add_option("-Q,--quality", quality->value,
        "variable bit-rate quality on the encoder's own scale (mp3: 0 best .. 9; ogg: 0 .. 10 best)")
        ->type_name("Q")->excludes(bitrateOption);
    parser->add_option("--compression", compression->value, "compression level of a lossless encoder (flac: 0 .. 8)")
        ->type_name("N");
    parser->add_option("-b,--bits", settings.overrides.bitsPerSample, "bits per sample: 8, 16, 24 or 32")
        ->type_name("N")->check(CLI::IsMember({8, 16, 24, 32}));
    parser->add_option("-c,--channels", settings.overrides.channels, "channel count")
        ->type_name("N")->check(CLI::Range(1, 1024));
    parser->add_option("-j,--jobs", jobs, "convert up to N inputs at the same time")
        ->type_name("N")->check(CLI::Range(1, 1024));
    parser->add_flag("-f,--force", settings.force, "replace existing output files");
    parser->add_option("input", inputs, "a file, or an http, https or ftp URL")->type_name("FILE|URL")->required();
    if (const int status = Parse(*parser, args); status >= 0) return status;
    for (EncoderOption& option : settings.encoder) option.given = parser->count(option.option) > 0;
    if (!output.empty() && inputs.size() != 1) return UsageError("quelmar convert", "--output takes one input only");
    const bool toStandardOutput = output == "-";

    std::vector<Job> work;
    for (const std::string& input : inputs) {
        Job job;
        job.index = static_cast<int>(work.size());
        job.input = input;
        if (toStandardOutput) {
            job.container = type.empty() ? "wav" : type;
        } else if (!output.empty()) {
            job.output = AbsolutePath(output);
            const std::string extension = kit::ExtensionOf(job.output);
            job.container = !type.empty() ? type : extension.empty() ? "wav" : extension;
            if (job.output.empty()) return UsageError("quelmar convert", "cannot make an absolute path of " + output);
        } else {
            job.container = type.empty() ? "wav" : type;
            const std::string folder = directory.empty() ? "." : directory;
            if (!IsFolder(folder)) return UsageError("quelmar convert", "--directory: no folder " + folder);
            job.output = AbsolutePath(JoinPath(folder, StemOf(input) + "." + job.container));
            if (job.output.empty()) return UsageError("quelmar convert", "cannot make an absolute path in " + folder);
        }
        if (!job.output.empty() && !IsUrl(input) && AbsolutePath(input) == job.output)
            return UsageError("quelmar convert", "the output " + job.output + " would replace its input");
        for (const Job& other : work)
            if (!job.output.empty() && other.output == job.output)
                return UsageError("quelmar convert", "two inputs would both become " + job.output);
        work.push_back(job);
    }

    std::string problem;
    Host host;
    if (!host.Start(context.pluginFolder, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        return kExitFailed;
    }
    if (const int status = CheckEncoderOptions(host, settings, work); status != kExitOk) return status;
    CatchInterrupts();
    // Standard output may carry the audio: then every message goes to standard error.
    FILE* messages = toStandardOutput ? stderr : Out();
    Progress progress(!context.Quiet() && ErrorIsTerminal() ? stderr : nullptr, static_cast<int>(work.size()));
    std::atomic<int> failures{0};
    RunParallel(jobs, static_cast<int>(work.size()), [&](int index) {
        const Job& job = work[static_cast<size_t>(index)];
        std::string error;
        bool done = false;
        {
            Conversion conversion(host, settings, job, progress);
            done = conversion.Run(&error);
        }
        progress.Finish(index);
        if (done) {
            if (!context.Quiet()) progress.Print(messages, Printable(UrlWithoutUserInfo(job.input) + " -> " + job.Name()));
        } else {
            ++failures;
            progress.Print(stderr, Printable("quelmar: cannot convert " + UrlWithoutUserInfo(job.input) + ": " + error));
        }
    });
    progress.End();
    if (const int status = Interrupted()) return status;
    return failures ? kExitFailed : kExitOk;
}

}  // namespace quelmar::tool
