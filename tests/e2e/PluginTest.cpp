// SPDX-License-Identifier: MIT
// The shipped plug-ins, loaded by the manager from a real plug-in folder and
// driven through their interfaces: libsndfile decoder and encoder, libsoxr
// converter, libcurl downloader.
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Pcm.h"
#include "quelmar/Extensions.h"
#include "e2e/ShippedPlugins.h"

namespace quelmar::e2e {
namespace {

namespace fs = std::filesystem;

// Left-justified 32-bit samples of a file as sox decodes it.
std::vector<int32_t> SoxSamples(const std::string& path, const test::TempFolder& work) {
    const std::string raw = (work.Path() / "reference.raw").string();
    EXPECT_TRUE(Sox({path, "-t", "raw", "-e", "signed-integer", "-b", "32", "-L", raw}));
    const std::string bytes = ReadFile(raw);
    std::vector<int32_t> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

std::vector<int32_t> Unpack(const std::string& bytes, int32_t bits) {
    std::vector<int32_t> samples;
    const size_t step = static_cast<size_t>(bits / 8);
    for (size_t i = 0; i + step <= bytes.size(); i += step)
        samples.push_back(pcm::Load(reinterpret_cast<const uint8_t*>(bytes.data()) + i, bits));
    return samples;
}

std::string Pack(const std::vector<double>& samples, int32_t bits) {
    std::string bytes(samples.size() * static_cast<size_t>(bits / 8), '\0');
    for (size_t i = 0; i < samples.size(); ++i)
        pcm::StoreReal(reinterpret_cast<uint8_t*>(bytes.data()) + i * static_cast<size_t>(bits / 8), bits, samples[i]);
    return bytes;
}

using PluginsTest = ShippedPlugins;

TEST_F(PluginsTest, ComponentsLoadByKindWithStableIdentity) {
    struct Expected {
        int32_t type;
        const char* name;
        const char* module;
        int32_t index;
    };
    const Expected expected[] = {
        {kTypeDecoder, "libsndfile decoder", "zqsndfile", 0},
        {kTypeEncoder, "libsndfile encoder", "zqsndfile", 1},
        {kTypeDecoder, "FFmpeg decoder", "zqffmpeg", 0},
        {kTypeEncoder, "FFmpeg AAC encoder", "zqffmpeg", 1},
        {kTypeConverter, "libsoxr converter", "zqsoxr", 0},
        {kTypeDownloader, "libcurl downloader", "zqcurl", 0},
    };
    auto origins = Query<IComponentOrigin>(manager_);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        Ptr<IComponent> component = Find(e.type, e.name);
        ASSERT_TRUE(component);
        ComponentOrigin origin{};
        ASSERT_TRUE(origins->GetOrigin(component.Get(), &origin));
        EXPECT_EQ(std::string(origin.moduleFileName), e.module + test::ModuleSuffix());
        EXPECT_EQ(origin.index, e.index);
        auto info = Query<IComponentInfo>(component);
        ASSERT_TRUE(info);
        EXPECT_NE(std::string(info->GetVendor()).find("Quelmar"), std::string::npos);
        EXPECT_TRUE(info->HasAbout());
        auto identity = Query<IComponentIdentity>(component);
        ASSERT_TRUE(identity);
        GUID id{};
        identity->GetId(&id);
        EXPECT_NE(id, GUID{});
    }
    // The converter is the default, the decoder's counted table lies one pointer
    // behind its factory table.
    Ptr<IFormatConverter> converter;
    ASSERT_TRUE(manager_->GetDefaultConverter(converter.Out()));
    EXPECT_TRUE(converter);
    Ptr<IComponent> decoder = Find(kTypeDecoder);
    void* factory = nullptr;
    ASSERT_EQ(decoder->QueryInterface(&ISourceFactory::iid, &factory), kOk);
    ISourceKinds* kinds = CountedTableOf(static_cast<ISourceFactory*>(factory));
    EXPECT_EQ(kinds->GetSourceKinds() & 0xff, kSourceLocalFile);
    EXPECT_EQ(static_cast<ISourceFactory*>(factory)->GetOpenFlags() & kOpenWithAdapter, kOpenWithAdapter);
    kinds->Release();
}

TEST_F(PluginsTest, DecodersDeliverWhatSoxReads) {
    struct Case {
        const char* file;
        std::vector<std::string> soxOptions;
        AudioFormat format;
        int32_t tolerance;  // in left-justified 32-bit units
    };
    const Case cases[] = {
        {"a.wav", {"-b", "16"}, {44100, 16, 2}, 0},
        {"b.wav", {"-b", "24"}, {48000, 24, 1}, 0},
        {"c.wav", {"-b", "8", "-e", "unsigned-integer"}, {8000, 8, 2}, 0},
        {"d.aiff", {"-b", "16"}, {22050, 16, 2}, 0},
        {"e.flac", {"-b", "24"}, {96000, 24, 2}, 0},
        {"f.wav", {"-b", "32", "-e", "floating-point"}, {44100, 32, 2}, 256},
    };
    for (const Case& c : cases) {
        const std::string path = (work_.Path() / c.file).string();
        std::vector<std::string> args = {"-n", "-r", std::to_string(c.format.sampleRate), "-c",
                                         std::to_string(c.format.channels)};
        args.insert(args.end(), c.soxOptions.begin(), c.soxOptions.end());
        args.insert(args.end(), {path, "synth", "0.3", "sine", "440", "sine", "1000", "gain", "-2"});
        ASSERT_TRUE(Sox(args));
        const std::vector<int32_t> reference = SoxSamples(path, work_);
        for (const char* decoder : {"libsndfile", "FFmpeg"}) {
            SCOPED_TRACE(testing::Message() << c.file << " with " << decoder);
            AudioFormat format{};
            std::string bytes;
            ASSERT_TRUE(Decode(path, &format, &bytes, decoder));
            EXPECT_EQ(format.sampleRate, c.format.sampleRate);
            EXPECT_EQ(format.bitsPerSample, c.format.bitsPerSample);
            EXPECT_EQ(format.channels, c.format.channels);
            const std::vector<int32_t> ours = Unpack(bytes, format.bitsPerSample);
            ASSERT_EQ(ours.size(), reference.size());
            int64_t worst = 0;
            for (size_t i = 0; i < ours.size(); ++i)
                worst = std::max<int64_t>(worst, std::llabs(int64_t(ours[i]) - reference[i]));
            EXPECT_LE(worst, c.tolerance);
        }
    }
}

TEST_F(PluginsTest, DecodersSeekToASampleFrame) {
    const std::string path = (work_.Path() / "seek.flac").string();
    ASSERT_TRUE(Sox({"-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", "2", "sine", "300-3000"}));
    // FLAC of 32-bit samples, which the libsndfile decoder reads with libFLAC.
    const std::string wide = (work_.Path() / "seek-wide.flac").string();
    ASSERT_EQ(e2e::Run({QUELMAR_E2E_MAKE_WIDE_FLAC, wide, "2"}).status, 0);
    struct Case {
        const std::string& path;
        const char* decoder;
        int32_t bits;
    };
    const Case cases[] = {{path, "libsndfile", 16}, {path, "FFmpeg", 16}, {wide, "libsndfile", 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " with " << c.decoder);
        const char* name = c.decoder;
        const std::vector<int32_t> reference = SoxSamples(c.path, work_);
        const uint64_t frameBytes = static_cast<uint64_t>(c.bits / 8 * 2);
        Ptr<IComponent> decoder = Find(kTypeDecoder, name);
        void* raw = nullptr;
        ASSERT_EQ(decoder->QueryInterface(&ISourceFactory::iid, &raw), kOk);
        auto* factory = static_cast<ISourceFactory*>(raw);
        Ptr<IUnknown> source;
        ASSERT_TRUE(factory->OpenPath(c.path.c_str(), source.OutVoid(), 0, 0, nullptr));
        CountedTableOf(factory)->Release();
        auto stream = Query<IAudioStream>(source);
        auto reader = Query<IAudioReader>(source);
        auto seek = Query<IAudioSeek>(source);
        auto length = Query<IAudioLength>(source);
        ASSERT_TRUE(stream && reader && seek && length);
        ASSERT_TRUE(stream->Open(0));
        for (uint64_t frame : {uint64_t(60000), uint64_t(1000), uint64_t(88000)}) {
            SCOPED_TRACE(frame);
            ASSERT_TRUE(seek->Seek(frame, 0));
            EXPECT_EQ(length->GetBytePosition(), frame * frameBytes);
            std::string block(100 * frameBytes, '\0');
            int32_t got = 0, status = 0;
            ASSERT_TRUE(reader->Read(block.data(), static_cast<int32_t>(block.size()), &got, &status, nullptr));
            ASSERT_EQ(got, static_cast<int32_t>(block.size()));
            const std::vector<int32_t> ours = Unpack(block, c.bits);
            for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], reference[frame * 2 + i]) << i;
        }
        EXPECT_TRUE(stream->Close(0));
    }
}

