// SPDX-License-Identifier: MIT
// ResolveSource through OpenSource without an adapter: path kinds, the two passes,
// the extension test, the flag words, the kept error and URL downloads.
#include <atomic>

#include <gtest/gtest.h>

#include <cstdint>

#include "audio/AudioHost.h"
#include "core/ProcessState.h"
#include "core/platform/Platform.h"

namespace quelmar::test {
namespace {

bool OnWindows() { return ModuleSuffix() == ".dll"; }

// The outcome of one OpenSource call without an adapter.
struct Opened {
    bool ok = false;
    Ptr<IUnknown> source;
    Ptr<IErrorObject> error;
    // The FX_ID * 100 + index of the decoder that opened it, or -1.
    int64_t Decoder() const { return source ? ProbeOf(source.Get())->Get("decoder") : -1; }
    uint32_t Code() const { return error ? error->GetCode() : 0; }
};

Opened Open(const AudioHost& host, const char* path, int32_t pass = -1, uint32_t required = 0,
            uint32_t excluded = 0) {
    Opened r;
    void* out = nullptr;
    r.ok = host->OpenSource(path, nullptr, &out, pass, required, excluded, r.error.Out());
    r.source = Ptr<IUnknown>::Adopt(static_cast<IUnknown*>(out));
    return r;
}

TEST(SourceResolver, PathKinds) {
    AudioHost host({{"fx_dec_any", "zqany"}});
    const std::string file = host.WriteSource("song.fx");
    struct Case {
        const char* path;
        bool accepted;
    };
    // Accepted paths reach the decoders or the downloaders; the rest fail with
    // 0x80000003 before that.
    std::vector<Case> cases = {
        {"", false}, {"http://", false}, {"http://x", true}, {"HTTP://x", true}, {"ftp://", false},
        {"FtP://a", true}, {"song.fx", false}, {"./song.fx", false},
    };
    if (OnWindows()) {
        cases.insert(cases.end(), {{"C:", false}, {"C:\\", false}, {"C:\\a", true}, {"z:\\a", true},
                                   {"1:\\a", false}, {"\\\\", false}, {"\\\\a", true}, {"C:/a/b", false},
                                   {"/tmp/a", false}});
    } else {
        cases.insert(cases.end(), {{"/", false}, {"/a", true}, {"C:\\a", false}, {"\\\\server\\a", false}});
    }
    for (const Case& c : cases) {
        Opened r = Open(host, c.path);
        EXPECT_FALSE(r.ok) << c.path;
        ASSERT_TRUE(r.error) << c.path;
        EXPECT_EQ(r.Code() == err::BadPathName, !c.accepted) << c.path << " code " << std::hex << r.Code();
    }
    Opened none = Open(host, nullptr);
    EXPECT_EQ(none.Code(), err::BadPathName);
    Opened real = Open(host, file.c_str());
    EXPECT_TRUE(real.ok);
    EXPECT_EQ(real.Decoder(), 200);
}

TEST(SourceResolver, NullOutFailsAsInvalidParameter) {
    AudioHost host({{"fx_dec_any", "zqany"}});
    const std::string file = host.WriteSource("song.fx");
    Ptr<IErrorObject> error;
    EXPECT_FALSE(host->OpenSource(file.c_str(), nullptr, nullptr, -1, 0, 0, error.Out()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), err::InvalidParameter);
    EXPECT_TRUE(host.TakeLog().empty());
}

TEST(SourceResolver, PassesAndTheExtensionTest) {
    AudioHost host({{"fx_dec_open", "zqopen"}, {"fx_dec_any", "zqany"}, {"fx_dec_noext", "zqnoext"}});
    host.SetOrder({"any", "open", "noext"});
    const std::string fx = host.WriteSource("a.fx"), upper = host.WriteSource("B.FX"),
                      wav = host.WriteSource("c.wav"), bare = host.WriteSource("bare");
    const struct {
        const std::string* path;
        int32_t pass;
        int64_t decoder;  // -1: nothing opens it
    } cases[] = {
        {&fx, 0, 100},     // "any" has no extension list and is skipped
        {&fx, -1, 100},    // the extension pass comes first
        {&fx, 1, 200},     // the open pass takes the order as it stands
        {&fx, 7, 200},     // any other pass number is an open pass
        {&upper, 0, 100},  // extensions compare without regard to case
        {&wav, 0, -1},
        {&wav, -1, 200},
        {&bare, 0, 1000},  // only an empty entry matches a file without extension
    };
    for (const auto& c : cases) {
        Opened r = Open(host, c.path->c_str(), c.pass);
        EXPECT_EQ(r.ok, c.decoder != -1) << *c.path << " pass " << c.pass;
        EXPECT_EQ(r.Decoder(), c.decoder) << *c.path << " pass " << c.pass;
        if (!r.ok) {
            EXPECT_EQ(r.Code(), err::FileInvalid);
        }
    }
}

TEST(SourceResolver, KeptErrorIsTheLastMarkedDecoders) {
    AudioHost host({{"fx_dec_fail_a", "zqfaila"}, {"fx_dec_fail_b", "zqfailb"}, {"fx_dec_fail_other", "zqfailc"}});
    host.SetOrder({"failA", "failB", "failOther"});
    const std::string fx = host.WriteSource("x.fx");

    Opened both = Open(host, fx.c_str(), -1);
    EXPECT_FALSE(both.ok);
    EXPECT_FALSE(both.source);
    EXPECT_EQ(both.Code(), 0x8000B002u);
    // Nothing records which decoders failed: pass 1 asks every decoder again.
    EXPECT_EQ(host.TakeLog(), (std::vector<std::string>{"open failA", "open failB", "open failA", "open failB",
                                                         "open failOther"}));

    // Errors of decoders that pass no extension test are not kept.
    EXPECT_EQ(Open(host, fx.c_str(), 1).Code(), err::FileInvalid);
    // The largest and smallest pass numbers are open passes too, each run once.
    for (int32_t pass : {INT32_MAX, INT32_MIN, -2}) {
        host.TakeLog();
        EXPECT_EQ(Open(host, fx.c_str(), pass).Code(), err::FileInvalid) << pass;
        EXPECT_EQ(host.TakeLog(), (std::vector<std::string>{"open failA", "open failB", "open failOther"})) << pass;
    }
    // Without an error out-parameter the decoders' objects are still released.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_FALSE(host->OpenSource(fx.c_str(), nullptr, &out, -1, 0, 0, nullptr));
    EXPECT_EQ(out, nullptr);
}

TEST(SourceResolver, FlagWordsAndUnfitDecoders) {
    AudioHost host({{"fx_dec_plain", "zqplain"}, {"fx_dec_open", "zqopen"}, {"fx_dec_nofactory", "zqnofactory"},
                    {"fx_dec_remote", "zqremote"}});
    host.SetOrder({"nofactory", "remote", "plain", "open"});
    const std::string fx = host.WriteSource("x.fx");

    EXPECT_EQ(Open(host, fx.c_str(), -1).Decoder(), 300);
    // Decoders without ISourceFactory or without the local-file kind are never asked.
    EXPECT_EQ(host.TakeLog(), (std::vector<std::string>{"open plain"}));

    Opened adapted = Open(host, fx.c_str(), -1, kOpenWithAdapter);
    EXPECT_TRUE(adapted.ok);
    adapted = Opened();
    EXPECT_EQ(host.TakeLog(), (std::vector<std::string>{"open open"}));

    // The excluded word skips a decoder although its extension matches.
    EXPECT_EQ(Open(host, fx.c_str(), 0, 0, kOpenWithAdapter).Decoder(), 300);
    EXPECT_EQ(Open(host, fx.c_str(), 0, kOpenWithAdapter, kOpenWithAdapter).Decoder(), -1);
}

TEST(SourceResolver, AThrowingDecoderCountsAsFailed) {
    AudioHost host({{"fx_dec_throw", "zqthrow"}, {"fx_dec_open", "zqopen"}});
    host.SetOrder({"throw", "open"});
    const std::string fx = host.WriteSource("x.fx");
    Opened r = Open(host, fx.c_str());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.Decoder(), 100);
    EXPECT_EQ(host.TakeLog(), (std::vector<std::string>{"open throw", "open open"}));
}

TEST(SourceResolver, SuccessLeavesTheErrorAsTheCallerSetIt) {
    AudioHost host({{"fx_dec_fail_a", "zqfaila"}, {"fx_dec_open", "zqopen"}});
    host.SetOrder({"failA", "open"});
    const std::string fx = host.WriteSource("x.fx");
    IErrorObject* error = reinterpret_cast<IErrorObject*>(0x1234);
    void* out = nullptr;
    ASSERT_TRUE(host->OpenSource(fx.c_str(), nullptr, &out, -1, 0, 0, &error));
    EXPECT_EQ(error, reinterpret_cast<IErrorObject*>(0x1234));
    // Without the adapter bit the decoder's own object comes back.
    EXPECT_EQ(core::LiveAdapters(), 0);
    auto source = Ptr<IUnknown>::Adopt(static_cast<IUnknown*>(out));
    EXPECT_EQ(ProbeOf(source.Get())->Get("decoder"), 100);
}

TEST(SourceResolver, UrlsGoThroughTheFirstFittingDownloader) {
    AudioHost host({{"fx_dec_open", "zqopen"}, {"fx_dl_ftp", "zqftp"}, {"fx_dl_write", "zqfetch1"},
                    {"fx_dl_write", "zqfetch2"}});
    Opened r = Open(host, "http://example.org/music/song.fx");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.Decoder(), 100);
    AudioFormat format{};
    Query<IAudioReader>(r.source)->GetFormat(&format);
    EXPECT_EQ(format.sampleRate, 22050);  // the downloaded file's description
    // One download only, and none by the ftp-only downloader.
    EXPECT_EQ(host.TakeLog(), (std::vector<std::string>{"download fetch http://example.org/music/song.fx",
                                                         "open open"}));

