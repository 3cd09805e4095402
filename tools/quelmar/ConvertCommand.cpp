// `quelmar convert`: files or URLs to another container and sample format,
// through OpenSource (decoding and converting) and WrapSink (encoding).
//
// Each output is written to a new file with an unpredictable name beside its
// destination and renamed into place only when complete, so a failed or
// interrupted conversion leaves no partial file and never replaces an existing
// one unless --force says so.
#include <atomic>
#include <cstdio>
#include <vector>

#include "AudioInput.h"
#include "Commands.h"
#include "Options.h"
#include "ToolPlatform.h"
#include "quelmar/PluginKit.h"
#include "quelmar/UrlText.h"

namespace quelmar::tool {

namespace {

const char kHelp[] =
    "usage: quelmar convert [options] <file or URL>...\n"
    "\n"
    "Converts each input to the chosen container and sample format. Unchanged\n"
    "parts of the format are kept from the input.\n"
    "\n"
    "  -o, --output FILE     the output file (one input only); its extension\n"
    "                        names the container unless -t is given\n"
    "  -d, --directory DIR   where outputs go (default: the current folder), named\n"
    "                        after the input with the container's extension\n"
    "  -t, --type TYPE       the container: wav, aiff, flac, ogg, opus, mp3, ...\n"
    "                        (see 'quelmar list -v'; default: wav)\n"
    "  -r, --rate HZ         sample rate\n"
    "  -b, --bits N          bits per sample: 8, 16, 24 or 32\n"
    "  -c, --channels N      channel count\n"
    "  -j, --jobs N          convert up to N inputs at the same time\n"
    "  -f, --force           replace existing output files\n"
    "  -q, --quiet           no progress bar and no summary lines\n"
    "\n"
    "A progress bar is shown when standard error is a terminal.\n";

constexpr int32_t kReadSize = 256 * 1024;

struct Job {
    std::string input;
    std::string output;
    std::string container;
};

struct Settings {
    AudioFormat overrides{0, 0, 0};  // 0: keep the input's
    bool force = false;
    bool quiet = false;
    bool progress = false;
};

void Report(FILE* stream, const char* format, const std::string& a, const std::string& b) {
    WithOutputLock([&] {
        std::fprintf(stream, format, a.c_str(), b.c_str());
        std::fflush(stream);
    });
}

void Progress(const std::string& name, uint64_t done, uint64_t total) {
    const int width = 30;
    const int percent = total ? static_cast<int>(done * 100 / total) : 0;
    const int filled = width * percent / 100;
    WithOutputLock([&] {
        std::fprintf(stderr, "\r[%s%s] %3d%% %s", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), ' ').c_str(), percent, name.c_str());
        std::fflush(stderr);
    });
}

void EndProgress() {
    WithOutputLock([] { std::fprintf(stderr, "\r%*s\r", 79, ""); });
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

IEncoder* FindEncoder(const Host& host, const std::string& container, std::vector<Ptr<IComponent>>* keep) {
    for (const Ptr<IComponent>& component : host.Components(kTypeEncoder)) {
        auto list = Query<IExtensionList>(component);
        auto encoder = Query<IEncoder>(component);
        if (!list || !encoder) continue;
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            const char* e = list->GetExtension(i);
            if (e && kit::ExtensionSet::EqualNoCase(e, container)) {
                keep->push_back(component);
                return encoder.Get();  // lives as long as the component kept
            }
        }
    }
    return nullptr;
}

class Conversion {
public:
    Conversion(Host& host, const Settings& settings, const Job& job) : host_(host), settings_(settings), job_(job) {}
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
        if (!settings_.force && FileExists(job_.output)) {
            *error = job_.output + " exists (use --force to replace it)";
            return false;
        }
        if (!OpenSource(error)) return false;
        if (!OpenSink(error)) return false;
        if (!Copy(error)) return false;
        if (!input_.stream->Close(0)) {
            *error = "the decoder could not finish reading";
            return false;
        }
        auto sinkStream = Query<IAudioStream>(sink_);
        if (!sinkStream->Close(0)) {
            *error = SinkError(sinkStream.Get(), "the encoder could not finish the file");
            return false;
        }
        writer_.Reset();
        sink_.Reset();
        input_.Close();
        std::string problem;
        if (!PlaceFile(temporary_, job_.output, settings_.force, &problem)) {
            *error = "cannot create " + job_.output + ": " + problem;
            return false;
        }
        temporary_.clear();
        return true;
    }

