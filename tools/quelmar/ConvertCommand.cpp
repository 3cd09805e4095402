// SPDX-License-Identifier: MIT
// `quelmar convert`: files or URLs to another container and sample format,
// through OpenSource (decoding and converting) and WrapSink (encoding).
//
// Each output is written to a new file with an unpredictable name beside its
// destination and renamed into place only when complete, so a failed or
// interrupted conversion leaves no partial file and never replaces an existing
// one unless --force says so. "-o -" streams the output to standard output as
// the encoder writes it, where the encoder can write its container so; other
// containers are written to a temporary file first and copied when complete.
// An output that is a device or a pipe (/dev/null, a FIFO) is written to in the
// same way, and never replaced.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <chrono>

#include "AudioInput.h"
#include "CommandLine.h"
#include "ConvertPlan.h"
#include "Printable.h"
#include "Progress.h"
#include "ToolPlatform.h"
#include "quelmar/PluginKit.h"
#include "core/platform/UrlText.h"

namespace quelmar::tool {

namespace {

const char kHelp[] =
    "Converts each input to the chosen container and sample format. Unchanged\n"
    "parts of the format are kept from the input. '-' reads standard input; '-o -'\n"
    "streams to standard output. With -R, folders are converted with their tree.\n"
    "A batch of more than one input ends with a summary line. On a terminal, a\n"
    "progress line on standard error shows the files done, the share of the work,\n"
    "the time elapsed, the speed and the time left. 'quelmar formats' shows what\n"
    "each encoder takes.\n";

constexpr int32_t kReadSize = 256 * 1024;
constexpr int32_t kLargestRead = 64 * 1024 * 1024;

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
    OutputRule rule;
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
        auto encoder = Query<IEncoder>(component);
        if (!encoder) continue;
        for (const std::string& e : Host::Extensions(component.Get())) {
            if (text::EqualNoCase(e, container)) {
                keep->push_back(component);
                return encoder.Get();  // lives as long as the component kept
            }
        }
    }
    return nullptr;
}

// Standard output, or a device or pipe, as the forward-only stream that an
// encoder writes to.
class OutputStream final : public Implements<IByteOutput> {
public:
    // Where the bytes go; until it is set, nothing can be written.
    void SetFile(FILE* out) { out_ = out; }
    bool QUELMAR_CALL WriteBytes(const void* data, int32_t size) override {
        if (size < 0 || (size > 0 && !data) || !out_) return false;
        return WriteAll(out_, data, static_cast<size_t>(size), &problem_);
    }
    const std::string& Problem() const { return problem_; }

private:
    FILE* out_ = nullptr;
    std::string problem_;
};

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
        temporary_.Remove();
        if (device_) std::fclose(device_);
    }

    // True when the output is in place; otherwise *error says why. `replace`:
    // an existing output is to be replaced.
    bool Run(bool replace, std::string* error) {
        replace_ = replace;
        toDevice_ = !job_.output.empty() && IsDeviceOrPipe(job_.output);
        if (Steps(error)) return true;
        const std::string temporary = temporary_.Path();
        // Messages name the output the user asked for, not the file written first.
        for (size_t at; !temporary.empty() && (at = error->find(temporary)) != std::string::npos;)
            error->replace(at, temporary.size(), job_.Name());
        // And the input as the user named it: standard input, not its copy.
        for (size_t at; job_.display == StandardInput::kName && (at = error->find(job_.input)) != std::string::npos;)
            error->replace(at, job_.input.size(), job_.display);
        return false;
    }

