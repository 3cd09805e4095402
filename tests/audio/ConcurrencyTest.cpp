// SPDX-License-Identifier: MIT
// Sources on many threads at once: threads open, read and release converted
// sources while others broadcast events and reorder the decoders. Run under
// ThreadSanitizer as well (scripts/test.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "audio/AudioHost.h"
#include "core/ProcessState.h"

namespace quelmar::test {
namespace {

// Stresses the opening of sources against changes to the manager's shared state. Four threads
// repeatedly open one 48000 Hz file as 44100 Hz, read a little and release it, while three more
// broadcast events, flip the decoder order and list the decoders. The threads only count failures;
// the assertions follow once they are done, with checks that no adapter or source is left alive.
// The listener lives on the test's stack, so its reference counting is constant and never deletes
// it.
class CountingListener final : public IChangeListener {
public:
    int32_t QUELMAR_CALL QueryInterface(const GUID*, void** out) override {
        if (out) *out = nullptr;
        return kNoInterface;
    }
    uint32_t QUELMAR_CALL AddRef() override { return 1; }
    uint32_t QUELMAR_CALL Release() override { return 1; }
    bool QUELMAR_CALL OnChange(int32_t, void*) override {
        heard.fetch_add(1);
        return true;
    }
    std::atomic<int> heard{0};
};

TEST(AudioConcurrency, SourcesOpenReadAndGoWhileOthersBroadcastAndReorder) {
    AudioHost host({{"fx_dec_open", "zqopen"}, {"fx_dec_any", "zqany"}, {"fx_converter", "zqconv"}});
    const std::string path = host.WriteSource("song.fx", "rate=48000\nbits=16\nchannels=2\nlength=400000\n");
    const AudioFormat cd = {44100, 16, 2};
    Ptr<IComponent> open = host.Component("open");
    Ptr<IComponent> any = host.Component("any");
    CountingListener listener;
    host->AddListener(&listener);

    constexpr int kReaders = 4, kRounds = 40;
    std::atomic<int> failures{0};
    std::atomic<int> readersDone{0};
    RunTogether(kReaders + 3, [&](int t) {
        if (t < kReaders) {
            for (int round = 0; round < kRounds; ++round) {
                void* out = nullptr;
                if (!host->OpenSource(path.c_str(), &cd, &out, -1, kOpenWithAdapter, 0, nullptr)) {
                    failures.fetch_add(1);
                    continue;
                }
                auto stream = Ptr<IAudioStream>::Adopt(static_cast<IAudioStream*>(out));
                auto reader = Query<IAudioReader>(stream);
                if (!stream->Open(0)) {
                    failures.fetch_add(1);
                    continue;
                }
                unsigned char buffer[4096];
                for (int block = 0; block < 4; ++block) {
                    int32_t got = 0, status = 0;
                    // An empty read counts as a failure, so the source must outlast the four
                    // blocks: 4 x 4096 bytes, or 4096 frames of 16-bit stereo.
                    if (!reader->Read(buffer, sizeof buffer, &got, &status, nullptr) || got <= 0 ||
                        got > int32_t(sizeof buffer))
                        failures.fetch_add(1);
                }
                stream->Close(0);
            }
            // Reached even when rounds failed, since those only continue; the other threads wait
            // for this count and would otherwise never end.
            readersDone.fetch_add(1);
            return;
        }
        // The others keep going until every reader is done, a few rounds at least.
        for (int round = 0; round < 20 || readersDone.load() < kReaders; ++round) {
            if (t == kReaders) {
                host->Broadcast(round, nullptr);
            } else if (t == kReaders + 1) {
                // Even rounds put "any" first and odd rounds "open", so each call asks for the
                // reverse of the one before.
                IComponent* order[2] = {round % 2 ? open.Get() : any.Get(), round % 2 ? any.Get() : open.Get()};
                host.Order()->SetOrder(order, 2);
            } else {
                Ptr<IComponentCollection> decoders;
                // Both decoders must be listed at every moment, even in the middle of a reorder.
                if (!host.Order()->GetComponents(kTypeDecoder, decoders.Out()) || !decoders ||
                    decoders->GetCount() != 2)
                    failures.fetch_add(1);
            }
        }
    });
    // The listener is declared after the host and so destroyed before it; it has to be off the
    // list before the host's destructor calls Finish.
    host->RemoveListener(&listener);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(listener.heard.load(), 0);
    EXPECT_EQ(core::LiveAdapters(), 0);
    EXPECT_EQ(host.Probe("open")->Get("liveSources"), 0);
}

}  // namespace
}  // namespace quelmar::test