TEST_F(PluginsTest, DecodersRefuseMissingAndNonAudioFilesWithAReason) {
    std::string truncated = (work_.Path() / "cut.wav").string();
    ASSERT_TRUE(Sox({"-n", "-r", "8000", truncated, "synth", "0.1", "sine", "300"}));
    fs::resize_file(truncated, 20);
    const std::string text = work_.WriteFile("text.wav", "this is not audio at all, just some words\n");
    struct Case {
        std::string path;
        const char* textPart;  // after the decoder's name, or alone
        bool named;
    };
    const Case cases[] = {
        {(work_.Path() / "missing.wav").string(), "File not found", false},
        {text, " cannot read ", true},
        {truncated, " cannot read ", true},
    };
    for (const char* name : {"libsndfile", "FFmpeg"}) {
        Ptr<IComponent> decoder = Find(kTypeDecoder, name);
        void* raw = nullptr;
        ASSERT_EQ(decoder->QueryInterface(&ISourceFactory::iid, &raw), kOk);
        auto* factory = static_cast<ISourceFactory*>(raw);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << name << ": " << c.path);
            void* source = reinterpret_cast<void*>(1);
            IErrorObject* error = nullptr;
            EXPECT_FALSE(factory->OpenPath(c.path.c_str(), &source, 0, 0, &error));
            EXPECT_EQ(source, nullptr);
            ASSERT_NE(error, nullptr);
            const std::string message = ErrorText(manager_.Get(), error);
            const std::string expected = c.named ? name + std::string(c.textPart) : c.textPart;
            EXPECT_NE(message.find(expected), std::string::npos) << message;
            EXPECT_NE(message.find(c.path), std::string::npos) << message;
            error->Release();
        }
        CountedTableOf(factory)->Release();
    }
}

