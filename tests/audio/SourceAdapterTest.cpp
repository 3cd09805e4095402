// SPDX-License-Identifier: MIT
// OpenSource with the adapter bit: counts, query-interface routing, conversion
// chunks, measures, Seek, and the guarded Open and Close.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioHost.h"
#include "core/ProcessState.h"

namespace quelmar::test {
namespace {

// Opens fixture sources through OpenSource, mostly wrapped in the adapter, and checks what the
// adapter passes on, converts or refuses. A source is described by the text given to WriteSource,
// such as its rate, length or a failure to act out; later changes and the counters go through the
// probe. Open opens the source first and then makes a conversion if the delivered format differs,
// Read asks the source for a chunk and converts it, and Close drops the conversion once the source
// has closed. Lengths, positions and seeks are scaled by the ratio of the two formats and work
// without Open.
const std::vector<FixtureModule> kWithConverter = {{"fx_dec_any", "zqany"}, {"fx_converter", "zqconv"}};
const AudioFormat kCd = {44100, 16, 2};
// 48000 frames of 4 bytes make 192000 bytes a second, against 176400 for kCd. Their ratio, about
// 1.0884, is behind the chunk sizes and measures expected below.
const char kDat[] = "rate=48000\nbits=16\nchannels=2\n";

// An adapter (or, when wrapping failed, the source itself) with the caller's
// one reference.
struct Adapted {
    bool ok = false;
    Ptr<IAudioStream> stream;
    Ptr<IErrorObject> error;
    Ptr<IAudioReader> Reader() const { return Query<IAudioReader>(stream); }
    Ptr<IAudioLength> Length() const { return Query<IAudioLength>(stream); }
    Ptr<fixture::IFixtureProbe> Source() const { return ProbeOf(stream.Get()); }
};

// A null format asks for the source's own. The result of OpenSource is adopted even when ok is
// false, because a source that could not be wrapped still comes back with a reference the caller
// must release.
Adapted OpenAdapted(const AudioHost& host, const std::string& path, const AudioFormat* format) {
    Adapted r;
    void* out = nullptr;
    r.ok = host->OpenSource(path.c_str(), format, &out, -1, kOpenWithAdapter, 0, r.error.Out());
    r.stream = Ptr<IAudioStream>::Adopt(static_cast<IAudioStream*>(out));
    return r;
}

TEST(SourceAdapter, HoldCountsFollowTheOptionalInterfaces) {
    AudioHost host(kWithConverter);
    auto decoder = host.Probe("any");
    // The adapter starts from 5 references of its own and adds one for each of IAudioSeek,
    // ITrackInfo and IAudioTiming that the source has. Taking all three away leaves 5, and the
    // empty description, with all three, gives 8.
    const struct {
        const char* description;
        int64_t hold;
    } cases[] = {
        {"timing=0\ntrackinfo=0\nseek=0\n", 5},
        {"timing=0\ntrackinfo=0\n", 6},
        {"timing=0\n", 7},  // ITrackInfo and IAudioSeek: the worked example
        {"", 8},
    };
    for (const auto& c : cases) {
        const std::string path = host.WriteSource("count.fx", c.description);
        Adapted a = OpenAdapted(host, path, nullptr);
        ASSERT_TRUE(a.ok) << c.hold;
        EXPECT_EQ(core::LiveAdapters(), 1);
        // The caller's reference plus the adapter's own.
        EXPECT_EQ(RefsOf(a.stream.Get()), c.hold + 1);
        void* reader = nullptr;
        ASSERT_EQ(a.stream->QueryInterface(&IAudioReader::iid, &reader), kOk);
        EXPECT_EQ(RefsOf(a.stream.Get()), c.hold + 2);
        // Release returns what remains: for a hold of 5 the count goes from 7 back to 6, the
        // caller's one and the adapter's five.
        EXPECT_EQ(static_cast<IAudioReader*>(reader)->Release(), uint32_t(c.hold + 1));
        // With just its own references left the adapter destroys itself and returns 0, not the
        // hold. Detach keeps the Ptr from releasing the same reference again.
        EXPECT_EQ(a.stream.Detach()->Release(), 0u);  // the destroying release
        EXPECT_EQ(core::LiveAdapters(), 0);
        EXPECT_EQ(decoder->Get("liveSources"), 0) << "the adapter's releases free the source";
    }
}

TEST(SourceAdapter, WithoutTheAdapterBitTheSourceComesBack) {
    AudioHost host(kWithConverter);
    const std::string path = host.WriteSource("plain.fx", kDat);
    void* out = nullptr;
    // Without the adapter bit the wanted format has no effect: kCd is passed, and the source still
    // reports its own 48000 below.
    ASSERT_TRUE(host->OpenSource(path.c_str(), &kCd, &out, -1, 0, 0, nullptr));
    auto source = Ptr<IUnknown>::Adopt(static_cast<IUnknown*>(out));
    EXPECT_EQ(core::LiveAdapters(), 0);
    EXPECT_EQ(RefsOf(source.Get()), 1);
    AudioFormat format{};
    Query<IAudioReader>(source)->GetFormat(&format);
    EXPECT_EQ(format.sampleRate, 48000);
}

TEST(SourceAdapter, SourcesThatCannotBeWrappedComeBackUnwrapped) {
    AudioHost host(kWithConverter);
    // Each description takes away one thing wrapping needs: an interface, or the source's consent
    // to be attached. The caller gets false without an error object, and the source back with the
    // references taken during the attempt already returned.
    for (const char* description : {"noobject=1\n", "nostream=1\n", "noreader=1\n", "nolength=1\n", "attach=0\n"}) {
        const std::string path = host.WriteSource("bad.fx", description);
        Adapted a = OpenAdapted(host, path, nullptr);
        EXPECT_FALSE(a.ok) << description;
        EXPECT_FALSE(a.error) << description;
        EXPECT_EQ(core::LiveAdapters(), 0);
        ASSERT_TRUE(a.stream) << description;
        // Only the caller's reference from the decoder is left on the source.
        EXPECT_EQ(RefsOf(a.stream.Get()), 1) << description;
    }
}

TEST(SourceAdapter, QueryInterfaceRouting) {
    AudioHost host(kWithConverter);
    const std::string path = host.WriteSource("route.fx", "timing=0\ntrackinfo=0\n");
    Adapted a = OpenAdapted(host, path, nullptr);
    ASSERT_TRUE(a.ok);
    auto source = a.Source();
    // Attaching gave the source the address of the adapter's IAudioStream, the same pointer the
    // caller holds.
    EXPECT_EQ(source->Get("attached"), int64_t(reinterpret_cast<intptr_t>(a.stream.Get())));

    auto unknown = Query<IUnknown>(a.stream);
    auto reader = a.Reader();
    // IUnknown has one address whichever interface is asked, and that is the reader's. A caller
    // who compares identities depends on it.
    EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(reader.Get()));
    EXPECT_EQ(static_cast<void*>(Query<IUnknown>(a.Length()).Get()), static_cast<void*>(reader.Get()));
    EXPECT_EQ(static_cast<void*>(Query<IAudioStream>(reader).Get()), static_cast<void*>(a.stream.Get()));
    // IAudioTiming always, on the adapter; without the source's, its measures are empty.
    auto timing = Query<IAudioTiming>(a.stream);
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->GetSamplePosition(0), -1);
    EXPECT_EQ(timing->GetTimingValue(), 0);
    // The source has no ITrackInfo, so the request reaches it and fails there.
    void* info = reinterpret_cast<void*>(1);
    EXPECT_EQ(a.stream->QueryInterface(&ITrackInfo::iid, &info), kNoInterface);
    EXPECT_EQ(info, nullptr);
    // IAudioObject is never the adapter's.
    auto object = Query<IAudioObject>(a.stream);
    ASSERT_TRUE(object);
    EXPECT_EQ(ProbeOf(object.Get())->Get("decoder"), 200);
    EXPECT_EQ(a.stream->QueryInterface(&IAudioReader::iid, nullptr), kInvalidArg);
    EXPECT_TRUE(Query<IAudioSeek>(a.stream));
}

