// Faults inside plug-in code that the audio path guards: a decoder's OpenPath and
// the wrapped source's Open count as false results.
#include <gtest/gtest.h>

#include "audio/AudioHost.h"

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
    if (ModuleSuffix() == ".dll") GTEST_SKIP() << "the Windows guard takes processor faults only";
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

}  // namespace
}  // namespace quelmar::test
