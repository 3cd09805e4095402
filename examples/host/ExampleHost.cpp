// SPDX-License-Identifier: MIT
// A complete host in one file: it starts the manager, lists the components,
// opens a file or URL in the format it asks for, reads it, writes it through an
// encoder, and shuts down. docs/host-guide.md walks through it; every code block
// of the guide is a piece of this file.
//
//   example-host <plug-in folder> <file or URL> [<output.wav> [<rate> <bits> <channels>]]
//
// Without an output it reads the input to its end and reports what it read; with
// one it writes the audio to a WAV file through an encoder. Exit status 0 on
// success, 1 on failure, 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quelmar/Quelmar.h"

namespace {

using namespace quelmar;

// The text of an error object. Takes over the caller's reference on `error`
// (which may be null) and releases it.
std::string Describe(IComponentManager* manager, IErrorObject* error) {
    Ptr<IErrorObject> owned = Ptr<IErrorObject>::Adopt(error);
    if (!owned) return "no reason given";
    Ptr<IErrorObject> text;
    if (manager->GetErrorText(owned.Get(), text.Out()) && text && text->GetText() && *text->GetText())
        return text->GetText();
    char code[32];
    std::snprintf(code, sizeof code, "error 0x%08x", static_cast<unsigned>(owned->GetCode()));
    return code;
}

Ptr<IComponentManager> StartManager(const char* pluginFolder) {
    Ptr<IComponentManager> manager;
    if (!GetQuelmar(manager.Out()) || !manager) return nullptr;

    // The library that was loaded may be newer than the headers; it must not be
    // older or of another major version.
    auto version = Query<ILibraryVersion>(manager);
    if (!version || version->GetVersion() / 10000 != QUELMAR_VERSION_MAJOR ||
        version->GetVersion() < QUELMAR_VERSION) {
        std::fprintf(stderr, "this host needs version %s of the library\n", QUELMAR_VERSION_STRING);
        return nullptr;
    }

    // Before Initialize: where the plug-ins are, and where the settings live
    // (Software\Example Company\Example Host\Quelmar of the current user).
    manager->SetPluginFolder(pluginFolder);
    if (auto location = Query<IRegistryLocation>(manager)) {
        location->SetCompanyKey("Example Company", nullptr);
        location->SetProductKey("Example Host", nullptr);
    }
    manager->Initialize();  // always true, even when no plug-in loaded
    return manager;
}

const char* KindName(int32_t type) {
    const int32_t kind = ComponentKindIndex(type);
    return kind < 0 ? "other" : kComponentKinds[kind].name;
}

void ListComponents(IComponentManager* manager) {
    auto collection = Query<IComponentCollection>(manager);
    const int32_t count = collection->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        Ptr<IComponent> component;
        if (!collection->GetItem(i, component.Out()) || !component) continue;
        auto info = Query<IComponentInfo>(component);
        const char* vendor = info ? info->GetVendor() : nullptr;
        std::printf("%-10s %s (%s)\n", KindName(component->GetType()), component->GetName(),
                    vendor ? vendor : "no vendor");
    }
}

// An opened source: the adapter's entries, each holding a reference.
struct Source {
    Ptr<IAudioStream> stream;
    Ptr<IAudioReader> reader;
    AudioFormat format{};  // what Read delivers
};

// Opens `path` (an absolute path, or an http or ftp URL) delivering `format`,
// or the source's own format when `format` is null.
bool OpenInput(IComponentManager* manager, const char* path, const AudioFormat* format, Source* source,
               std::string* problem) {
    void* opened = nullptr;
    IErrorObject* error = nullptr;
    const bool ok = manager->OpenSource(path, format, &opened, -1, kOpenWithAdapter, 0, &error);
    if (!ok) {
        // A source that opened but could not be wrapped comes back unwrapped.
        if (opened) static_cast<IUnknown*>(opened)->Release();
        *problem = Describe(manager, error);
        return false;
    }
    // Success may leave an error object too (a downloader that failed before
    // another one succeeded): it is still the caller's to release.
    if (error) error->Release();

    source->stream = Ptr<IAudioStream>::Adopt(static_cast<IAudioStream*>(opened));
    source->reader = Query<IAudioReader>(source->stream);
    source->reader->GetFormat(&source->format);
    return true;
}

void ShowTrack(const Source& source) {
    // On the adapter, ITrackInfo completes a missing artist and title from the
    // file name, as the user's settings say.
    if (auto track = Query<ITrackInfo>(source.stream)) {
        const char* artist = track->GetArtist();
        const char* title = track->GetTitle();
        std::printf("artist: %s\ntitle: %s\n", artist ? artist : "-", title ? title : "-");
    }
}

// Finds an encoder component that writes `container`.
Ptr<IComponent> FindEncoder(IComponentManager* manager, const char* container) {
    auto collection = Query<IComponentCollection>(manager);
    const int32_t count = collection->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        Ptr<IComponent> component;
        if (!collection->GetItem(i, component.Out()) || !component) continue;
        auto extensions = Query<IExtensionList>(component);
        if (component->GetType() != kTypeEncoder || !extensions || !Query<IEncoder>(component)) continue;
        for (int32_t e = 0; e < extensions->GetCount(); ++e) {
            const char* extension = extensions->GetExtension(e);
            if (extension && text::EqualNoCase(extension, container)) return component;
        }
    }
    return nullptr;
}