TEST(SourceAdapter, OwnFormatReadsStraightIntoTheCallersBuffer) {
    AudioHost host(kWithConverter);
    const std::string path = host.WriteSource("own.fx", kDat);
    Adapted a = OpenAdapted(host, path, nullptr);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(a.stream->Open(5));
    auto reader = a.Reader();
    AudioFormat format{};
    reader->GetFormat(&format);
    EXPECT_EQ(format.sampleRate, 48000);
    std::vector<unsigned char> buffer(1000);
    // 99 goes in so that the 0 the source reports as lastStatusIn shows that the adapter cleared
    // it; the 7 coming out is then the source's.
    int32_t got = 0, status = 99;
    ASSERT_TRUE(reader->Read(buffer.data(), 1000, &got, &status, nullptr));
    EXPECT_EQ(got, 1000);
    EXPECT_EQ(status, 7);  // the source's own value
    auto source = a.Source();
    // Without a conversion the source writes straight into the host's buffer, at the full size
    // asked for, with no copy between.
    EXPECT_EQ(source->Get("lastReadBuffer"), int64_t(reinterpret_cast<intptr_t>(buffer.data())));
    EXPECT_EQ(source->Get("lastReadSize"), 1000);
    EXPECT_EQ(source->Get("lastStatusIn"), 0);  // cleared before the source's Read
    EXPECT_EQ(source->Get("openMode"), 5);
    EXPECT_EQ(host.Probe("converter")->Get("conversions"), 0);
    EXPECT_TRUE(a.stream->Close(5));
}

