// SPDX-License-Identifier: MIT
// WrapSink and the sink adapter: counts, routing, conversion from the host's
// format into the sink's, and the failures of wrapping, Open, Close and Write.
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioHost.h"
#include "core/ProcessState.h"

namespace quelmar::test {
namespace {

// Wraps the sink that an encoder's factory makes and checks from outside what reaches it. A test
// loads fixture modules into an AudioHost, turns knobs on the encoder through its probe, wraps the
// sink, and then reads the counters that sink, encoder and converter keep. Data runs from the
// host's Write, through a conversion if the two formats differ, into the sink. That conversion is
// made in Open, after the sink itself has opened, so the knobs for the sink's format are set
// before wrapping and a failed conversion has an open sink to undo.
const std::vector<FixtureModule> kWithConverter = {{"fx_encoder", "zqenc"}, {"fx_converter", "zqconv"}};
const AudioFormat kCd = {44100, 16, 2};

ISinkFactory* FactoryOf(const AudioHost& host) {
    // The temporaries from Component and Query drop their references when the statement ends, so
    // the plain pointer returned holds nothing. The host has to outlive each use of it.
    return Query<IEncoder>(host.Component("encoder"))->GetSinkFactory();
}

// The adapter, or on failure whatever WrapSink left in its out-parameter.
struct Wrapped {
    bool ok = false;
    Ptr<IAudioStream> stream;
    Ptr<IAudioWriter> Writer() const { return Query<IAudioWriter>(stream); }
    Ptr<fixture::IFixtureProbe> Sink() const { return ProbeOf(stream.Get()); }
};

// Adopts what WrapSink wrote without adding a reference. out starts as null, so a call that writes
// nothing gives an empty stream; a call that fails after the sink was made still gives that sink.
// Success is therefore read from ok and not from stream.
Wrapped Wrap(const AudioHost& host, const AudioFormat& format, int32_t mode = 0) {
    Wrapped w;
    void* out = nullptr;
    w.ok = host->WrapSink(FactoryOf(host), &out, &format, mode);
    w.stream = Ptr<IAudioStream>::Adopt(static_cast<IAudioStream*>(out));
    return w;
}

// The adapter counts four references of its own, so with the caller's one it stands at 5. The
// caller's last release leaves just those four, destroys the adapter and returns 0 instead of 4.
// Detach gives that reference up first, or the Ptr would release it a second time.
TEST(SinkAdapter, HoldCountIsFour) {
    AudioHost host(kWithConverter);
    auto encoder = host.Probe("encoder");
    Wrapped w = Wrap(host, kCd);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(core::LiveAdapters(), 1);
    EXPECT_EQ(RefsOf(w.stream.Get()), 5);
    void* writer = nullptr;
    ASSERT_EQ(w.stream->QueryInterface(&IAudioWriter::iid, &writer), kOk);
    EXPECT_EQ(RefsOf(w.stream.Get()), 6);
    EXPECT_EQ(static_cast<IAudioWriter*>(writer)->Release(), 5u);
    EXPECT_EQ(encoder->Get("liveSinks"), 1);
    EXPECT_EQ(w.stream.Detach()->Release(), 0u);  // the destroying release
    EXPECT_EQ(encoder->Get("liveSinks"), 0);
    EXPECT_EQ(core::LiveAdapters(), 0);
}

TEST(SinkAdapter, QueryInterfaceRouting) {
    AudioHost host(kWithConverter);
    Wrapped w = Wrap(host, kCd);
    ASSERT_TRUE(w.ok);
    auto writer = w.Writer();
    // Compared as void* because the address is the identity: IUnknown, asked from either
    // interface, has to be the writer's address.
    EXPECT_EQ(static_cast<void*>(Query<IUnknown>(w.stream).Get()), static_cast<void*>(writer.Get()));
    EXPECT_EQ(static_cast<void*>(Query<IUnknown>(writer).Get()), static_cast<void*>(writer.Get()));
    EXPECT_EQ(static_cast<void*>(Query<IAudioStream>(writer).Get()), static_cast<void*>(w.stream.Get()));
    auto object = Query<IAudioObject>(w.stream);
    ASSERT_TRUE(object);
    EXPECT_NE(static_cast<void*>(object.Get()), static_cast<void*>(writer.Get()));
    EXPECT_EQ(w.stream->QueryInterface(&IAudioWriter::iid, nullptr), kInvalidArg);
    // Starts non-null so that the null found afterwards shows that a refused query clears it.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(w.stream->QueryInterface(&IAudioReader::iid, &none), kNoInterface);
    EXPECT_EQ(none, nullptr);
}

TEST(SinkAdapter, SameFormatWritesTheHostsDataUnchanged) {
    AudioHost host(kWithConverter);
    auto converter = host.Probe("converter");
    Wrapped w = Wrap(host, kCd);
    ASSERT_TRUE(w.stream->Open(4));
    EXPECT_EQ(converter->Get("conversions"), 0);
    EXPECT_EQ(converter->Get("option"), -1);
    std::vector<unsigned char> data(4096, 0x21);
    ASSERT_TRUE(w.Writer()->Write(data.data(), 4096, 0xBEEF, nullptr));
    auto sink = w.Sink();
    // The sink has to see the host's own pointer; a copy with equal bytes would fail here.
    EXPECT_EQ(sink->Get("lastData"), int64_t(reinterpret_cast<intptr_t>(data.data())));
    EXPECT_EQ(sink->Get("lastSize"), 4096);
    EXPECT_EQ(sink->Get("lastParam"), 0xBEEF);
    EXPECT_EQ(sink->Get("openMode"), 4);
    EXPECT_TRUE(w.stream->Close(4));
}

TEST(SinkAdapter, ConvertsFromTheHostsFormatIntoTheSinks) {
    for (const char* converterFixture : {"fx_converter", "fx_converter_plain"}) {
        AudioHost host({{"fx_encoder", "zqenc"}, {converterFixture, "zqconv"}});
        auto converter = host.Probe("converter");
        // Set before wrapping, so that the sink expects 48000 while the host goes on writing
        // 44100.
        host.Probe("encoder")->Set("rate", 48000);
        Wrapped w = Wrap(host, kCd, 6);
        ASSERT_TRUE(w.ok);
        AudioFormat seen{};
        w.Writer()->GetFormat(&seen);
        EXPECT_EQ(seen.sampleRate, 44100) << "the host sees its own format";
        ASSERT_TRUE(w.stream->Open(6)) << converterFixture;
        EXPECT_EQ(converter->Get("fromRate"), 44100);
        EXPECT_EQ(converter->Get("toRate"), 48000);
        EXPECT_EQ(converter->Get("mode"), 6);
        // Only a converter that offers the options is told.
        EXPECT_EQ(converter->Get("option"), std::string(converterFixture) == "fx_converter" ? 1 : -1);

        // 17640 bytes are 4410 frames of 4 bytes, a tenth of a second at 44100. The same tenth at
        // 48000 is 4800 frames, so the sink receives 19200 bytes.
        std::vector<unsigned char> data(17640, 0x42);
        ASSERT_TRUE(w.Writer()->Write(data.data(), 17640, 9, nullptr));
        auto sink = w.Sink();
        EXPECT_EQ(converter->Get("lastSize"), 17640);
        EXPECT_EQ(sink->Get("lastSize"), 19200);
        EXPECT_NE(sink->Get("lastData"), int64_t(reinterpret_cast<intptr_t>(data.data())));
        EXPECT_EQ(sink->Get("firstByte"), 0x42);
        EXPECT_EQ(sink->Get("lastParam"), 9);
        EXPECT_TRUE(w.stream->Close(6));
        EXPECT_EQ(converter->Get("liveConversions"), 0);
    }
}

TEST(SinkAdapter, WriteArgumentsAreChecked) {
    AudioHost host(kWithConverter);
    Wrapped w = Wrap(host, kCd);
    ASSERT_TRUE(w.stream->Open(0));
    unsigned char data[16] = {};
    // INT32_MIN is among the sizes because its negation does not fit in 32 bits, so a check that
    // flips the sign would miss it.
    const struct {
        const void* data;
        int32_t size;
    } cases[] = {{nullptr, 16}, {data, 0}, {data, -16}, {data, INT32_MIN}};
    for (const auto& c : cases) {
        Ptr<IErrorObject> error;
        EXPECT_FALSE(w.Writer()->Write(c.data, c.size, 0, error.Out())) << c.size;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->GetCode(), err::InvalidParameter);
    }
    EXPECT_EQ(w.Sink()->Get("writes"), 0);
    EXPECT_TRUE(w.stream->Close(0));
}

TEST(SinkAdapter, SinksThatCannotBeWrapped) {
    for (const char* setting : {"createfail", "createthrow"}) {
        AudioHost host(kWithConverter);
        host.Probe("encoder")->Set(setting, 1);
        // A marker that is no real pointer: it has to survive, since no sink was made. Wrap cannot
        // be used here, because it would adopt the marker as a stream and release it.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_FALSE(host->WrapSink(FactoryOf(host), &out, &kCd, 0)) << setting;
        EXPECT_EQ(out, reinterpret_cast<void*>(1));
        EXPECT_EQ(core::LiveAdapters(), 0);
    }
    for (const char* setting : {"nowriter", "noobject", "attachfail"}) {
        AudioHost host(kWithConverter);
        host.Probe("encoder")->Set(setting, 1);
        Wrapped w = Wrap(host, kCd);
        EXPECT_FALSE(w.ok) << setting;
        EXPECT_EQ(core::LiveAdapters(), 0);
        // The unwrapped sink, with only the reference that CreateSink gave.
        ASSERT_TRUE(w.stream) << setting;
        EXPECT_EQ(RefsOf(w.stream.Get()), 1) << setting;
    }
    AudioHost host(kWithConverter);
    void* out = nullptr;
    EXPECT_FALSE(host->WrapSink(FactoryOf(host), &out, nullptr, 0));
    EXPECT_FALSE(host->WrapSink(nullptr, &out, &kCd, 0));
    // Both null arguments are refused before the factory is asked for a sink.
    EXPECT_EQ(host.Probe("encoder")->Get("creates"), 0);
}

TEST(SinkAdapter, OpenAndCloseFailures) {
    {
        AudioHost host(kWithConverter);
        host.Probe("encoder")->Set("openfail", 1);
        Wrapped w = Wrap(host, kCd);
        EXPECT_FALSE(w.stream->Open(0));
        // A sink that did not open must not be closed. In the next two blocks the sink opens and
        // the conversion fails after it, which costs one Close.
        EXPECT_EQ(w.Sink()->Get("closes"), 0);
    }
    {
        // No default converter for a conversion: the sink is closed again.
        AudioHost host({{"fx_encoder", "zqenc"}});
        host.Probe("encoder")->Set("bits", 24);
        Wrapped w = Wrap(host, kCd);
        EXPECT_FALSE(w.stream->Open(0));
        EXPECT_EQ(w.Sink()->Get("closes"), 1);
    }
    {
        AudioHost host(kWithConverter);
        host.Probe("encoder")->Set("bits", 24);
        host.Probe("converter")->Set("fail", 1);
        Wrapped w = Wrap(host, kCd);
        EXPECT_FALSE(w.stream->Open(0));
        EXPECT_EQ(w.Sink()->Get("closes"), 1);
    }
    AudioHost host(kWithConverter);
    auto converter = host.Probe("converter");
    host.Probe("encoder")->Set("bits", 24);
    host.Probe("encoder")->Set("closefail", 1);
    Wrapped w = Wrap(host, kCd);
    ASSERT_TRUE(w.stream->Open(0));
    EXPECT_FALSE(w.stream->Close(0));
    EXPECT_EQ(converter->Get("liveConversions"), 1) << "the conversion remains";
    EXPECT_FALSE(host->CanFinish());
    // The converter's probe is still held when CanFinish turns true, so what blocked it was the
    // adapter with its conversion.
    w.stream.Reset();  // destruction releases it without closing
    EXPECT_EQ(converter->Get("liveConversions"), 0);
    EXPECT_TRUE(host->CanFinish());
}

}  // namespace
}  // namespace quelmar::test
