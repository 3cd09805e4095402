// SPDX-License-Identifier: MIT
// The manager under several threads: concurrent first GetQuelmar calls, calls
// racing the last release, and broadcasts while listeners leave.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/ArtistTitleSettings.h"
#include "core/platform/Platform.h"
#include "quelmar/Quelmar.h"
#include "support/TestSupport.h"

namespace quelmar {
namespace {

constexpr int kThreads = 8;

template <class Body>
void RunTogether(Body body) {
    test::RunTogether(kThreads, body);
}

TEST(Concurrency, FirstCallsOnManyThreadsCreateOneManager) {
    IComponentManager* got[kThreads] = {};
    RunTogether([&](int i) { EXPECT_TRUE(GetQuelmar(&got[i])); });
    for (int i = 1; i < kThreads; ++i) EXPECT_EQ(got[i], got[0]);
    for (int i = kThreads - 1; i > 0; --i) EXPECT_EQ(got[i]->Release(), static_cast<uint32_t>(i));
    EXPECT_EQ(got[0]->Release(), 0u);
}

// Each thread takes and drops the manager over and over, so that GetQuelmar
// keeps meeting a manager whose last reference is being released. Whatever it
// hands out must be alive: it is used before it is released.
TEST(Concurrency, GetQuelmarRacingTheLastReleaseNeverHandsOutADyingManager) {
    std::atomic<int> failures{0};
    RunTogether([&](int i) {
        for (int round = 0; round < 2000; ++round) {
            IComponentManager* manager = nullptr;
            if (!GetQuelmar(&manager) || !manager) {
                failures.fetch_add(1);
                continue;
            }
            Ptr<IHostProperties> host = Query<IHostProperties>(manager);
            if (!host) failures.fetch_add(1);
            else host->SetHostNumber(i);
            host.Reset();
            manager->Release();
        }
    });
    EXPECT_EQ(failures.load(), 0);
    // Every reference was given back: the next manager is a new one.
    Ptr<IComponentManager> manager = test::Manager();
    EXPECT_EQ(Query<IHostProperties>(manager)->GetHostNumber(), 0);
}

// Texts set on some threads and read on others are always whole: one of the
// texts set, never a torn or freed one.
TEST(Concurrency, HostValuesSetAndReadOnManyThreadsStayWhole) {
    Ptr<IComponentManager> manager = test::Manager();
    Ptr<IHostProperties> host = Query<IHostProperties>(manager);
    Ptr<IHostLanguage> language = Query<IHostLanguage>(manager);
    const std::string texts[2] = {std::string(300, 'a'), "b"};
    std::atomic<int> torn{0};
    RunTogether([&](int t) {
        for (int round = 0; round < 2000; ++round) {
            if (t % 2 == 0) {
                host->SetHostText(texts[(round + t / 2) % 2].c_str());
                host->SetHostText2(texts[round % 2].c_str());
                host->SetHostNumber(round);
                language->SetLanguage(static_cast<uint16_t>(round % 2 ? 7 : 9), nullptr);
            } else {
                for (const char* text : {host->GetHostText(), host->GetHostText2()}) {
                    const std::string seen = text;
                    if (seen != texts[0] && seen != texts[1] && !seen.empty()) torn.fetch_add(1);
                }
                const uint16_t lang = language->GetLanguage();
                if (lang != 7 && lang != 9) torn.fetch_add(1);
                if (host->GetHostNumber() < 0) torn.fetch_add(1);
            }
        }
    });
    EXPECT_EQ(torn.load(), 0);
    host->SetHostText(nullptr);
    EXPECT_STREQ(host->GetHostText(), "");
}

class SelfRemovingListener final : public IChangeListener {
public:
    explicit SelfRemovingListener(IComponentManager* manager) : manager_(manager) {}
    int32_t QUELMAR_CALL QueryInterface(const GUID*, void** out) override {
        if (out) *out = nullptr;
        return kNoInterface;
    }
    uint32_t QUELMAR_CALL AddRef() override { return 1; }
    uint32_t QUELMAR_CALL Release() override { return 1; }
    bool QUELMAR_CALL OnChange(int32_t, void*) override {
        heard.fetch_add(1);
        manager_->RemoveListener(this);
        return true;
    }
    std::atomic<int> heard{0};

private:
    IComponentManager* manager_;
};

TEST(Concurrency, BroadcastsWhileListenersRemoveThemselvesAndOthersJoin) {
    Ptr<IComponentManager> manager = test::Manager();
    constexpr int kListeners = 64;
    std::vector<std::unique_ptr<SelfRemovingListener>> listeners;
    for (int i = 0; i < kListeners; ++i) listeners.push_back(std::make_unique<SelfRemovingListener>(manager.Get()));

    RunTogether([&](int t) {
        for (int round = 0; round < 300; ++round) {
            if (t % 2 == 0) {
                manager->Broadcast(round, nullptr);
            } else {
                for (int i = t; i < kListeners; i += kThreads) manager->AddListener(listeners[i].get());
            }
        }
    });
    // Whatever each broadcast reached, every listener still registered is
    // removed by the next one, and none is left behind afterwards.
    manager->Broadcast(-1, nullptr);
    for (auto& l : listeners) EXPECT_FALSE(manager->RemoveListener(l.get()));
}

// The source adapters read the artist/title settings on the host's threads while
// the settings dialog writes them: a reader sees a pair that was set together,
// never the source of one and the format of another.
TEST(Concurrency, ArtistTitleReadersSeeOnlyPairsSetTogether) {
    core::CArtistTitleSettings settings;
    settings.Set(1, 1);
    std::atomic<int> torn{0};
    RunTogether([&](int t) {
        for (int round = 0; round < 20000; ++round) {
            if (t == 0) {
                settings.Set(round % 2 ? 1 : 2, round % 2 ? 1 : 2);
            } else {
                const core::CArtistTitleSettings::Values values = settings.Get();
                if (values.source != values.format) torn.fetch_add(1);
            }
        }
    });
    EXPECT_EQ(torn.load(), 0);
    settings.Set(-1, 7);  // negative values come back as they went in
    EXPECT_EQ(settings.Get(), (core::CArtistTitleSettings::Values{-1, 7}));
}

}  // namespace
}  // namespace quelmar