TEST(SourceAdapter, ConvertingChunksOfTheWorkedExample) {
    AudioHost host(kWithConverter);
    // The length is far more than all the reads here take together, so the end of the source does
    // not shorten them.
    const std::string path = host.WriteSource("dat.fx", std::string(kDat) + "length=100000000\n");
    Adapted a = OpenAdapted(host, path, &kCd);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(a.stream->Open(3));
    auto converter = host.Probe("converter");
    EXPECT_EQ(converter->Get("conversions"), 1);
    EXPECT_EQ(converter->Get("fromRate"), 48000);
    EXPECT_EQ(converter->Get("toRate"), 44100);
    EXPECT_EQ(converter->Get("toBits"), 16);
    EXPECT_EQ(converter->Get("toChannels"), 2);
    EXPECT_EQ(converter->Get("mode"), 3);

    auto reader = a.Reader();
    auto source = a.Source();
    std::vector<unsigned char> buffer(1000000);
    // A chunk is what the source is asked for so that the converted result fits the host's buffer.
    // 8192 bytes of output match about 8916 of input; the adapter asks for 8892, which convert to
    // 8169. A request of 1000000 would match about 1088435 but is held at 215040, which convert to
    // 197568. For 40 the chunk is 24 and gives 22 bytes. The chunks are multiples of 12, so they
    // hold whole 4-byte frames.
    const struct {
        int32_t size;
        int64_t chunk;  // 0: the read fails with InsufficientBuffer
    } cases[] = {{8192, 8892}, {1000000, 215040}, {40, 24}, {28, 0}, {16, 0}};
    for (const auto& c : cases) {
        int32_t got = -1, status = -1;
        Ptr<IErrorObject> error;
        const bool ok = reader->Read(buffer.data(), c.size, &got, &status, error.Out());
        EXPECT_EQ(ok, c.chunk != 0) << c.size;
        if (c.chunk == 0) {
            ASSERT_TRUE(error) << c.size;
            EXPECT_EQ(error->GetCode(), err::InsufficientBuffer);
            // The checks below read what the source and converter recorded last, which after a
            // refused read would still be the values of an earlier one.
            continue;
        }
        EXPECT_EQ(source->Get("lastReadSize"), c.chunk) << c.size;
        EXPECT_EQ(converter->Get("lastSize"), c.chunk) << c.size;
        EXPECT_EQ(converter->Get("lastFlags"), 0);
        EXPECT_EQ(got, int32_t(c.chunk * 176400 / 192000)) << c.size;
        EXPECT_LE(got, c.size);
    }

    // Converted data that does not fit, or that the conversion does not hand out,
    // drops the read with a reason; the host never sees the source's count.
    const struct {
        const char* knob;
        int64_t value;
        const char* says;
    } kFailures[] = {{"extra", 200, "for a read of at most 8192"}, {"noOutput", 1, "no data"}};
    for (const auto& c : kFailures) {
        converter->Set(c.knob, c.value);
        // -1 goes in so that the 0 below is known to be written by the failing read.
        int32_t got = -1, status = 0;
        Ptr<IErrorObject> error;
        EXPECT_FALSE(reader->Read(buffer.data(), 8192, &got, &status, error.Out())) << c.knob;
        EXPECT_EQ(got, 0) << c.knob;
        ASSERT_TRUE(error) << c.knob;
        EXPECT_NE(std::string(error->GetText()).find(c.says), std::string::npos) << error->GetText();
        // Put back so that the second failure is caused by its own knob alone.
        converter->Set(c.knob, 0);
    }

    EXPECT_TRUE(a.stream->Close(3));
    EXPECT_EQ(converter->Get("liveConversions"), 0);
}