// Decoders refusing files on several threads at once each give their own
// reason (run under ThreadSanitizer as well: libsndfile keeps the reason of a
// failed open in one place for the process).
TEST_F(PluginsTest, ConcurrencyOfRefusedOpens) {
    std::string truncated = (work_.Path() / "cut.wav").string();
    ASSERT_TRUE(Sox({"-n", "-r", "8000", truncated, "synth", "0.1", "sine", "300"}));
    fs::resize_file(truncated, 20);
    const std::string text = work_.WriteFile("text.wav", "this is not audio at all, just some words\n");
    Ptr<IComponent> decoder = Find(kTypeDecoder, "libsndfile");
    void* raw = nullptr;
    ASSERT_EQ(decoder->QueryInterface(&ISourceFactory::iid, &raw), kOk);
    auto* factory = static_cast<ISourceFactory*>(raw);
    // The reason each file gets when it is opened alone.
    auto reasonFor = [&](const std::string& path) {
        void* source = nullptr;
        IErrorObject* error = nullptr;
        factory->OpenPath(path.c_str(), &source, 0, 0, &error);
        const std::string message = error ? error->GetText() : "";
        if (error) error->Release();
        return message;
    };
    const std::string reasons[2] = {reasonFor(text), reasonFor(truncated)};
    ASSERT_NE(reasons[0], reasons[1]);
    std::atomic<int> mixed{0};
    test::RunTogether(6, [&](int t) {
        const std::string& path = t % 2 ? truncated : text;
        for (int round = 0; round < 40; ++round)
            if (reasonFor(path) != reasons[t % 2]) mixed.fetch_add(1);
    });
    EXPECT_EQ(mixed.load(), 0);
    CountedTableOf(factory)->Release();
}

// Writes bytes of `format` through the encoder into `path` as `container`.
bool Encode(IComponent* encoderComponent, const std::string& path, const char* container, const AudioFormat& format,
            const std::string& bytes, AudioFormat* accepted) {
    auto encoder = Query<IEncoder>(encoderComponent);
    if (!encoder) return false;
    Ptr<IUnknown> sink;
    if (!encoder->GetSinkFactory()->CreateSink(sink.OutVoid(), &format, 0)) return false;
    auto stream = Query<IAudioStream>(sink);
    auto writer = Query<IAudioWriter>(sink);
    if (!stream || !writer) return false;
    stream->Control(kControlSetOutputPath, const_cast<char*>(path.c_str()));
    stream->Control(kControlSetContainer, const_cast<char*>(container));
    // What the sink says it will take before Open is what it takes.
    AudioFormat announced{};
    const bool known = stream->Control(kControlGetAcceptedFormat, &announced);
    if (!stream->Open(0)) return false;
    writer->GetFormat(accepted);
    EXPECT_TRUE(known);
    EXPECT_TRUE(SameFormat(announced, *accepted));
    // Odd-sized pieces: a frame may be split between two writes.
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t n = std::min<size_t>(1001, bytes.size() - done);
        if (!writer->Write(bytes.data() + done, static_cast<int32_t>(n), 0, nullptr)) return false;
        done += n;
    }
    return stream->Close(0);
}

TEST_F(PluginsTest, EncoderWritesEachContainerReadableAgain) {
    const AudioFormat format{44100, 16, 2};
    std::vector<double> samples;
    for (int i = 0; i < 22050; ++i) {
        samples.push_back(0.5 * std::sin(2 * M_PI * 440 * i / 44100.0));
        samples.push_back(0.3 * std::sin(2 * M_PI * 1000 * i / 44100.0));
    }
    const std::string bytes = Pack(samples, 16);
    Ptr<IComponent> encoder = Find(kTypeEncoder, "libsndfile encoder");
    ASSERT_TRUE(encoder);
    auto containers = Query<IExtensionList>(encoder);
    ASSERT_TRUE(containers);
    struct Case {
        const char* container;
        bool lossless;
        int32_t acceptedRate;
    };
    const Case cases[] = {{"wav", true, 44100}, {"aiff", true, 44100}, {"flac", true, 44100},
                          {"ogg", false, 44100}, {"opus", false, 48000}, {"mp3", false, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.container);
        bool listed = false;
        for (int32_t i = 0; i < containers->GetCount(); ++i) listed |= std::string(containers->GetExtension(i)) == c.container;
        if (!listed && !c.lossless) continue;  // this libsndfile lacks the codec
        ASSERT_TRUE(listed);
        const std::string path = (work_.Path() / (std::string("out.") + c.container)).string();
        AudioFormat accepted{};
        ASSERT_TRUE(Encode(encoder.Get(), path, c.container, format, bytes, &accepted));
        EXPECT_EQ(accepted.sampleRate, c.acceptedRate);
        AudioFormat decoded{};
        std::string back;
        ASSERT_TRUE(Decode(path, &decoded, &back));
        EXPECT_EQ(decoded.channels, 2);
        if (c.lossless) {
            EXPECT_EQ(back, bytes);
        } else {
            // A lossy codec keeps the length to within its padding.
            const double seconds = double(back.size()) / (decoded.bitsPerSample / 8 * 2) / decoded.sampleRate;
            EXPECT_NEAR(seconds, 0.5, 0.1);
        }
    }
}