// A sink adapter that takes audio in `format` and hands it to the encoder, which
// writes `path`. The encoder component must outlive the sink.
Ptr<IAudioStream> OpenOutput(IComponentManager* manager, IComponent* encoder, const char* path,
                             const AudioFormat& format, std::string* problem) {
    ISinkFactory* factory = Query<IEncoder>(encoder)->GetSinkFactory();  // owned by the encoder
    void* wrapped = nullptr;
    if (!manager->WrapSink(factory, &wrapped, &format, 0)) {
        if (wrapped) static_cast<IUnknown*>(wrapped)->Release();
        *problem = "the encoder could not make a sink";
        return nullptr;
    }
    auto sink = Ptr<IAudioStream>::Adopt(static_cast<IAudioStream*>(wrapped));
    // Control passes through the adapter to the encoder's own sink, before Open.
    sink->Control(kControlSetOutputPath, const_cast<char*>(path));
    sink->Control(kControlSetContainer, const_cast<char*>("wav"));
    if (!sink->Open(0)) {
        const char* text = nullptr;
        sink->Control(kControlGetErrorText, &text);
        *problem = text && *text ? text : "the encoder could not open the output";
        return nullptr;
    }
    return sink;
}

// Reads the source to its end, handing each block to `sink` when there is one.
bool Copy(IComponentManager* manager, Source& source, IAudioWriter* sink, uint64_t* total,
          std::string* problem) {
    if (!source.stream->Open(0)) {  // Open before the first Read
        *problem = "the source could not be opened for reading";
        return false;
    }
    // A converting adapter reads about (size - 16) bytes' worth from the source
    // per call: give it a buffer of many frames, not a few bytes.
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        int32_t got = 0;
        int32_t status = 0;
        IErrorObject* error = nullptr;
        if (!source.reader->Read(buffer.data(), static_cast<int32_t>(buffer.size()), &got, &status, &error)) {
            *problem = Describe(manager, error);
            ok = false;
            break;
        }
        if (got == 0) break;  // the end of the source
        *total += static_cast<uint64_t>(got);
        if (sink && !sink->Write(buffer.data(), got, 0, &error)) {
            *problem = Describe(manager, error);
            ok = false;
            break;
        }
    }
    source.stream->Close(0);
    return ok;
}

bool StopManager(Ptr<IComponentManager>& manager) {
    // Every source and sink is released by now: while one lives, CanFinish and
    // Finish refuse. Finish writes the settings back and unloads the plug-ins.
    const bool finished = manager->CanFinish() && manager->Finish();
    manager.Reset();  // the last release destroys the manager
    return finished;
}

// The plug-in modules that did not load, and why.
void ListLoadProblems(IComponentManager* manager) {
    auto report = Query<ILoadReport>(manager);
    for (int32_t f = 0; report && f < report->GetFileCount(); ++f) {
        const int32_t step = report->GetFileStep(f);
        if (step == kLoadLoaded || step == kLoadSkippedByName) continue;
        char name[300], detail[1000];
        report->GetFileName(f, name, sizeof name);
        report->GetFileDetail(f, detail, sizeof detail);
        std::printf("not loaded: %s: %s: %s\n", name, report->GetStepName(step), detail);
    }
}

int Run(int argc, char** argv) {
    if (argc != 3 && argc != 4 && argc != 7) {
        std::fprintf(stderr, "usage: example-host <plug-in folder> <file or URL> [<output.wav> [<rate> <bits> <channels>]]\n");
        return 2;
    }
    Ptr<IComponentManager> manager = StartManager(argv[1]);
    if (!manager) return 1;
    ListComponents(manager.Get());
    ListLoadProblems(manager.Get());

    AudioFormat wanted{};
    const bool convert = argc == 7;
    if (convert) wanted = {std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};

    std::string problem;
    bool ok = true;
    {
        // Everything that holds a reference into the plug-ins lives in this
        // block, so it is released before StopManager.
        Source source;
        Ptr<IComponent> encoder;
        Ptr<IAudioStream> sink;
        Ptr<IAudioWriter> writer;
        ok = OpenInput(manager.Get(), argv[2], convert ? &wanted : nullptr, &source, &problem);
        if (ok) {
            std::printf("format: %d Hz, %d bits, %d channels\n", static_cast<int>(source.format.sampleRate),
                        static_cast<int>(source.format.bitsPerSample), static_cast<int>(source.format.channels));
            ShowTrack(source);
        }
        if (ok && argc >= 4) {
            encoder = FindEncoder(manager.Get(), "wav");
            if (!encoder) {
                problem = "no encoder writes WAV";
                ok = false;
            } else {
                sink = OpenOutput(manager.Get(), encoder.Get(), argv[3], source.format, &problem);
                writer = Query<IAudioWriter>(sink);
                ok = sink && writer;
            }
        }
        uint64_t total = 0;
        if (ok) ok = Copy(manager.Get(), source, writer.Get(), &total, &problem);
        if (ok && sink && !sink->Close(0)) {
            problem = "the encoder could not finish the output";
            ok = false;
        }
        if (ok) std::printf("read %llu bytes\n", static_cast<unsigned long long>(total));
    }
    if (!ok) std::fprintf(stderr, "example-host: %s: %s\n", argv[2], problem.c_str());
    if (!StopManager(manager)) {
        std::fprintf(stderr, "example-host: the plug-ins could not be shut down\n");
        ok = false;
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