// Opened in its own format, the adapter takes the format the host chooses until
// its first Open, and then converts to it as if OpenSource had been given it.
TEST(SourceAdapter, TheDeliveredFormatIsSetBeforeTheFirstOpen) {
    AudioHost host(kWithConverter);
    const std::string path = host.WriteSource("later.fx", std::string(kDat) + "length=100000000\n");
    Adapted a = OpenAdapted(host, path, nullptr);
    ASSERT_TRUE(a.ok);
    auto delivered = Query<IDeliveredFormat>(a.stream);
    ASSERT_TRUE(delivered);
    auto reader = a.Reader();
    AudioFormat format{};
    reader->GetFormat(&format);
    EXPECT_EQ(format.sampleRate, 48000);

    // One field at a time is zero or negative, so each of the three has to be checked by itself. A
    // zero rate, depth or channel count would make the byte rate 0, and the ratio is a division by
    // it.
    const AudioFormat kBad[] = {{0, 16, 2}, {44100, 0, 2}, {44100, 16, 0}, {-1, 16, 2}};
    for (const AudioFormat& bad : kBad) EXPECT_FALSE(delivered->SetDeliveredFormat(&bad));
    EXPECT_FALSE(delivered->SetDeliveredFormat(nullptr));
    reader->GetFormat(&format);
    EXPECT_EQ(format.sampleRate, 48000) << "a refused format changes nothing";

    ASSERT_TRUE(delivered->SetDeliveredFormat(&kCd));
    reader->GetFormat(&format);
    EXPECT_EQ(format.sampleRate, 44100);
    std::vector<unsigned char> buffer(8192);
    int32_t got = 0, status = 0;
    // The same Read would have gone straight to the source before the format was set. Now it needs
    // a conversion, and that is not made until Open.
    EXPECT_FALSE(reader->Read(buffer.data(), 8192, &got, &status, nullptr)) << "no longer its own format, not open";

    ASSERT_TRUE(a.stream->Open(0));
    auto converter = host.Probe("converter");
    EXPECT_EQ(converter->Get("conversions"), 1);
    EXPECT_EQ(converter->Get("fromRate"), 48000);
    EXPECT_EQ(converter->Get("toRate"), 44100);
    ASSERT_TRUE(reader->Read(buffer.data(), 8192, &got, &status, nullptr));
    EXPECT_EQ(a.Source()->Get("lastReadSize"), 8892) << "the chunk of the ratio set with the format";
    // The product is 1568548800, which still fits a 32-bit int; the quotient, truncated, is 8169.
    EXPECT_EQ(got, 8892 * 176400 / 192000);

    // Fixed from the first Open on, also once closed.
    const AudioFormat kMono = {44100, 16, 1};
    EXPECT_FALSE(delivered->SetDeliveredFormat(&kMono));
    ASSERT_TRUE(a.stream->Close(0));
    EXPECT_FALSE(delivered->SetDeliveredFormat(&kMono));
    reader->GetFormat(&format);
    EXPECT_EQ(format.channels, 2);
}

// Back to the source's own format: nothing to convert, reads go straight through.
TEST(SourceAdapter, TheSourcesOwnFormatSetLaterNeedsNoConversion) {
    AudioHost host(kWithConverter);
    const std::string path = host.WriteSource("own.fx", kDat);
    // Starts with a conversion in prospect, so that setting the source's format has something to
    // take back.
    Adapted a = OpenAdapted(host, path, &kCd);
    ASSERT_TRUE(a.ok);
    const AudioFormat dat = {48000, 16, 2};
    ASSERT_TRUE(Query<IDeliveredFormat>(a.stream)->SetDeliveredFormat(&dat));
    std::vector<unsigned char> buffer(1000);
    int32_t got = 0, status = 0;
    // Succeeds before Open, which a converting adapter would refuse: the adapter already knows
    // that the formats are equal.
    EXPECT_TRUE(a.Reader()->Read(buffer.data(), 1000, &got, &status, nullptr));
    EXPECT_EQ(got, 1000);
    ASSERT_TRUE(a.stream->Open(0));
    EXPECT_EQ(host.Probe("converter")->Get("conversions"), 0);
}