TEST_F(PluginsTest, EncoderReportsAnUnwritablePath) {
    Ptr<IComponent> encoder = Find(kTypeEncoder, "libsndfile encoder");
    AudioFormat format{8000, 16, 1}, accepted{};
    EXPECT_FALSE(Encode(encoder.Get(), "/nonexistent-folder/x.wav", "wav", format, std::string(100, '\0'), &accepted));
    auto sinkFactory = Query<IEncoder>(encoder)->GetSinkFactory();
    Ptr<IUnknown> sink;
    ASSERT_TRUE(sinkFactory->CreateSink(sink.OutVoid(), &format, 0));
    auto stream = Query<IAudioStream>(sink);
    stream->Control(kControlSetOutputPath, const_cast<char*>("/nonexistent-folder/x.wav"));
    EXPECT_FALSE(stream->Open(0));
    const char* text = nullptr;
    ASSERT_TRUE(stream->Control(kControlGetErrorText, &text));
    EXPECT_NE(std::string(text).find("/nonexistent-folder/x.wav"), std::string::npos) << text;
    // Formats no sink can carry are refused at creation.
    const AudioFormat bad[] = {{44100, 12, 2}, {44100, 16, 0}, {0, 16, 2}};
    for (const AudioFormat& f : bad) EXPECT_FALSE(sinkFactory->CreateSink(sink.OutVoid(), &f, 0));
}

// The sinks take the tags and pictures that their container holds, before Open
// only, and write them so that the decoder lists them again.
TEST_F(PluginsTest, SinksTakeTagsAndPicturesWhereTheContainerHoldsThem) {
    const AudioFormat format{44100, 16, 2};
    const std::string bytes(4 * 4410, '\0');
    const std::string picture = "\xFF\xD8\xFF" + std::string(1000, 'p');
    struct Case {
        const char* encoder;
        const char* container;
        bool custom;    // a custom tag is taken
        bool pictures;  // a picture is taken
    };
    const Case cases[] = {{"libsndfile encoder", "flac", true, true}, {"libsndfile encoder", "aiff", true, true},
                          {"libsndfile encoder", "caf", false, false}, {"FFmpeg AAC encoder", "m4a", true, true},
                          {"FFmpeg AAC encoder", "aac", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encoder << ", " << c.container);
        Ptr<IComponent> encoder = Find(kTypeEncoder, c.encoder);
        ASSERT_TRUE(encoder);
        Ptr<IUnknown> sink;
        ASSERT_TRUE(Query<IEncoder>(encoder)->GetSinkFactory()->CreateSink(sink.OutVoid(), &format, 0));
        auto stream = Query<IAudioStream>(sink);
        auto tags = Query<ITagListWriter>(sink);
        ASSERT_TRUE(stream && tags);
        const std::string path = (work_.Path() / (std::string("tagged.") + c.container)).string();
        stream->Control(kControlSetOutputPath, const_cast<char*>(path.c_str()));
        EXPECT_EQ(tags->AddTag("MY_FIELD", "mine"), c.custom);
        EXPECT_EQ(tags->AddPicture(kPictureFrontCover, "image/jpeg", "", picture.data(), int32_t(picture.size())),
                  c.pictures);
        EXPECT_FALSE(tags->AddTag("", "no name"));
        EXPECT_FALSE(tags->AddPicture(kPictureFrontCover, "image/jpeg", "", picture.data(), 0));
        const std::string huge(size_t(kLargestPicture) + 1, 'h');
        EXPECT_FALSE(tags->AddPicture(kPictureFrontCover, "image/jpeg", "", huge.data(), int32_t(huge.size())));
        ASSERT_TRUE(stream->Open(0));
        EXPECT_FALSE(tags->AddTag("LATE", "after Open"));
        ASSERT_TRUE(Query<IAudioWriter>(sink)->Write(bytes.data(), int32_t(bytes.size()), 0, nullptr));
        ASSERT_TRUE(stream->Close(0));
        sink.Reset();
        if (!c.custom) continue;

        Ptr<IComponent> decoder = Find(kTypeDecoder, "FFmpeg");
        void* raw = nullptr;
        ASSERT_EQ(decoder->QueryInterface(&ISourceFactory::iid, &raw), kOk);
        auto* factory = static_cast<ISourceFactory*>(raw);
        Ptr<IUnknown> source;
        EXPECT_TRUE(factory->OpenPath(path.c_str(), source.OutVoid(), 0, 0, nullptr));
        CountedTableOf(factory)->Release();
        auto list = Query<ITagList>(source);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->GetTagCount(), 1);
        EXPECT_STREQ(list->GetTagName(0), "MY_FIELD");
        EXPECT_STREQ(list->GetTagValue(0), "mine");
        EXPECT_EQ(list->GetTagName(1), nullptr);
        ASSERT_EQ(list->GetPictureCount(), 1);
        const void* data = nullptr;
        int32_t size = 0, kind = -1;
        const char* mime = nullptr;
        ASSERT_TRUE(list->GetPicture(0, &kind, &mime, nullptr, &data, &size));
        EXPECT_EQ(kind, kPictureFrontCover);
        EXPECT_STREQ(mime, "image/jpeg");
        EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), picture);
        EXPECT_FALSE(list->GetPicture(1, &kind, &mime, nullptr, &data, &size));
    }
}

