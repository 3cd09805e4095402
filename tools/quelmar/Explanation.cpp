// SPDX-License-Identifier: MIT
#include "Explanation.h"

#include <cstdio>

#include "ToolPlatform.h"
#include "core/platform/UrlText.h"

namespace quelmar::tool {

namespace {

// Turns the callbacks made while an input is opened into an Explanation, which the functions below
// render as text. Each path, download and decoder callback appends one step, so the vectors keep
// the order of the calls, while the conversion is a single record that is filled in place.
// Everything is copied into strings and values, so a step doesn't depend on the callback's
// pointers after it returns.
class Recorder final : public Implements<IOpenObserver> {
public:
    Recorder(const Host& host, Explanation* into) : host_(host), into_(into) {}

    void QUELMAR_CALL OnPath(const char* path, uint32_t kind, IErrorObject* error) override {
        Explanation::Path step;
        // A URL's user-info (a password) is never shown.
        step.text = UrlWithoutUserInfo(path ? path : "");
        step.kind = kind;
        // Kind 0 is the rejected path, the only kind whose error is read here and printed later.
        if (kind == 0) step.error = host_.ErrorText(error);
        into_->paths.push_back(step);
    }

    void QUELMAR_CALL OnDownload(IComponent* downloader, bool fetched, const char* localPath,
                                 IErrorObject* error) override {
        Explanation::Download step;
        Name(downloader, &step.name, &step.module);
        step.fetched = fetched;
        if (fetched && localPath) step.localPath = localPath;
        // The fallback text keeps a failure from being printed with an empty reason.
        if (!fetched) step.error = error ? host_.ErrorText(error) : "it gave no reason";
        into_->downloads.push_back(step);
    }

    void QUELMAR_CALL OnDecoder(int32_t pass, IComponent* decoder, int32_t verdict, IErrorObject* error,
                                const char* fault) override {
        Explanation::Decoder step;
        step.pass = pass;
        Name(decoder, &step.name, &step.module);
        step.verdict = verdict;
        // A fault arrives as plain text and a refusal as an error object. Any other verdict leaves
        // the error empty, and the printers then drop the colon after the verdict.
        if (verdict == kDecoderFaulted) step.error = fault ? fault : "";
        else if (verdict == kDecoderRefused) step.error = error ? host_.ErrorText(error) : "it gave no reason";
        into_->decoders.push_back(step);
    }

    void QUELMAR_CALL OnConversion(const AudioFormat* source, const AudioFormat* target,
                                   IFormatConverter* converter) override {
        Explanation::Conversion& step = into_->conversion;
        step.present = true;
        if (source) step.source = *source;
        if (target) step.target = *target;
        // One differing field is enough: 44100 Hz, 16 bits, 2 channels to 48000 Hz, 16 bits, 2
        // channels needs a conversion. If either format is null, this stays false.
        step.needed = source && target &&
                      (source->sampleRate != target->sampleRate || source->bitsPerSample != target->bitsPerSample ||
                       source->channels != target->channels);
        // A converter that is also a component is shown by name and module, any other as the
        // host's own. With a null converter nothing is set here, and an empty name is what
        // PrintExplanation reports as no converter available.
        if (auto component = Query<IComponent>(converter)) {
            const char* name = component->GetName();
            step.converter = name ? name : "";
            const std::string module = host_.ModuleOf(component.Get());
            if (!module.empty()) step.converter += " (" + module + ")";
        } else if (converter) {
            step.converter = "the host's converter";
        }
    }

private:
    void Name(IComponent* component, std::string* name, std::string* module) const {
        // A null component leaves both strings as they were, which is empty in a fresh step.
        if (!component) return;
        const char* text = component->GetName();
        *name = text ? text : "";
        *module = host_.ModuleOf(component);
    }