TEST(SourceAdapter, ChunkOfATwentyFourBitSource) {
    AudioHost host(kWithConverter);
    const std::string path = host.WriteSource("hires.fx", "rate=44100\nbits=24\nchannels=2\n");
    Adapted a = OpenAdapted(host, path, &kCd);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(a.stream->Open(0));
    std::vector<unsigned char> buffer(8192);
    int32_t got = 0, status = 0;
    ASSERT_TRUE(a.Reader()->Read(buffer.data(), 8192, &got, &status, nullptr));
    // The source runs at 264600 bytes a second, 1.5 times kCd, so 8192 bytes of output match 12288
    // of input. The 12264 asked for are 2044 frames of 6 bytes, which become 2044 frames of 4
    // bytes, or 8176, and fit.
    EXPECT_EQ(a.Source()->Get("lastReadSize"), 12264);
    EXPECT_TRUE(a.stream->Close(0));
}

TEST(SourceAdapter, ReadArgumentsAreChecked) {
    AudioHost host(kWithConverter);
    const std::string path = host.WriteSource("args.fx");
    Adapted a = OpenAdapted(host, path, nullptr);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(a.stream->Open(0));
    auto reader = a.Reader();
    unsigned char buffer[64];
    int32_t got = 0, status = 0;
    // One argument is wrong in each case. The null count and status matter as much as the null
    // buffer, since the adapter writes through both.
    const struct {
        void* buffer;
        int32_t size;
        int32_t* got;
        int32_t* status;
    } cases[] = {{nullptr, 64, &got, &status}, {buffer, 0, &got, &status}, {buffer, -64, &got, &status},
                 {buffer, 64, nullptr, &status}, {buffer, 64, &got, nullptr}};
    for (const auto& c : cases) {
        Ptr<IErrorObject> error;
        EXPECT_FALSE(reader->Read(c.buffer, c.size, c.got, c.status, error.Out()));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->GetCode(), err::InvalidParameter);
    }
    // The arguments are judged before the source is called, so not one of the five calls shows up
    // in its count.
    EXPECT_EQ(a.Source()->Get("reads"), 0);
    EXPECT_TRUE(a.stream->Close(0));
}

// With a conversion a negative size is a chunk below 16 bytes, like 0; without
// one it fails as a bad argument. Neither reaches the source.
TEST(SourceAdapter, NegativeSizesFailByTheChunkRuleOnlyWithAConversion) {
    AudioHost host(kWithConverter);
    const std::string path = host.WriteSource("neg.fx", kDat);
    // The error code tells which check answered: the chunk rule when there is a conversion, the
    // argument check when there is none.
    const struct {
        const AudioFormat* format;
        uint32_t code;
    } cases[] = {{&kCd, err::InsufficientBuffer}, {nullptr, err::InvalidParameter}};
    for (const auto& c : cases) {
        Adapted a = OpenAdapted(host, path, c.format);
        ASSERT_TRUE(a.ok);
        ASSERT_TRUE(a.stream->Open(0));
        unsigned char buffer[64];
        // INT32_MIN catches arithmetic that goes wrong at the edge: negating it, or subtracting
        // from it in 32 bits, overflows.
        for (int32_t size : {-1, -64, INT32_MIN}) {
            int32_t got = 0, status = 0;
            Ptr<IErrorObject> error;
            EXPECT_FALSE(a.Reader()->Read(buffer, size, &got, &status, error.Out()));
            ASSERT_TRUE(error) << size;
            EXPECT_EQ(error->GetCode(), c.code) << size;
        }
        EXPECT_EQ(a.Source()->Get("reads"), 0);
        EXPECT_TRUE(a.stream->Close(0));
    }
}