// Without the tag library the sinks still take tags, and a file whose tags
// cannot be written fails at Close with the reason; its audio is written.
class WithoutTheTagLibrary : public ShippedPlugins {
protected:
    void SetUp() override {
        ShippedPlugins::SetUp();
        fs::remove(pluginFolder_.Path() / ("libquelmar-tags" + test::ModuleSuffix()));
    }
};

TEST_F(WithoutTheTagLibrary, ASinkSaysWhyItsTagsAreMissing) {
    const AudioFormat format{44100, 16, 2};
    const std::string bytes(4 * 4410, '\0');
    Ptr<IUnknown> sink;
    ASSERT_TRUE(Query<IEncoder>(Find(kTypeEncoder, "libsndfile encoder"))->GetSinkFactory()->CreateSink(
        sink.OutVoid(), &format, 0));
    auto stream = Query<IAudioStream>(sink);
    const std::string path = (work_.Path() / "untagged.flac").string();
    stream->Control(kControlSetOutputPath, const_cast<char*>(path.c_str()));
    ASSERT_TRUE(Query<ITagListWriter>(sink)->AddTag("ARTIST", "Band"));
    ASSERT_TRUE(stream->Open(0));
    ASSERT_TRUE(Query<IAudioWriter>(sink)->Write(bytes.data(), int32_t(bytes.size()), 0, nullptr));
    EXPECT_FALSE(stream->Close(0));
    const char* text = nullptr;
    ASSERT_TRUE(stream->Control(kControlGetErrorText, &text));
    EXPECT_NE(std::string(text).find("Cannot write the tags of " + path + ": the tag library cannot be loaded: "),
              std::string::npos)
        << text;
    AudioFormat decoded{};
    std::string audio;
    ASSERT_TRUE(Decode(path, &decoded, &audio));
    EXPECT_EQ(audio, bytes);
}

// Tags go into finished files only: a sink that writes to a device closes
// without going over what it wrote.
TEST_F(PluginsTest, SinksWritingToADeviceCloseWithTheirTags) {
    const AudioFormat format{44100, 16, 2};
    const std::string bytes(4 * 441, '\0');
    Ptr<IUnknown> sink;
    ASSERT_TRUE(Query<IEncoder>(Find(kTypeEncoder, "libsndfile encoder"))->GetSinkFactory()->CreateSink(
        sink.OutVoid(), &format, 0));
    auto stream = Query<IAudioStream>(sink);
    stream->Control(kControlSetOutputPath, const_cast<char*>("/dev/null"));
    stream->Control(kControlSetContainer, const_cast<char*>("flac"));
    ASSERT_TRUE(Query<ITagListWriter>(sink)->AddTag("ARTIST", "Nobody"));
    ASSERT_TRUE(stream->Open(0));
    ASSERT_TRUE(Query<IAudioWriter>(sink)->Write(bytes.data(), int32_t(bytes.size()), 0, nullptr));
    const char* text = nullptr;
    EXPECT_TRUE(stream->Close(0)) << (stream->Control(kControlGetErrorText, &text) ? text : "");
}

// Runs bytes through a conversion in pieces of `piece` bytes, then drains it.
std::string Convert(IConversion* conversion, const std::string& bytes, size_t piece) {
    std::string out;
    for (size_t done = 0; done < bytes.size(); done += piece) {
        const size_t n = std::min(piece, bytes.size() - done);
        conversion->Convert(bytes.data() + done, static_cast<int32_t>(n), 0);
        out.append(static_cast<const char*>(conversion->GetOutput()), static_cast<size_t>(conversion->GetOutputSize()));
    }
    // The end of the input drains what the converter holds, over several calls.
    for (int i = 0; i < 1000; ++i) {
        conversion->Convert(bytes.data(), 0, 0);
        if (conversion->GetOutputSize() == 0) break;
        out.append(static_cast<const char*>(conversion->GetOutput()), static_cast<size_t>(conversion->GetOutputSize()));
    }
    return out;
}