private:
    bool Steps(std::string* error) {
        if (!job_.output.empty() && !replace_ && !toDevice_ && FileExists(job_.output)) {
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
        if (!streamed_ && (job_.output.empty() || toDevice_)) {
            // The whole file, now that it is complete; the destructor removes it.
            FILE* out = job_.output.empty() ? (SetBinaryStandardOutput(), Out()) : OpenDevice(error);
            if (!out) return false;
            if (!CopyFileTo(temporary_.Path(), out, &problem)) {
                *error = "cannot write to " + job_.Name() + ": " + problem;
                return false;
            }
        }
        if (toDevice_) {
            FILE* device = device_;
            device_ = nullptr;
            if (std::fclose(device) != 0) {
                *error = "cannot write to " + job_.Name() + ": " + platform::RuntimeErrorMessage(errno);
                return false;
            }
            return true;
        }
        if (streamed_ || job_.output.empty()) return true;
        if (!PlaceFile(temporary_.Path(), job_.output, replace_, &problem)) {
            *error = "cannot create " + job_.output + ": " + problem;
            return false;
        }
        temporary_.Placed();
        return true;
    }

    // The device or pipe named as the output, open for writing; null with *error.
    FILE* OpenDevice(std::string* error) {
        std::string problem;
        if (!device_ && !(device_ = OpenDeviceOrPipe(job_.output, &problem)))
            *error = Interrupted() ? "interrupted" : "cannot write to " + job_.output + ": " + problem;
        return device_;
    }

    bool OpenSource(std::string* error) {
        // The native format first: options that are not given keep its values.
        if (!OpenInput(host_, job_.input, nullptr, &input_, error)) return false;
        target_ = input_.format;
        native_ = input_.format;
        if (settings_.overrides.sampleRate) target_.sampleRate = settings_.overrides.sampleRate;
        if (settings_.overrides.bitsPerSample) target_.bitsPerSample = settings_.overrides.bitsPerSample;
        if (settings_.overrides.channels) target_.channels = settings_.overrides.channels;
        FitToContainer();
        // The encoders write integers: a floating-point source that keeps its
        // depth changes its kind of samples, which the user is told.
        if (auto report = Query<ISourceReport>(input_.stream);
            report && report->IsFloatSource() && !settings_.overrides.bitsPerSample) {
            auto depth = Query<IStoredDepth>(input_.stream);
            const int32_t stored = depth ? depth->GetStoredBits() : 0;
            Warn("its " + (stored > 0 ? std::to_string(stored) + "-bit " : std::string()) +
                 "floating-point samples become " + std::to_string(target_.bitsPerSample) + "-bit integers");
        }
        if (SameFormat(target_, native_)) return true;
        converted_ = true;
        // The adapter, not yet opened, delivers the target: the input is opened once.
        auto delivered = Query<IDeliveredFormat>(input_.stream);
        if (delivered && delivered->SetDeliveredFormat(&target_)) {
            input_.format = target_;
            return true;
        }
        // Otherwise it is opened again, converted: a URL's local copy, not fetched again.
        const std::string local = input_.localPath;
        input_.Close();
        return OpenInput(host_, local, &target_, &input_, error);
    }

    // When the container cannot hold the target format (Opus takes 48 kHz only,
    // FLAC at most 24 bits), deliver the format it takes from the source side:
    // conversions there run to the end of the input, while a sink-side conversion
    // has no way to hand out the samples it holds when the input ends.
    // The sink asked is the one written through when it takes the target as it is.
    void FitToContainer() {
        std::vector<Ptr<IComponent>> keep;
        IEncoder* encoder = FindEncoder(host_, job_.container, &keep);
        if (!encoder) return;
        Ptr<IUnknown> sink = WrapSink(encoder);
        auto stream = Query<IAudioStream>(sink);
        if (!stream) return;
        stream->Control(kControlSetContainer, const_cast<char*>(job_.container.c_str()));
        AudioFormat accepted{};
        if (!stream->Control(kControlGetAcceptedFormat, &accepted) || accepted.sampleRate <= 0 ||
            SameFormat(accepted, target_)) {
            sink_ = sink;
            return;
        }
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

    // The manager's sink adapter on a new sink of `encoder` for the target format,
    // or null.
    Ptr<IUnknown> WrapSink(IEncoder* encoder) {
        void* wrapped = nullptr;
        const bool ok = host_.Manager()->WrapSink(encoder->GetSinkFactory(), &wrapped, &target_, 0);
        auto sink = Ptr<IUnknown>::Adopt(static_cast<IUnknown*>(wrapped));
        return ok ? sink : Ptr<IUnknown>();
    }

    bool OpenSink(std::string* error) {
        std::vector<Ptr<IComponent>> keep;
        IEncoder* encoder = FindEncoder(host_, job_.container, &keep);
        if (!encoder) {
            *error = "no encoder writes the container \"" + job_.container + "\"";
            return false;
        }
        if (!sink_) sink_ = WrapSink(encoder);
        if (!sink_) {
            *error = "the encoder cannot take " + std::to_string(target_.sampleRate) + " Hz, " +
                     std::to_string(target_.bitsPerSample) + " bits, " + std::to_string(target_.channels) +
                     " channels";
            return false;
        }
        auto stream = Query<IAudioStream>(sink_);
        writer_ = Query<IAudioWriter>(sink_);
        if (!stream || !writer_) {
            *error = "the encoder's sink lacks the audio interfaces";
            return false;
        }
        stream->Control(kControlSetContainer, const_cast<char*>(job_.container.c_str()));
        if (job_.output.empty() || toDevice_) {
            // A device is opened once the sink takes the stream (or, when it
            // does not, once the file is complete).
            output_ = Ptr<OutputStream>::Adopt(new OutputStream);
            if (stream->Control(kControlSetOutputStream, static_cast<IByteOutput*>(output_.Get()))) {
                FILE* out = job_.output.empty() ? (SetBinaryStandardOutput(), Out()) : OpenDevice(error);
                if (!out) return false;
                output_->SetFile(out);
                streamed_ = true;
            }
        }
        if (!streamed_) {
            std::string problem;
            const bool beside = !job_.output.empty() && !toDevice_;
            if (beside && !IsFolder(FolderOf(job_.output)) && !CreateFolders(FolderOf(job_.output), &problem)) {
                *error = "cannot create the folder " + FolderOf(job_.output) + ": " + problem;
                return false;
            }
            const bool made = beside ? temporary_.Create(FolderOf(job_.output), TemporaryPrefix(FileNameOf(job_.output)),
                                                         ".", &problem)
                                     : temporary_.Create(TemporaryFolder(), kTemporaryPrefix + std::string("output."),
                                                         kTemporaryPrefix, &problem);
            if (!made) {
                *error = problem;
                return false;
            }
            stream->Control(kControlSetOutputPath, const_cast<char*>(temporary_.Path().c_str()));
        }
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
        progress_.Print(stderr, Printable("quelmar: warning: " + job_.display + ": " + text));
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
    TemporaryFile temporary_;
    Ptr<OutputStream> output_;
    FILE* device_ = nullptr;  // the output, when it is a device or a pipe, once open
    bool replace_ = false;
    bool toDevice_ = false;  // the output is a device or a pipe
    bool streamed_ = false;  // the encoder writes to standard output or the device itself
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

// The extensions that the decoders list.
std::vector<std::string> DecoderExtensions(const Host& host) {
    std::vector<std::string> extensions;
    for (const Ptr<IComponent>& decoder : host.Components(kTypeDecoder))
        for (const std::string& e : Host::Extensions(decoder.Get())) extensions.push_back(e);
    return extensions;
}

}  // namespace

int ConvertCommand(const std::vector<std::string>& args, Context& context) {
    auto parser = CommandParser("convert", kHelp, context);
    Settings settings;
    PlanRequest request;
    int jobs = 1;
    auto* outputOption = parser->add_option("-o,--output", request.output,
        "the output file (one input only); its extension names the container unless -t is given; "
        "'-' writes to standard output")->type_name("FILE");
    parser->add_option("-d,--directory", request.directory,
        "where outputs go (default: the current folder), named after the input with the container's extension")
        ->type_name("DIR")->excludes(outputOption);
    parser->add_option("-t,--type", request.type, "the container: wav, aiff, flac, ogg, opus, mp3, m4a, ... "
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
    auto* force = parser->add_flag("-f,--force", settings.rule.force, "replace existing output files");
    auto* noClobber = parser->add_flag("-n,--no-clobber", settings.rule.noClobber,
                                       "skip inputs whose output exists")->excludes(force);
    parser->add_flag("-u,--update", settings.rule.update,
                     "convert only inputs newer than their output (or without one), replacing it")
        ->excludes(force)->excludes(noClobber);
    bool dryRun = false;
    parser->add_flag("-R,--recursive", request.recursive,
                     "convert the files in the folders given and below them, keeping the tree below each "
                     "in the output folder; files no decoder claims by extension are left out");
    parser->add_flag("--dry-run", dryRun, "print what would be written, and write nothing");
    parser->add_option("input", request.inputs, "a file, an http, https or ftp URL, '-' for standard input, or "
                                                "with -R a folder")->type_name("FILE|URL|DIR")->required();
    if (const int status = Parse(*parser, args); status >= 0) return status;
    for (EncoderOption& option : settings.encoder) option.given = parser->count(option.option) > 0;
    if (!request.output.empty() && (request.inputs.size() != 1 || WalksFolder(request, request.inputs.front())))
        return UsageError("quelmar convert", "--output takes one input only");
    const bool toStandardOutput = request.output == "-";

    std::string problem;
    StandardInput standardInput;
    if (!dryRun && !standardInput.SpoolIfNamed(request.inputs, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        return problem.find("only once") != std::string::npos ? kExitUsage : kExitFailed;
    }
    Host host;
    if (!host.Start(context.pluginFolder, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        return kExitFailed;
    }
    const std::vector<std::string> readable = DecoderExtensions(host);
    auto claimed = [&readable](const std::string& extension) {
        return std::any_of(readable.begin(), readable.end(),
                           [&](const std::string& e) { return text::EqualNoCase(e, extension); });
    };
    Plan plan;
    if (!MakePlan(request, standardInput, claimed, &plan, &problem)) return UsageError("quelmar convert", problem);
    std::vector<Job>& work = plan.jobs;
    if (const int status = CheckEncoderOptions(host, settings, work); status != kExitOk) return status;
    CatchInterrupts();
    // Standard output may carry the audio: then every message goes to standard error.
    FILE* messages = toStandardOutput ? stderr : Out();
    const auto started = std::chrono::steady_clock::now();
    Progress progress(!dryRun && !context.Quiet() && ErrorIsTerminal() ? stderr : nullptr,
                      static_cast<int>(work.size()));
    std::atomic<int> converted{0}, skipped{0}, failures{0};
    RunParallel(dryRun ? 1 : jobs, static_cast<int>(work.size()), [&](int index) {
        const Job& job = work[static_cast<size_t>(index)];
        // After an interrupt the inputs not begun are left as they are, unsaid.
        if (Interrupted()) {
            progress.Finish(index);
            return;
        }
        std::string error;
        bool done = false;
        const Fate fate = Decide(job, settings.rule);
        if (fate == Fate::kSkipExisting || fate == Fate::kSkipUpToDate) {
            ++skipped;
            progress.Finish(index);
            if (!context.Quiet())
                progress.Print(messages, Printable(job.display + ": skipped, " + job.output +
                                                   (fate == Fate::kSkipExisting ? " exists" : " is up to date")));
            return;
        }
        if (dryRun) {
            done = fate != Fate::kRefuse;
            if (!done) error = job.output + " exists (use --force to replace it)";
        } else {
            Conversion conversion(host, settings, job, progress);
            done = conversion.Run(fate == Fate::kReplace, &error);
        }
        progress.Finish(index);
        if (done) {
            ++converted;
            if (!context.Quiet())
                progress.Print(messages, Printable((dryRun ? "would write " : "") + job.display + " -> " + job.Name() +
                                                   (dryRun && fate == Fate::kReplace ? " (replacing it)" : "")));
        } else {
            ++failures;
            progress.Print(stderr, Printable("quelmar: cannot convert " + job.display + ": " + error));
        }
    });
    progress.End();
    if (const int status = Interrupted()) return status;
    if (!context.Quiet() && (work.size() + static_cast<size_t>(plan.leftOut) > 1 || dryRun || plan.walked)) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        char time[32];
        std::snprintf(time, sizeof time, "%.1f s", seconds);
        std::string line = std::to_string(converted.load()) + (dryRun ? " to convert, " : " converted, ") +
                           std::to_string(skipped.load()) + " skipped, " + std::to_string(failures.load()) +
                           " failed";
        if (plan.leftOut) line += ", " + std::to_string(plan.leftOut) + " left out (no decoder claims their extension)";
        line += dryRun ? "; a dry run: nothing was written" : std::string(" in ") + time;
        progress.Print(messages, line);
    }
    return failures ? kExitFailed : kExitOk;
}

}  // namespace quelmar::tool