// Before Open (and after Close) the adapter has no conversion: reading the
// source's bytes then would hand out a format other than GetFormat's.
TEST(SourceAdapter, ReadingAConvertingAdapterThatIsNotOpenFails) {
    AudioHost host(kWithConverter);
    const std::string path = host.WriteSource("closed.fx", kDat);
    std::vector<unsigned char> buffer(8192);
    int32_t got = 0, status = 0;

    Adapted converting = OpenAdapted(host, path, &kCd);
    ASSERT_TRUE(converting.ok);
    auto reader = converting.Reader();
    // The first round reads before any Open, the second after a Close; both have to fail alike.
    for (int round = 0; round < 2; ++round) {
        Ptr<IErrorObject> error;
        EXPECT_FALSE(reader->Read(buffer.data(), 8192, &got, &status, error.Out()));
        ASSERT_TRUE(error);
        EXPECT_NE(std::string(error->GetText()).find("not open"), std::string::npos);
        EXPECT_EQ(converting.Source()->Get("reads"), 0);
        // Open, read, Close: then closed again.
        ASSERT_TRUE(converting.stream->Open(0));
        EXPECT_TRUE(reader->Read(buffer.data(), 8192, &got, &status, nullptr));
        ASSERT_TRUE(converting.stream->Close(0));
        // The successful read was counted by the source. Cleared here, or the check for 0 in the
        // second round would see it.
        converting.Source()->Set("reads", 0);
    }

    // Without a conversion to make, reads go to the source whether or not it is open.
    Adapted own = OpenAdapted(host, path, nullptr);
    ASSERT_TRUE(own.ok);
    EXPECT_TRUE(own.Reader()->Read(buffer.data(), 1000, &got, &status, nullptr));
    EXPECT_EQ(got, 1000);
}

// A source that claims to have read more than it was given room for, or a
// negative count: the host never sees that count, with or without a conversion.
TEST(SourceAdapter, CountsOutsideTheBufferAreErrors) {
    AudioHost host({{"fx_dec_any", "zqany"}, {"fx_converter", "zqconv"}});
    const AudioFormat cd = {44100, 16, 2};
    // The host's buffer is 65536 bytes, so 65537 is the smallest count that is too large. With the
    // conversion the source has room for about 71300 bytes, and the same claim would be within it.
    // 2147483647 and -5 try the top of the range and a negative count.
    for (const char* claim : {"65537", "1000000", "2147483647", "-5"}) {
        // The cast gives both entries one type; a bare nullptr next to &cd would leave the list's
        // element type undeducible.
        for (const AudioFormat* format : {static_cast<const AudioFormat*>(nullptr), &cd}) {
            // A converted read gives the source more room than the host's buffer.
            if (format && std::string(claim) == "65537") continue;
            SCOPED_TRACE(std::string(claim) + (format ? " converted" : " own format"));
            const std::string path = host.WriteSource("claim.fx", std::string(kDat) + "claim=" + claim + "\n");
            Adapted a = OpenAdapted(host, path, format);
            ASSERT_TRUE(a.ok);
            ASSERT_TRUE(a.stream->Open(0));
            std::vector<unsigned char> buffer(65536);
            // 77 goes in so that the 0 below proves that the adapter overwrites the count when it
            // refuses it.
            int32_t got = 77, status = 0;
            Ptr<IErrorObject> error;
            EXPECT_FALSE(a.Reader()->Read(buffer.data(), 65536, &got, &status, error.Out()));
            EXPECT_EQ(got, 0);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->GetCode(), err::ReadFault);
            EXPECT_TRUE(a.stream->Close(0));
        }
    }
    // A count within the buffer passes as it is.
    const std::string path = host.WriteSource("fits.fx", std::string(kDat) + "claim=65536\n");
    Adapted a = OpenAdapted(host, path, nullptr);
    ASSERT_TRUE(a.ok && a.stream->Open(0));
    std::vector<unsigned char> buffer(65536);
    int32_t got = 0, status = 0;
    EXPECT_TRUE(a.Reader()->Read(buffer.data(), 65536, &got, &status, nullptr));
    EXPECT_EQ(got, 65536);
    EXPECT_TRUE(a.stream->Close(0));
}

// Byte rates of formats whose product does not fit in 32 bits.
TEST(SourceAdapter, ByteRatesOfHugeFormatsDoNotOverflow) {
    AudioHost host(kWithConverter);
    // Eight channels of 4 bytes at 2000000000 make 64000000000 bytes a second, and half that for
    // the delivered format. Neither fits in 32 bits, and a ratio of wrapped products would be
    // wrong. Computed in full it is exactly 2, which halves the length of 6400000000.
    const std::string path = host.WriteSource("huge.fx", "rate=2000000000\nbits=32\nchannels=8\nlength=6400000000\n");
    const AudioFormat half = {1000000000, 32, 8};
    Adapted a = OpenAdapted(host, path, &half);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(ByteRate(half), int64_t(32000000000));
    EXPECT_EQ(a.Length()->GetByteLength(), uint64_t(3200000000));
}