TEST_F(PluginsTest, ConverterChangesDepthAndChannelsExactly) {
    Ptr<IFormatConverter> converter;
    ASSERT_TRUE(manager_->GetDefaultConverter(converter.Out()));
    ASSERT_TRUE(converter);
    // Two frames of stereo 16-bit: (1000, -3000) and (-32768, 32767).
    const std::vector<double> input = {1000 / 32768.0, -3000 / 32768.0, -1.0, 32767 / 32768.0};
    const std::string bytes = Pack(input, 16);
    struct Case {
        AudioFormat to;
        std::vector<int32_t> expected;  // left-justified
    };
    const Case cases[] = {
        {{44100, 24, 2}, {1000 << 16, -3000 * 65536, INT32_MIN, 32767 << 16}},
        {{44100, 32, 2}, {1000 << 16, -3000 * 65536, INT32_MIN, 32767 << 16}},
        {{44100, 16, 1}, {-1000 << 16, 0}},  // averages, rounding half to even
        {{44100, 8, 2}, {4 << 24, -12 << 24, INT32_MIN, 127 << 24}},
        {{44100, 16, 4}, {1000 << 16, -3000 * 65536, 0, 0, INT32_MIN, 32767 << 16, 0, 0}},
    };
    const AudioFormat from{44100, 16, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.bitsPerSample << " bits, " << c.to.channels << " channels");
        Ptr<IConversion> conversion;
        ASSERT_TRUE(converter->CreateConversion(&from, &c.to, conversion.Out(), 0));
        // One byte at a time: frames split across calls must come out whole.
        EXPECT_EQ(Unpack(Convert(conversion.Get(), bytes, 1), c.to.bitsPerSample), c.expected);
    }
    // Mono to stereo duplicates; 8-bit unsigned survives a round trip.
    const AudioFormat mono8{8000, 8, 1}, stereo8{8000, 8, 2};
    Ptr<IConversion> widen;
    ASSERT_TRUE(converter->CreateConversion(&mono8, &stereo8, widen.Out(), 0));
    const std::string in8 = {char(0x00), char(0x80), char(0xff)};
    EXPECT_EQ(Convert(widen.Get(), in8, 2), std::string({char(0x00), char(0x00), char(0x80), char(0x80), char(0xff), char(0xff)}));
    // Formats outside what the converter handles are refused.
    const AudioFormat bad{44100, 20, 2};
    Ptr<IConversion> none;
    EXPECT_FALSE(converter->CreateConversion(&from, &bad, none.Out(), 0));
    EXPECT_FALSE(none);
}

TEST_F(PluginsTest, ConverterResamplesCleanlyAndKeepsTheLength) {
    Ptr<IFormatConverter> converter;
    ASSERT_TRUE(manager_->GetDefaultConverter(converter.Out()));
    auto options = Query<IConversionOptions>(converter);
    ASSERT_TRUE(options);
    EXPECT_FALSE(options->SetOption(7));
    for (int32_t quality : {0, 1}) {
        SCOPED_TRACE(quality);
        ASSERT_TRUE(options->SetOption(quality));
        const AudioFormat from{48000, 24, 2}, to{44100, 24, 2};
        const int frames = 48000;
        std::vector<double> input;
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < 2; ++ch) input.push_back(0.5 * std::sin(2 * M_PI * (997 + 500 * ch) * i / 48000.0));
        Ptr<IConversion> conversion;
        ASSERT_TRUE(converter->CreateConversion(&from, &to, conversion.Out(), 0));
        // Pieces of 12 bytes times something, as the source adapter reads.
        const std::vector<int32_t> out = Unpack(Convert(conversion.Get(), Pack(input, 24), 12 * 1000), 24);
        ASSERT_NEAR(double(out.size() / 2), frames * 44100.0 / 48000, 2);
        double signal = 0, noise = 0;
        for (size_t f = 1000; f + 1000 < out.size() / 2; ++f) {
            for (int ch = 0; ch < 2; ++ch) {
                const double exact = 0.5 * std::sin(2 * M_PI * (997 + 500 * ch) * f / 44100.0);
                const double got = out[f * 2 + ch] / 2147483648.0;
                signal += exact * exact;
                noise += (got - exact) * (got - exact);
            }
        }
        EXPECT_GT(10 * std::log10(signal / noise), 100.0);
    }
    options->SetOption(0);
}

TEST_F(PluginsTest, ConverterDrainsShortInputsToTheirLength) {
    Ptr<IFormatConverter> converter;
    ASSERT_TRUE(manager_->GetDefaultConverter(converter.Out()));
    struct Case {
        int32_t from, to;
        int frames;
    };
    // Inputs shorter than the resampler's delay gave nothing before the drain.
    const Case cases[] = {{48000, 44100, 1}, {48000, 44100, 10}, {48000, 44100, 400}, {44100, 48000, 7},
                          {48000, 500, 96000}, {8000, 192000, 3}, {22050, 48000, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << ", " << c.frames << " frames");
        const AudioFormat from{c.from, 16, 2}, to{c.to, 16, 2};
        std::vector<double> input;
        for (int i = 0; i < c.frames; ++i)
            for (int ch = 0; ch < 2; ++ch) input.push_back(0.25 * std::sin(2 * M_PI * 100 * i / c.from));
        Ptr<IConversion> conversion;
        ASSERT_TRUE(converter->CreateConversion(&from, &to, conversion.Out(), 0));
        const std::string out = Convert(conversion.Get(), Pack(input, 16), 12 * 100);
        EXPECT_NEAR(double(out.size() / 4), std::round(c.frames * double(c.to) / c.from), 1.0);
    }
}

