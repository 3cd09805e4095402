// SPDX-License-Identifier: MIT
// The audio path of the manager with real plug-ins: OpenSource through the
// example decoder and the libsoxr converter, WrapSink into the libsndfile
// encoder with a conversion on the sink side.
#include <cmath>
#include <filesystem>

#include "e2e/ShippedPlugins.h"

namespace quelmar::e2e {
namespace {

// Runs audio through the manager's two adapters with real plug-ins and checks the length and
// format that come out. On the source side a tone file is opened in a requested format, read to
// its end and measured in frames. On the sink side 16-bit samples in the host's format are written
// to an Opus file, which is then decoded again and measured. The sink needs its calls in order:
// output path and container by Control, then Open, Write and Close, and only then is the file
// complete enough to decode.
class AudioPathTest : public ShippedPlugins {
protected:
    std::vector<std::string> Modules() const override { return {"zqsndfile", "zqsoxr"}; }
    std::vector<std::string> Examples() const override { return {"zqtone"}; }
};

// Reads a whole source adapter. A read may give nothing while the converter
// fills up; the end is an empty read at the end of the source.
std::string ReadAll(IAudioReader* reader, int32_t size) {
    auto length = Query<IAudioLength>(reader);
    std::string data, buffer(static_cast<size_t>(size), '\0');
    // The bound keeps a reader that neither fails nor reaches its end from hanging the test.
    for (int guard = 0; guard < 1000000; ++guard) {
        int32_t got = 0, status = 0;
        // A failed read also ends the loop and the data so far is returned, so a failure shows
        // only in the caller's check of the length.
        if (!reader->Read(buffer.data(), size, &got, &status, nullptr)) break;
        if (got == 0 && length->GetBytePosition() >= length->GetByteLength()) break;
        data.append(buffer.data(), static_cast<size_t>(got));
    }
    return data;
}

TEST_F(AudioPathTest, ExampleDecoderDeliversAnyFormatThroughTheConverter) {
    // The 0.5 in the file is its length in seconds, which the frame count below relies on. The
    // artist and title expected further down come from the file's name.
    const std::string path = work_.WriteFile("Tone Band - Tone Song.tone", "1000 0.5\n");
    struct Case {
        AudioFormat format;
        int32_t readSize;
    };
    // The read sizes matter as much as the formats: 8192 is no multiple of the 6-byte frame of
    // 24-bit stereo, and 1 << 20 is more than the whole 176400 bytes of the 32-bit stereo case.
    const Case cases[] = {{{48000, 24, 2}, 8192}, {{22050, 8, 1}, 100}, {{44100, 32, 2}, 1 << 20}, {{44100, 16, 1}, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format.sampleRate << "/" << c.format.bitsPerSample << "/" << c.format.channels);
        Ptr<IAudioStream> stream;
        IErrorObject* error = nullptr;
        ASSERT_TRUE(manager_->OpenSource(path.c_str(), &c.format, stream.OutVoid(), -1, kOpenWithAdapter, 0, &error))
            << ErrorText(manager_.Get(), error);
        auto reader = Query<IAudioReader>(stream);
        AudioFormat delivered{};
        reader->GetFormat(&delivered);
        EXPECT_TRUE(SameFormat(delivered, c.format));
        ASSERT_TRUE(stream->Open(0));
        const std::string data = ReadAll(reader.Get(), c.readSize);
        // The integer division is exact because each case has a multiple of 8 bits. For 48000/24/2
        // a frame is 3 * 2 = 6 bytes, and half a second must give 24000 frames, give or take 2.
        const double frameBytes = c.format.bitsPerSample / 8 * c.format.channels;
        EXPECT_NEAR(data.size() / frameBytes, 0.5 * c.format.sampleRate, 2);
        EXPECT_TRUE(stream->Close(0));
        // Asked for after Close, so the tags and the decoder must still be available on a closed
        // stream.
        auto track = Query<ITrackInfo>(stream);
        ASSERT_TRUE(track);
        EXPECT_STREQ(track->GetArtist(), "Tone Band");
        EXPECT_STREQ(track->GetTitle(), "Tone Song");
        auto info = Query<ISourceInfo>(stream);
        ASSERT_TRUE(info);
        Ptr<IComponent> decoder;
        ASSERT_TRUE(info->GetDecoder(decoder.Out()));
        EXPECT_STREQ(decoder->GetName(), "Tone example decoder");
    }
}

TEST_F(AudioPathTest, SinkAdapterConvertsIntoWhatTheContainerTakes) {
    Ptr<IComponent> encoder = Find(kTypeEncoder, "libsndfile encoder");
    auto factory = Query<IEncoder>(encoder)->GetSinkFactory();
    const AudioFormat host{44100, 16, 2};
    // Opus takes 48 kHz: the sink asks for it and the adapter converts.
    const std::string out = (work_.Path() / "out.opus").string();
    Ptr<IAudioStream> sink;
    ASSERT_TRUE(manager_->WrapSink(factory, sink.OutVoid(), &host, 0));
    // Path and container are set before Open.
    sink->Control(kControlSetOutputPath, const_cast<char*>(out.c_str()));
    sink->Control(kControlSetContainer, const_cast<char*>("opus"));
    ASSERT_TRUE(sink->Open(0));
    auto writer = Query<IAudioWriter>(sink);
    AudioFormat seen{};
    writer->GetFormat(&seen);
    EXPECT_TRUE(SameFormat(seen, host));  // the host sees its own format
    // One second: 44100 frames of two 16-bit channels, 4 bytes each frame.
    std::string block(44100 * 4, '\0');
    for (size_t i = 0; i < 44100; ++i) {
        const int v = static_cast<int>(10000 * std::sin(2 * M_PI * 440 * i / 44100.0));
        for (int ch = 0; ch < 2; ++ch) {
            // Low byte first: a sample of 10000 (0x2710) is stored as 0x10, 0x27.
            block[i * 4 + ch * 2] = static_cast<char>(v & 0xff);
            block[i * 4 + ch * 2 + 1] = static_cast<char>((v >> 8) & 0xff);
        }
    }
    ASSERT_TRUE(writer->Write(block.data(), static_cast<int32_t>(block.size()), 0, nullptr));
    ASSERT_TRUE(sink->Close(0));
    sink.Reset();
    AudioFormat decoded{};
    std::string bytes;
    ASSERT_TRUE(Decode(out, &decoded, &bytes));
    EXPECT_EQ(decoded.sampleRate, 48000);
    // One second at 48 kHz is 48000 frames of 4 bytes, so about 192000 bytes are expected; 5%
    // either way is allowed.
    EXPECT_NEAR(bytes.size() / 4.0 / 48000, 1.0, 0.05);
}

// After the single Write, Close is the last call that can push samples out, so whatever the
// resampler still holds must be written there. The length is checked to within one frame, because
// the loose tolerance of the test above would hide a lost tail.
TEST_F(AudioPathTest, SinkAdapterDrainsItsConversionBeforeTheSinkCloses) {
    Ptr<IComponent> encoder = Find(kTypeEncoder, "libsndfile encoder");
    auto factory = Query<IEncoder>(encoder)->GetSinkFactory();
    // Opus takes 48 kHz only: the adapter resamples, and its resampler's tail
    // must reach the file. 441 frames are less than the resampler's delay.
    for (int frames : {441, 4410, 44100}) {
        SCOPED_TRACE(frames);
        const AudioFormat host{44100, 16, 1};
        const std::string out = (work_.Path() / "tail.opus").string();
        // Each pass uses the same file name; without this, a pass that wrote nothing could decode
        // the file of the pass before.
        std::remove(out.c_str());
        Ptr<IAudioStream> sink;
        ASSERT_TRUE(manager_->WrapSink(factory, sink.OutVoid(), &host, 0));
        sink->Control(kControlSetOutputPath, const_cast<char*>(out.c_str()));
        sink->Control(kControlSetContainer, const_cast<char*>("opus"));
        ASSERT_TRUE(sink->Open(0));
        std::string block(static_cast<size_t>(frames) * 2, '\0');
        for (int i = 0; i < frames; ++i) {
            const int v = static_cast<int>(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
            block[static_cast<size_t>(i) * 2] = static_cast<char>(v & 0xff);
            block[static_cast<size_t>(i) * 2 + 1] = static_cast<char>((v >> 8) & 0xff);
        }
        ASSERT_TRUE(Query<IAudioWriter>(sink)->Write(block.data(), static_cast<int32_t>(block.size()), 0, nullptr));
        ASSERT_TRUE(sink->Close(0));
        sink.Reset();
        AudioFormat decoded{};
        std::string bytes;
        ASSERT_TRUE(Decode(out, &decoded, &bytes));
        // The expected lengths are 480, 4800 and 48000 frames for 441, 4410 and 44100 written.
        EXPECT_NEAR(double(bytes.size() / 2), frames * 48000.0 / 44100, 1.0);
    }
}

}  // namespace
}  // namespace quelmar::e2e