// The double nearest to value / the float ratio, truncated: what the measures use.
uint64_t Scaled(double value, double a, double b) {
    return static_cast<uint64_t>(value / double(static_cast<float>(a / b)));
}

TEST(SourceAdapter, MeasuresCarryAllSixtyFourBits) {
    AudioHost host(kWithConverter);
    const struct {
        int64_t length;
        int64_t position;
        // Given in the delivered format; the source has to receive it multiplied by the ratio of
        // the sample rates.
        uint64_t seekTo;
    } cases[] = {
        {1920000, 0, 441000},  // the worked example: 1763999 bytes, sample 480000
        {10000000000LL, 6000000000LL, 5000000000ULL},  // past 4 GiB
    };
    for (const auto& c : cases) {
        const std::string path = host.WriteSource("long.fx", std::string(kDat) + "length=" + std::to_string(c.length) +
                                                                 "\nposition=" + std::to_string(c.position) +
                                                                 "\ndatasize=1920000\n");
        Adapted a = OpenAdapted(host, path, &kCd);
        ASSERT_TRUE(a.ok);
        auto length = a.Length();
        EXPECT_EQ(length->GetByteLength(), Scaled(double(c.length), 192000, 176400));
        EXPECT_EQ(length->GetBytePosition(), Scaled(double(c.position), 192000, 176400));
        // A delivered frame: two channels of 2 bytes.
        EXPECT_EQ(length->GetBlockSize(), 4);
        // Comes from datasize, which is 1920000 in both cases, and not from the length, so it
        // stays the same when the length goes past 4 GiB.
        EXPECT_EQ(a.Reader()->GetDataSize(), 1763999u);
        ASSERT_TRUE(Query<IAudioSeek>(a.stream)->Seek(c.seekTo, 2));
        auto source = a.Source();
        EXPECT_EQ(uint64_t(source->Get("seekTarget")),
                  uint64_t(double(c.seekTo) * double(static_cast<float>(48000.0 / 44100.0))));
        EXPECT_EQ(source->Get("seekMode"), 2);
        // At the end the position is exactly the length.
        source->Set("position", c.length);
        // Both go through the same division, so equal inputs give equal results. A host that waits
        // for the position to reach the length depends on that.
        EXPECT_EQ(length->GetBytePosition(), length->GetByteLength());
    }
    // The worked example again with plain numbers, so that the result does not rest on Scaled,
    // which repeats the adapter's arithmetic.
    const std::string worked = host.WriteSource("worked.fx", std::string(kDat) + "length=1920000\n");
    Adapted a = OpenAdapted(host, worked, &kCd);
    EXPECT_EQ(a.Length()->GetByteLength(), 1763999u);
    Query<IAudioSeek>(a.stream)->Seek(441000, 0);
    // 441000 times 48000 / 44100 is 480000. The float ratio is slightly too large, which here adds
    // a small fraction that truncation drops; in the length the same error costs a whole byte.
    EXPECT_EQ(a.Source()->Get("seekTarget"), 480000);
}

TEST(SourceAdapter, SamplePositionsScaleOnlyWithAConversion) {
    AudioHost host(kWithConverter);
    // 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold; it rounds to
    // 16777216.
    const std::string path = host.WriteSource("pos.fx", std::string(kDat) + "samplepos=16777217\ntimingvalue=9\n");
    Adapted a = OpenAdapted(host, path, &kCd);
    ASSERT_TRUE(a.ok);
    auto timing = Query<IAudioTiming>(a.stream);
    EXPECT_EQ(timing->GetSamplePosition(0), 16777217);  // before Open: no conversion yet
    EXPECT_EQ(timing->GetTimingValue(), 9);
    ASSERT_TRUE(a.stream->Open(0));
    // Through a 32-bit float first: scaled as if it were 16777216.
    EXPECT_EQ(timing->GetSamplePosition(0), int32_t(16777216.0 / (48000.0 / 44100.0)));
    a.Source()->Set("samplepos", -1);
    // -1 means that there is no position and must not be scaled: divided by 1.0884 and truncated
    // it would become 0, a valid position.
    EXPECT_EQ(timing->GetSamplePosition(0), -1);
    EXPECT_TRUE(a.stream->Close(0));
}