TEST_F(PluginsTest, ConverterDownmixesByChannelPosition) {
    Ptr<IFormatConverter> converter;
    ASSERT_TRUE(manager_->GetDefaultConverter(converter.Out()));
    // One frame per input channel with that channel alone at half scale; each
    // output frame then shows where the channel went and how loud.
    const double r = std::sqrt(0.5);
    struct Case {
        int32_t in, out;
        std::vector<double> gains;  // per input channel, the out gains in order
    };
    const double s51 = 1 + 2 * r;      // the largest stereo row sum of 5.1
    const double s71 = 1 + 3 * r;      // of 7.1
    const double m51 = 2 * r + 1 + 2 * 0.5;  // the mono row sum of 5.1 (surrounds at -3 dB twice)
    const Case cases[] = {
        // 5.1 (FL FR FC LFE BL BR): centre in both at -3 dB, LFE dropped.
        {6, 2, {1 / s51, 0, 0, 1 / s51, r / s51, r / s51, 0, 0, r / s51, 0, 0, r / s51}},
        // 7.1 (FL FR FC LFE BL BR SL SR)
        {8, 2, {1 / s71, 0, 0, 1 / s71, r / s71, r / s71, 0, 0, r / s71, 0, 0, r / s71, r / s71, 0, 0, r / s71}},
        // 3.0 (FL FR FC)
        {3, 2, {1 / (1 + r), 0, 0, 1 / (1 + r), r / (1 + r), r / (1 + r)}},
        // 5.1 to mono
        {6, 1, {r / m51, r / m51, 1 / m51, 0, 0.5 / m51, 0.5 / m51}},
        // Stereo to mono: the average.
        {2, 1, {0.5, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " channels");
        const AudioFormat from{48000, 24, c.in}, to{48000, 24, c.out};
        std::vector<double> input(static_cast<size_t>(c.in * c.in), 0.0);
        for (int i = 0; i < c.in; ++i) input[static_cast<size_t>(i * c.in + i)] = 0.5;
        Ptr<IConversion> conversion;
        ASSERT_TRUE(converter->CreateConversion(&from, &to, conversion.Out(), 0));
        const std::vector<int32_t> out = Unpack(Convert(conversion.Get(), Pack(input, 24), 3), 24);
        ASSERT_EQ(out.size(), c.gains.size());
        for (size_t k = 0; k < out.size(); ++k)
            EXPECT_NEAR(out[k] / 2147483648.0, 0.5 * c.gains[k], 1e-6) << "input " << k / c.out << ", output " << k % c.out;
        // Every channel at full scale at once does not clip.
        Ptr<IConversion> loud;
        ASSERT_TRUE(converter->CreateConversion(&from, &to, loud.Out(), 0));
        Convert(loud.Get(), Pack(std::vector<double>(static_cast<size_t>(c.in), -1.0), 24), 3);
        EXPECT_EQ(Query<IConversionReport>(loud)->GetClippedSamples(), 0u);
    }
}

TEST_F(PluginsTest, ConverterCountsTheSamplesItClips) {
    Ptr<IFormatConverter> converter;
    ASSERT_TRUE(manager_->GetDefaultConverter(converter.Out()));
    // A full-scale square wave overshoots when it is resampled (Gibbs ripple).
    const AudioFormat from{48000, 16, 1}, to{44100, 16, 1};
    std::vector<double> input;
    for (int i = 0; i < 4800; ++i) input.push_back((i / 24) % 2 ? -1.0 : 32767 / 32768.0);
    Ptr<IConversion> resampled;
    ASSERT_TRUE(converter->CreateConversion(&from, &to, resampled.Out(), 0));
    Convert(resampled.Get(), Pack(input, 16), 1200);
    auto report = Query<IConversionReport>(resampled);
    ASSERT_TRUE(report);
    EXPECT_GT(report->GetClippedSamples(), 0u);
    // The same square wave at its own rate loses nothing.
    const AudioFormat deeper{48000, 24, 1};
    Ptr<IConversion> widened;
    ASSERT_TRUE(converter->CreateConversion(&from, &deeper, widened.Out(), 0));
    Convert(widened.Get(), Pack(input, 16), 1200);
    EXPECT_EQ(Query<IConversionReport>(widened)->GetClippedSamples(), 0u);
}

// With the channel count kept, libsoxr reads and writes the integer samples
// itself; with one channel widened to two, the samples pass as doubles and are
// rounded by the converter. Both give the same bytes and count the same clips, at
// every pair of depths and both qualities, also when pieces split frames.
TEST_F(PluginsTest, ConverterRoundsAlikeOnBothPaths) {
    Ptr<IFormatConverter> converter;
    ASSERT_TRUE(manager_->GetDefaultConverter(converter.Out()));
    auto options = Query<IConversionOptions>(converter);
    std::vector<double> input;  // a full-scale square wave: its ripple clips
    for (int i = 0; i < 4800; ++i) input.push_back((i / 30) % 2 ? -1.0 : 0.999);
    for (int32_t quality : {0, 1}) {
        ASSERT_TRUE(options->SetOption(quality));
        for (int32_t inBits : {8, 16, 24, 32}) {
            for (int32_t outBits : {8, 16, 24, 32}) {
                SCOPED_TRACE(testing::Message() << "quality " << quality << ", " << inBits << " to " << outBits);
                const AudioFormat from{48000, inBits, 1}, mono{44100, outBits, 1}, stereo{44100, outBits, 2};
                Ptr<IConversion> direct, widened;
                ASSERT_TRUE(converter->CreateConversion(&from, &mono, direct.Out(), 0));
                ASSERT_TRUE(converter->CreateConversion(&from, &stereo, widened.Out(), 0));
                const std::string bytes = Pack(input, inBits);
                const std::vector<int32_t> one = Unpack(Convert(direct.Get(), bytes, 1001), outBits);
                const std::vector<int32_t> two = Unpack(Convert(widened.Get(), bytes, 1001), outBits);
                ASSERT_EQ(two.size(), 2 * one.size());
                for (size_t f = 0; f < one.size(); ++f) {
                    ASSERT_EQ(two[2 * f], one[f]) << f;
                    ASSERT_EQ(two[2 * f + 1], one[f]) << f;
                }
                const uint64_t clipped = Query<IConversionReport>(direct)->GetClippedSamples();
                EXPECT_GT(clipped, 0u);
                EXPECT_EQ(Query<IConversionReport>(widened)->GetClippedSamples(), 2 * clipped);
            }
        }
    }
    options->SetOption(0);
}

// Downloads through the downloader component; the error text on failure.
bool Download(IComponentManager* manager, IComponent* component, const std::string& url, std::string* local,
              std::string* errorText) {
    auto downloader = Query<IDownloader>(component);
    char buffer[kMaxPath] = {0};
    IErrorObject* error = nullptr;
    const bool ok = downloader->Download(url.c_str(), buffer, 0, &error);
    *local = buffer;
    *errorText = ErrorText(manager, error);
    if (error) error->Release();
    return ok;
}

TEST_F(PluginsTest, DownloaderFetchesHttpAndFtpIntoAPrivateFolder) {
    test::TempFolder served;
    const std::string content(100000, 'x');
    served.WriteFile("Some Band - Some Song.wav", content);
    Server http(Server::kHttp, served.String());
    Server ftp(Server::kFtp, served.String());
    ASSERT_TRUE(http.Running());
    ASSERT_TRUE(ftp.Running());
    Ptr<IComponent> downloader = Find(kTypeDownloader);
    EXPECT_EQ(Query<IDownloader>(downloader)->GetSourceKinds() & 0xff, kSourceHttp | kSourceFtp);
    std::string first;
    for (const std::string& url : {http.Url() + "Some%20Band%20-%20Some%20Song.wav",
                                   ftp.Url() + "Some%20Band%20-%20Some%20Song.wav"}) {
        SCOPED_TRACE(url);
        std::string local, error;
        ASSERT_TRUE(Download(manager_.Get(), downloader.Get(), url, &local, &error)) << error;
        EXPECT_EQ(fs::path(local).filename().string(), "Some Band - Some Song.wav");
        EXPECT_EQ(ReadFile(local), content);
        struct stat info{};
        ASSERT_EQ(::stat(local.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        const fs::path privateFolder = fs::path(local).parent_path().parent_path();
        ASSERT_EQ(::stat(privateFolder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        if (first.empty()) first = local;
        else EXPECT_NE(local, first);  // two downloads of one name do not collide
    }
    // Finishing the component removes the private folder.
    const fs::path privateFolder = fs::path(first).parent_path().parent_path();
    downloader.Reset();
    ASSERT_TRUE(manager_->Finish());
    manager_.Reset();
    EXPECT_FALSE(fs::exists(privateFolder));
}

TEST_F(PluginsTest, FailedDownloadsLeaveNothingAndSayWhy) {
    test::TempFolder served;
    served.WriteFile("big.wav", std::string(5000, 'b'));
    Server http(Server::kHttp, served.String());
    Server redirects(Server::kRedirectLoop, served.String());
    Server https(Server::kHttps, served.String());
    ASSERT_TRUE(http.Running());
    ASSERT_TRUE(redirects.Running());
    ASSERT_TRUE(https.Running());
    Ptr<IComponent> downloader = Find(kTypeDownloader);
    // A successful download shows where the downloads go.
    std::string local, error;
    ASSERT_TRUE(Download(manager_.Get(), downloader.Get(), http.Url() + "big.wav", &local, &error)) << error;
    const fs::path privateFolder = fs::path(local).parent_path().parent_path();
    const size_t before = ListFolder(privateFolder.string()).size();

    setenv("QUELMAR_DOWNLOAD_MAX_BYTES", "1000", 1);
    struct Case {
        std::string url;
        const char* textPart;
    };
    const Case cases[] = {
        {http.Url() + "missing.wav", "404"},
        {"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/a.wav", "Download of http://127.0.0.1"},
        {http.Url() + "big.wav", "larger than the limit"},
        {"file:///etc/passwd", "only http, https and ftp"},
        {redirects.Url() + "0", "redirect"},
        // Certificates are checked: a self-signed one is refused.
        {https.Url() + "big.wav", "certificate"},
        {"http://user:secret@127.0.0.1:" + std::to_string(UnusedPort()) + "/a.wav", "Download of http://127.0.0.1"},
        // Unencoded separators in the password end the host part early.
        {"http://user:se/cret@127.0.0.1:" + std::to_string(UnusedPort()) + "/a.wav", "Download of http://127.0.0.1"},
        {"ftp://user:se?cr#et@127.0.0.1:" + std::to_string(UnusedPort()) + "/a.wav", "Download of ftp://127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_FALSE(Download(manager_.Get(), downloader.Get(), c.url, &local, &error));
        EXPECT_NE(error.find(c.textPart), std::string::npos) << error;
        for (const char* secret : {"secret", "cret", "cr#"}) EXPECT_EQ(error.find(secret), std::string::npos) << error;
        EXPECT_EQ(ListFolder(privateFolder.string()).size(), before);
    }
    unsetenv("QUELMAR_DOWNLOAD_MAX_BYTES");
}

}  // namespace
}  // namespace quelmar::e2e