    // A downloaded file that opens nowhere gives that resolution's result; no
    // second downloader is asked.
    Opened unopened = Open(host, "ftp://example.org/song.xyz", 0);
    EXPECT_FALSE(unopened.ok);
    EXPECT_EQ(unopened.Code(), err::FileInvalid);
    EXPECT_EQ(host.TakeLog().size(), 1u);
}

TEST(SourceResolver, UrlsWithoutASuccessfulDownload) {
    const struct {
        std::vector<FixtureModule> modules;
        uint32_t code;
    } cases[] = {
        {{{"fx_dec_open", "zqopen"}}, err::FileInvalid},
        {{{"fx_dec_open", "zqopen"}, {"fx_dl_ftp", "zqftp"}}, err::FileInvalid},
        // The failing downloader's own reason is what the caller gets.
        {{{"fx_dec_open", "zqopen"}, {"fx_dl_fail", "zqrefuse"}}, 0x80000007u},
        // Of two failing downloaders the last one's reason stands; the first
        // one's is released (the sanitizer build finds it otherwise).
        {{{"fx_dec_open", "zqopen"}, {"fx_dl_fail", "zqrefuse1"}, {"fx_dl_fail", "zqrefuse2"}}, 0x80000007u},
        // A downloader that fails without a reason leaves the general one.
        {{{"fx_dec_open", "zqopen"}, {"fx_dl_quiet", "zqquiet"}}, err::FileInvalid},
        // A downloader that answers with a URL does not start the resolution over.
        {{{"fx_dec_open", "zqopen"}, {"fx_dl_url", "zqbounce"}}, err::BadPathName},
    };
    for (const auto& c : cases) {
        AudioHost host(c.modules);
        Opened r = Open(host, "http://example.org/song.fx");
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.source);
        EXPECT_EQ(r.Code(), c.code);
        EXPECT_LE(host.TakeLog().size(), 2u);
    }
}