TEST(SourceAdapter, OpenFailures) {
    // A source whose own Open failed or threw is not closed. Without a converter the source has
    // opened by the time the adapter gives up, so it has to be closed once or it would stay open
    // behind a failed Open.
    const struct {
        bool converter;
        const char* description;
        int64_t closes;  // the adapter closes the source again after its own Open succeeded
    } cases[] = {
        {true, "openfail=1\n", 0},
        {true, "openthrow=1\n", 0},
        {false, "", 1},  // no default converter for a conversion
    };
    for (const auto& c : cases) {
        AudioHost host(c.converter ? kWithConverter : std::vector<FixtureModule>{{"fx_dec_any", "zqany"}});
        const std::string path = host.WriteSource("fail.fx", std::string(kDat) + c.description);
        Adapted a = OpenAdapted(host, path, &kCd);
        ASSERT_TRUE(a.ok);
        EXPECT_FALSE(a.stream->Open(0)) << c.description;
        EXPECT_EQ(a.Source()->Get("closes"), c.closes) << c.description;
    }
    AudioHost host(kWithConverter);
    // A converter that is present but refuses ends like one that is absent: the source had opened
    // and is closed again.
    host.Probe("converter")->Set("fail", 1);
    const std::string path = host.WriteSource("refused.fx", kDat);
    Adapted a = OpenAdapted(host, path, &kCd);
    EXPECT_FALSE(a.stream->Open(0));
    EXPECT_EQ(a.Source()->Get("closes"), 1);
}

TEST(SourceAdapter, CloseReleasesTheConversionOnlyWhenTheSourceCloses) {
    AudioHost host(kWithConverter);
    auto converter = host.Probe("converter");
    const std::string path = host.WriteSource("close.fx", kDat);
    Adapted a = OpenAdapted(host, path, &kCd);
    ASSERT_TRUE(a.stream->Open(0));
    EXPECT_EQ(converter->Get("liveConversions"), 1);
    // While the source refuses to close it still counts as open, so the conversion has to stay
    // with it. The next Close, once the source agrees, releases it.
    a.Source()->Set("closefail", 1);
    EXPECT_FALSE(a.stream->Close(0));
    EXPECT_EQ(converter->Get("liveConversions"), 1);
    a.Source()->Set("closefail", 0);
    EXPECT_TRUE(a.stream->Close(0));
    // A second Close succeeds too and finds no conversion left to release.
    EXPECT_TRUE(a.stream->Close(0));
    EXPECT_EQ(converter->Get("liveConversions"), 0);
    // Opened twice without a Close, the second conversion replaces the first.
    ASSERT_TRUE(a.stream->Open(0));
    ASSERT_TRUE(a.stream->Open(0));
    // One and not two: the second Open has to let go of the first conversion, or each repeated
    // Open would leak one.
    EXPECT_EQ(converter->Get("liveConversions"), 1);
    a.stream.Reset();  // destruction does not close, but releases the conversion
    EXPECT_EQ(converter->Get("liveConversions"), 0);
}

TEST(SourceAdapter, PassThroughSlots) {
    AudioHost host(kWithConverter);
    const std::string path = host.WriteSource("tags.fx", "track=3\nyear=1999\ngenre=17\n");
    // The adapter is not opened in this test: track data and Control reach the source without it.
    Adapted a = OpenAdapted(host, path, nullptr);
    auto info = Query<ITrackInfo>(a.stream);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetTrackNumber(), 3);
    EXPECT_EQ(info->GetYear(), 1999);
    EXPECT_EQ(info->GetGenre(), 17);
    // The code is handed on as it is, and the source's answer comes back as the result.
    EXPECT_TRUE(a.stream->Control(0x77, nullptr));
    EXPECT_EQ(a.Source()->Get("control"), 0x77);
}

TEST(SourceAdapter, LiveAdaptersBlockFinish) {
    AudioHost host(kWithConverter);
    const std::string path = host.WriteSource("live.fx");
    Adapted a = OpenAdapted(host, path, nullptr);
    ASSERT_TRUE(a.ok);
    EXPECT_FALSE(host->CanFinish());
    // Finish has to refuse, and leave the host working, while an adapter is alive. The reset below
    // is what clears the way, although this adapter was never opened.
    EXPECT_FALSE(host->Finish());
    a.stream.Reset();
    EXPECT_TRUE(host->CanFinish());
}

}  // namespace
}  // namespace quelmar::test