private:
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
        if (stream->Control(kControlGetAcceptedFormat, &accepted) && accepted.sampleRate > 0) target_ = accepted;
    }

    bool OpenSink(std::string* error) {
        std::vector<Ptr<IComponent>> keep;
        IEncoder* encoder = FindEncoder(host_, job_.container, &keep);
        if (!encoder) {
            *error = "no encoder writes the container \"" + job_.container + "\"";
            return false;
        }
        std::string problem;
        temporary_ = CreateUniqueFile(FolderOf(job_.output), "." + FileNameOf(job_.output) + ".", &problem);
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
        if (!stream->Open(0)) {
            *error = SinkError(stream.Get(), "the encoder could not start " + job_.output);
            return false;
        }
        return true;
    }

    bool Copy(std::string* error) {
        if (!input_.stream->Open(0)) {
            *error = converted_ ? "no converter delivers " + Describe(target_) + " from " + Describe(native_) +
                                      " (is a converter plug-in installed?)"
                                : "the decoder could not start reading";
            return false;
        }
        std::vector<char> buffer(static_cast<size_t>(kReadSize));
        const uint64_t total = input_.length->GetByteLength();
        int idle = 0;
        uint64_t written = 0;
        uint64_t shown = ~uint64_t(0);
        for (;;) {
            if (Interrupted()) {
                *error = "interrupted";
                return false;
            }
            int32_t got = 0, status = 0;
            IErrorObject* failure = nullptr;
            if (!input_.reader->Read(buffer.data(), kReadSize, &got, &status, &failure)) {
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
            if (settings_.progress && total && position * 100 / total != shown) {
                shown = position * 100 / total;
                Progress(FileNameOf(job_.output), position, total);
            }
        }
        if (settings_.progress) EndProgress();
        if (written == 0 && total > 0) {
            *error = "no audio came out of a non-empty input";
            return false;
        }
        return true;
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
    AudioInput input_;
    AudioFormat target_{};
    AudioFormat native_{};
    bool converted_ = false;
    Ptr<IUnknown> sink_;
    Ptr<IAudioWriter> writer_;
    std::string temporary_;
};

}  // namespace

int ConvertCommand(const std::vector<std::string>& args, const Context& context) {
    Options options;
    std::string problem;
    const std::vector<OptionInfo> table = {
        {"-h", "--help", false},    {"-o", "--output", true},  {"-d", "--directory", true}, {"-t", "--type", true},
        {"-r", "--rate", true},     {"-b", "--bits", true},    {"-c", "--channels", true},  {"-j", "--jobs", true},
        {"-f", "--force", false},   {"-q", "--quiet", false},
    };
    if (!options.Parse(args, table, &problem)) return UsageError("convert", problem);
    if (options.Has("--help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    const std::vector<std::string>& inputs = options.Positional();
    if (inputs.empty()) return UsageError("convert", "name at least one file or URL");
    Settings settings;
    int jobs = 1;
    if (!options.Number("--rate", &settings.overrides.sampleRate, &problem) ||
        !options.Number("--bits", &settings.overrides.bitsPerSample, &problem) ||
        !options.Number("--channels", &settings.overrides.channels, &problem) ||
        !options.Number("--jobs", &jobs, &problem))
        return UsageError("convert", problem);
    const int32_t bits = settings.overrides.bitsPerSample;
    if (bits && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return UsageError("convert", "bits per sample must be 8, 16, 24 or 32");
    if (options.Has("--output") && inputs.size() != 1) return UsageError("convert", "--output takes one input only");
    if (options.Has("--output") && options.Has("--directory"))
        return UsageError("convert", "give either --output or --directory");
    settings.force = options.Has("--force");
    settings.quiet = options.Has("--quiet");
    settings.progress = !settings.quiet && ErrorIsTerminal();

    std::vector<Job> work;
    for (const std::string& input : inputs) {
        Job job;
        job.input = input;
        if (options.Has("--output")) {
            job.output = AbsolutePath(options.Value("--output"));
            const std::string extension = kit::ExtensionOf(job.output);
            job.container = options.Value("--type", extension.empty() ? "wav" : extension);
        } else {
            job.container = options.Value("--type", "wav");
            const std::string folder = options.Value("--directory", ".");
            if (!IsFolder(folder)) return UsageError("convert", "no folder " + folder);
            job.output = AbsolutePath(JoinPath(folder, StemOf(input) + "." + job.container));
        }
        if (job.output.empty()) return UsageError("convert", "cannot make an absolute path for the output");
        if (!IsUrl(input) && AbsolutePath(input) == job.output)
            return UsageError("convert", "the output " + job.output + " would replace its input");
        for (const Job& other : work)
            if (other.output == job.output) return UsageError("convert", "two inputs would both become " + job.output);
        work.push_back(job);
    }

    Host host;
    if (!host.Start(context.pluginFolder, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        return kExitFailed;
    }
    CatchInterrupts();
    std::atomic<int> failures{0};
    RunParallel(jobs, static_cast<int>(work.size()), [&](int index) {
        const Job& job = work[static_cast<size_t>(index)];
        std::string error;
        bool done = false;
        {
            Conversion conversion(host, settings, job);
            done = conversion.Run(&error);
        }
        if (done) {
            if (!settings.quiet) Report(stdout, "%s -> %s\n", UrlWithoutUserInfo(job.input), job.output);
        } else {
            ++failures;
            Report(stderr, "quelmar: cannot convert %s: %s\n", UrlWithoutUserInfo(job.input), error);
        }
    });
    if (Interrupted()) return kExitInterrupted;
    return failures ? kExitFailed : kExitOk;
}

}  // namespace quelmar::tool