struct OpenRace {
    const AudioHost* host;
    std::string path;
    std::atomic<int> failures{0};
    std::atomic<int> running{0};
};

// Threads that open sources share the saved decoder order, which shortens it and
// which SetOrder replaces meanwhile.
TEST(SourceResolver, OpensOnSeveralThreadsWhileTheOrderChanges) {
    AudioHost host({{"fx_dec_multi", "zqmulti"}, {"fx_dec_open", "zqopen"}});
    OpenRace race{&host, host.WriteSource("x.fx")};
    auto body = [](void* arg) {
        auto* r = static_cast<OpenRace*>(arg);
        for (int i = 0; i < 300; ++i) {
            void* out = nullptr;
            if (!(*r->host)->OpenSource(r->path.c_str(), nullptr, &out, -1, kOpenWithAdapter, 0, nullptr))
                ++r->failures;
            else
                static_cast<IUnknown*>(out)->Release();
        }
        --r->running;
    };
    race.running = 2;
    platform::Thread first(body, &race), second(body, &race);
    Ptr<IComponent> a = host.Component("multi2"), b = host.Component("open");
    IComponent* orders[2][2] = {{a.Get(), b.Get()}, {b.Get(), a.Get()}};
    for (int i = 0; race.running > 0; ++i) {
        host.Order()->SetOrder(orders[i % 2], 2);
        host.Core()->Order().AppendSavedOrder({"missing.so*0"});
    }
    first.Join();
    second.Join();
    EXPECT_EQ(race.failures, 0);
    EXPECT_EQ(core::LiveAdapters(), 0);
}

}  // namespace
}  // namespace quelmar::test