    // Neither the host nor the Explanation is owned, so both must outlive every use of the
    // observer.
    const Host& host_;
    Explanation* into_;
};

std::string Named(const std::string& name, const std::string& module) {
    return module.empty() ? name : name + " (" + module + ")";
}

}  // namespace

Ptr<IOpenObserver> RecordingObserver(const Host& host, Explanation* into) {
    return Ptr<IOpenObserver>::Adopt(new Recorder(host, into));
}

// KindId derives its ids from these words, so rewording one changes the id too. Kind 0 and any
// unlisted value fall to the default.
std::string KindText(uint32_t kind) {
    switch (kind) {
    case kSourceLocalFile: return "local file";
    case kSourceHttp: return "http";
    case kSourceFtp: return "ftp";
    case kPathFetchedByHost: return "https";
    default: return "rejected";
    }
}

namespace {

// Each decoder verdict with its text and its JSON id.
const struct {
    // VerdictText and VerdictId both search this table, so a new verdict needs just one row here.
    int32_t verdict;
    const char* text;
    const char* id;
} kVerdicts[] = {
    {kDecoderSkippedKind, "skipped: does not read local files", "skipped-kind"},
    {kDecoderSkippedExtension, "skipped: does not list the extension", "skipped-extension"},
    {kDecoderSkippedFlags, "skipped: its open flags do not match", "skipped-flags"},
    {kDecoderRefused, "refused", "refused"},
    {kDecoderFaulted, "faulted", "faulted"},
    {kDecoderChosen, "chosen", "chosen"},
};

}  // namespace

std::string VerdictText(int32_t verdict) {
    for (const auto& entry : kVerdicts)
        if (entry.verdict == verdict) return entry.text;
    return "unknown verdict";
}

// Replaces spaces with hyphens: "local file" becomes "local-file".
std::string KindId(uint32_t kind) {
    std::string id = KindText(kind);
    for (char& c : id)
        if (c == ' ') c = '-';
    return id;
}

// An unlisted verdict keeps its number, so 42 gives "verdict-42", where VerdictText has one text
// for all of them.
std::string VerdictId(int32_t verdict) {
    for (const auto& entry : kVerdicts)
        if (entry.verdict == verdict) return entry.id;
    return "verdict-" + std::to_string(verdict);
}

std::string FormatText(const AudioFormat& format) {
    // Three ints of at most 11 characters each and 21 fixed ones make 54, so the text always fits.
    char text[96];
    std::snprintf(text, sizeof text, "%d Hz, %d bits, %d channel%s", format.sampleRate, format.bitsPerSample,
                  format.channels, format.channels == 1 ? "" : "s");
    return text;
}

void PrintExplanation(const Explanation& e) {
    for (const Explanation::Path& path : e.paths) {
        std::fprintf(Out(), "  Path:        %s (%s", path.text.c_str(), KindText(path.kind).c_str());
        if (path.kind == 0) std::fprintf(Out(), ": %s", path.error.c_str());
        std::fprintf(Out(), ")\n");
        if (path.kind == kSourceHttp || path.kind == kSourceFtp || path.kind == kPathFetchedByHost) {
            bool asked = false;
            for (const Explanation::Download& d : e.downloads) {
                asked = true;
                if (d.fetched)
                    std::fprintf(Out(), "  Downloader:  %s: fetched into %s\n", Named(d.name, d.module).c_str(),
                                d.localPath.c_str());
                else
                    std::fprintf(Out(), "  Downloader:  %s: failed: %s\n", Named(d.name, d.module).c_str(), d.error.c_str());
            }
            // Printed when no download attempt was recorded at all.
            if (!asked) std::fprintf(Out(), "  Downloader:  none handles this kind of URL\n");
        }
    }
    // Passes count from 0, so -1 makes the first decoder print a heading. A heading follows each
    // change of pass, which relies on the decoders being recorded pass by pass.
    int32_t pass = -1;
    for (const Explanation::Decoder& d : e.decoders) {
        if (d.pass != pass) {
            pass = d.pass;
            std::fprintf(Out(), "  Pass %d:      %s\n", pass + 1,
                        pass == 0 ? "decoders that list the file's extension" : "every decoder");
        }
        std::fprintf(Out(), "    %-34s %s%s%s\n", Named(d.name, d.module).c_str(), VerdictText(d.verdict).c_str(),
                    d.error.empty() ? "" : ": ", d.error.c_str());
    }
    // Stays false unless OnConversion was called.
    if (e.conversion.present) {
        const Explanation::Conversion& c = e.conversion;
        std::fprintf(Out(), "  Conversion:  from %s to %s", FormatText(c.source).c_str(), FormatText(c.target).c_str());
        if (!c.needed)
            std::fprintf(Out(), ": none needed\n");
        else if (c.converter.empty())
            std::fprintf(Out(), ": no converter is available\n");
        else
            std::fprintf(Out(), " by %s\n", c.converter.c_str());
    }
}

// Keeps only decoders that refused or faulted, one line each, such as "  Name (module) (by
// extension): refused: reason" for pass 0. Skipped and chosen decoders add nothing, so the result
// can be empty.
std::string DecoderReasons(const Explanation& e) {
    std::string text;
    for (const Explanation::Decoder& d : e.decoders) {
        if (d.verdict != kDecoderRefused && d.verdict != kDecoderFaulted) continue;
        text += "  " + Named(d.name, d.module) + (d.pass == 0 ? " (by extension)" : " (any file)") + ": " +
                VerdictText(d.verdict) + (d.error.empty() ? "" : ": " + d.error) + "\n";
    }
    return text;
}

}  // namespace quelmar::tool
