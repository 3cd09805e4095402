// SPDX-License-Identifier: MIT
// Faults inside plug-in code that the audio path guards: a decoder's OpenPath and
// the wrapped source's Open count as false results; a fault in the source's Read
// fails the adapter's Read with an error and breaks that adapter only.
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

}  // namespace
}  // namespace quelmar::test
