// SPDX-License-Identifier: MIT
// Faults inside plug-in code that the audio path guards: a decoder's OpenPath and
// the wrapped source's Open count as false results; a fault in the source's Read
// fails the adapter's Read with an error and breaks that adapter only; a fault in
// the sink's Write or GetFormat fails the sink adapter's call and sets its
// encoder aside.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioHost.h"
#include "core/PluginCall.h"
#include "core/platform/Platform.h"

namespace quelmar::test {
namespace {

TEST(AudioFaults, AFaultingDecoderLetsTheNextOneOpen) {
    AudioHost host({{"fx_dec_fault", "zqfault"}, {"fx_dec_open", "zqopen"}});
    host.SetOrder({"fault", "open"});
    const std::string path = host.WriteSource("x.fx");
    void* out = nullptr;
    ASSERT_TRUE(host->OpenSource(path.c_str(), nullptr, &out, -1, 0, 0, nullptr));
    auto source = Ptr<IUnknown>::Adopt(static_cast<IUnknown*>(out));
    EXPECT_EQ(ProbeOf(source.Get())->Get("decoder"), 100);
    EXPECT_EQ(host.TakeLog(), (std::vector<std::string>{"open fault", "open open"}));
}

TEST(AudioFaults, AFaultInTheSourcesOpenFailsTheAdaptersOpen) {
    AudioHost host({{"fx_dec_open", "zqopen"}});
    const std::string path = host.WriteSource("x.fx", "openfault=1\n");
    void* out = nullptr;
    ASSERT_TRUE(host->OpenSource(path.c_str(), nullptr, &out, -1, kOpenWithAdapter, 0, nullptr));
    auto stream = Ptr<IAudioStream>::Adopt(static_cast<IAudioStream*>(out));
    EXPECT_FALSE(stream->Open(0));
    ProbeOf(stream.Get())->Set("openfault", 0);
    EXPECT_TRUE(stream->Open(0));
    EXPECT_TRUE(stream->Close(0));
}

// abort() inside a decoder's OpenPath or a source's Open is caught like a fault
// (on POSIX, where the guard takes SIGABRT raised by the calling thread).
TEST(AudioFaults, AbortsInOpenPathAndOpenAreFaults) {
    AudioHost host({{"fx_dec_abort", "zqabort"}, {"fx_dec_open", "zqopen"}});
    host.SetOrder({"abort", "open"});
    const std::string path = host.WriteSource("x.fx", "openabort=1\n");
    void* out = nullptr;
    ASSERT_TRUE(host->OpenSource(path.c_str(), nullptr, &out, -1, kOpenWithAdapter, 0, nullptr));
    auto stream = Ptr<IAudioStream>::Adopt(static_cast<IAudioStream*>(out));
    EXPECT_EQ(host.TakeLog(), (std::vector<std::string>{"open abort", "open open"}));
    EXPECT_FALSE(stream->Open(0));
    ProbeOf(stream.Get())->Set("openabort", 0);
    EXPECT_TRUE(stream->Open(0));
    EXPECT_TRUE(stream->Close(0));
}

// A decoder whose extension list says it holds more entries than a list may is
// set aside at the first extension pass, its list unread (the hostile fixture
// faults when asked for an entry past its millionth), and the next one opens.
TEST(AudioFaults, AnExtensionListOfAbsurdLengthSetsItsDecoderAside) {
    platform::SetEnvironment("QUELMAR_HOSTILE", "extensions huge");
    {
        AudioHost host({{"hostile", "zqhostile"}, {"fx_dec_open", "zqopen"}});
        host.SetOrder({"hostile", "open"});
        const Ptr<IComponent> hostile = host.Component("hostile");
        ASSERT_TRUE(hostile);
        const std::string path = host.WriteSource("x.fx");
        void* out = nullptr;
        ASSERT_TRUE(host->OpenSource(path.c_str(), nullptr, &out, -1, 0, 0, nullptr));
        auto source = Ptr<IUnknown>::Adopt(static_cast<IUnknown*>(out));
        EXPECT_EQ(ProbeOf(source.Get())->Get("decoder"), 100);
        EXPECT_EQ(host.DecoderNames(), std::vector<std::string>{"open"});
        std::string why;
        EXPECT_TRUE(core::SetAsideReason(hostile.Get(), &why));
        EXPECT_EQ(why, "the extension list's GetCount: 2147483647 entries, more than the " +
                           std::to_string(kMaxExtensionCount) + " a list may hold");
    }
    platform::SetEnvironment("QUELMAR_HOSTILE", nullptr);
}

TEST(AudioFaults, AFaultInTheSourcesReadFailsTheAdaptersReadsWithAnError) {
    const char* const kinds[] = {"readfault", "readthrow", "readabort"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        AudioHost host({{"fx_dec_open", "zqopen"}});
        const std::string path = host.WriteSource("x.fx", "length=4096\n");
        void* out = nullptr;
        ASSERT_TRUE(host->OpenSource(path.c_str(), nullptr, &out, -1, kOpenWithAdapter, 0, nullptr));
        auto stream = Ptr<IAudioStream>::Adopt(static_cast<IAudioStream*>(out));
        ASSERT_TRUE(stream->Open(0));
        auto reader = Query<IAudioReader>(stream);
        char buffer[256];
        int32_t got = -1, status = 0;
        ASSERT_TRUE(reader->Read(buffer, sizeof buffer, &got, &status, nullptr));
        ProbeOf(stream.Get())->Set(kind, 1);
        for (int round = 0; round < 2; ++round) {
            got = -1;
            Ptr<IErrorObject> error;
            EXPECT_FALSE(reader->Read(buffer, sizeof buffer, &got, &status, error.Out()));
            EXPECT_EQ(got, 0);
            ASSERT_TRUE(error);
            EXPECT_NE(std::string(error->GetText()).find("faulted"), std::string::npos) << error->GetText();
        }
        // The source itself is not asked again once it faulted.
        ProbeOf(stream.Get())->Set(kind, 0);
        EXPECT_FALSE(reader->Read(buffer, sizeof buffer, &got, &status, nullptr));
    }
}

// kCd into a sink that expects 24 bits (through a conversion) or kCd itself.
struct SinkFault {
    const char* kind;
    bool converting;
};

TEST(AudioFaults, AFaultInTheSinkFailsTheAdapterAndSetsItsEncoderAside) {
    const SinkFault cases[] = {{"writefault", false}, {"writethrow", true}, {"writeabort", false},
                               {"writefault", true},  {"formatfault", false}, {"formatthrow", true},
                               {"formatabort", false}};
    const AudioFormat cd = {44100, 16, 2};
    for (const SinkFault& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.converting ? " converting" : ""));
        AudioHost host({{"fx_encoder", "zqenc"}, {"fx_converter", "zqconv"}});
        auto encoder = host.Component("encoder");
        ISinkFactory* factory = Query<IEncoder>(encoder)->GetSinkFactory();
        if (c.converting) ProbeOf(encoder.Get())->Set("bits", 24);
        const bool atOpen = std::string(c.kind).rfind("format", 0) == 0;
        if (atOpen) ProbeOf(encoder.Get())->Set(c.kind, 1);
        void* out = nullptr;
        ASSERT_TRUE(host->WrapSink(factory, &out, &cd, 0));
        auto stream = Ptr<IAudioStream>::Adopt(static_cast<IAudioStream*>(out));
        auto writer = Query<IAudioWriter>(stream);
        auto sink = ProbeOf(stream.Get());
        std::vector<unsigned char> data(4096, 0x11);
        if (atOpen) {
            EXPECT_FALSE(stream->Open(0));
        } else {
            ASSERT_TRUE(stream->Open(0));
            sink->Set(c.kind, 1);
        }
        for (int round = 0; round < 2; ++round) {
            Ptr<IErrorObject> error;
            EXPECT_FALSE(writer->Write(data.data(), int32_t(data.size()), 0, error.Out()));
            ASSERT_TRUE(error);
            EXPECT_NE(std::string(error->GetText()).find("faulted"), std::string::npos) << error->GetText();
        }
        // The sink is not asked again, not even to close.
        EXPECT_EQ(sink->Get("writes"), 0);
        EXPECT_FALSE(stream->Close(0));
        EXPECT_EQ(sink->Get("closes"), 0);
        // Its encoder leaves the list, the report says why, and its factory makes no more sinks.
        EXPECT_EQ(Query<IComponentCollection>(host.Main())->GetCount(), 1) << "only the converter is listed";
        auto report = Query<ILoadReport>(host.Main());
        bool told = false;
        for (int32_t file = 0; file < report->GetFileCount(); ++file) {
            for (int32_t i = 0; i < report->GetComponentCount(file); ++i) {
                if (report->GetComponentStep(file, i) != kLoadSetAside) continue;
                char detail[256] = "";
                report->GetComponentDetail(file, i, detail, sizeof detail);
                told = std::string(detail).rfind("its sink: ", 0) == 0;
            }
        }
        EXPECT_TRUE(told);
        const int64_t creates = ProbeOf(encoder.Get())->Get("creates");
        void* again = nullptr;
        EXPECT_FALSE(host->WrapSink(factory, &again, &cd, 0));
        EXPECT_EQ(ProbeOf(encoder.Get())->Get("creates"), creates);
    }
}

}  // namespace
}  // namespace quelmar::test
