// SPDX-License-Identifier: MIT
// The audio path's costs: the source adapter's overhead over the decoder's own
// reader, the sink adapter's over the encoder's own writer, allocations on the
// converting read path, and OpenSource with 50 decoders and a saved order of 50
// keys.
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <cstdlib>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/AllocationCount.h"
#include "fixtures/FixtureProbe.h"
#include "support/TestSupport.h"

namespace quelmar::bench {
namespace {

using test::TempFolder;

// A manager initialized with fixture modules, finished when it goes.
class Host {
public:
    explicit Host(std::initializer_list<std::pair<const char*, const char*>> modules) {
        for (const auto& m : modules) plugins_.AddFixture(m.first, m.second);
        manager_ = test::Manager();
        manager_->SetPluginFolder(plugins_.String().c_str());
        manager_->Initialize();
    }
    ~Host() {
        manager_->Finish();
        manager_.Reset();
    }
    IComponentManager* operator->() const { return manager_.Get(); }
    std::string Write(const std::string& name, const std::string& text) const { return data_.WriteFile(name, text); }

    // A sink of the encoder fixture that reads every byte written to it, opened:
    // the encoder's own, or wrapped in the sink adapter. Both expect the format
    // written, so the adapter converts nothing.
    Ptr<IAudioWriter> Sink(bool adapted) const {
        auto all = Query<IComponentCollection>(manager_.Get());
        Ptr<IComponent> encoder;
        for (int32_t i = 0; i < all->GetCount() && !encoder; ++i) {
            Ptr<IComponent> item;
            if (all->GetItem(i, item.Out()) && item && item->GetType() == kTypeEncoder) encoder = item;
        }
        if (!encoder) return Ptr<IAudioWriter>();
        Query<fixture::IFixtureProbe>(encoder)->Set("checksum", 1);
        ISinkFactory* factory = Query<IEncoder>(encoder)->GetSinkFactory();
        const AudioFormat cd = {44100, 16, 2};
        void* out = nullptr;
        if (!(adapted ? manager_->WrapSink(factory, &out, &cd, 0) : factory->CreateSink(&out, &cd, 0)))
            return Ptr<IAudioWriter>();
        auto object = Ptr<IUnknown>::Adopt(static_cast<IUnknown*>(out));
        Query<IAudioStream>(object)->Open(0);
        return Query<IAudioWriter>(object);
    }

    Ptr<IAudioReader> Open(const std::string& path, uint32_t required, const AudioFormat* format) const {
        void* out = nullptr;
        if (!manager_->OpenSource(path.c_str(), format, &out, -1, required, 0, nullptr)) return Ptr<IAudioReader>();
        auto object = Ptr<IUnknown>::Adopt(static_cast<IUnknown*>(out));
        Query<IAudioStream>(object)->Open(0);
        return Query<IAudioReader>(object);
    }

private:
    test::PrivateSettings settings_;
    TempFolder plugins_;
    TempFolder data_;
    Ptr<IComponentManager> manager_;
};

const char kEndless[] = "rate=44100\nbits=16\nchannels=2\nlength=1000000000000000\n";
constexpr int32_t kReadSize = 16384;

void Read(IAudioReader* reader, std::vector<unsigned char>& buffer) {
    int32_t got = 0, status = 0;
    reader->Read(buffer.data(), kReadSize, &got, &status, nullptr);
    benchmark::DoNotOptimize(got);
}

void BM_DecoderReader(benchmark::State& state) {
    Host host({{"fx_dec_open", "zqopen"}});
    auto reader = host.Open(host.Write("a.fx", kEndless), 0, nullptr);
    std::vector<unsigned char> buffer(kReadSize);
    for (auto _ : state) Read(reader.Get(), buffer);
    state.SetBytesProcessed(state.iterations() * kReadSize);
}
BENCHMARK(BM_DecoderReader);

void BM_AdapterReader(benchmark::State& state) {
    Host host({{"fx_dec_open", "zqopen"}});
    auto reader = host.Open(host.Write("a.fx", kEndless), kOpenWithAdapter, nullptr);
    std::vector<unsigned char> buffer(kReadSize);
    for (auto _ : state) Read(reader.Get(), buffer);
    state.SetBytesProcessed(state.iterations() * kReadSize);
}
BENCHMARK(BM_AdapterReader);

// The same reads through the decoder's reader and through an adapter without a
// conversion, alternating in blocks so that both see the same machine; the
// counter is the adapter's extra time in percent.
void BM_AdapterOverhead(benchmark::State& state) {
    Host host({{"fx_dec_open", "zqopen"}});
    auto direct = host.Open(host.Write("a.fx", kEndless), 0, nullptr);
    auto adapted = host.Open(host.Write("b.fx", kEndless), kOpenWithAdapter, nullptr);
    std::vector<unsigned char> buffer(kReadSize);
    using Clock = std::chrono::steady_clock;
    Clock::duration directTime{}, adaptedTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < 64; ++i) Read(direct.Get(), buffer);
        auto t1 = Clock::now();
        for (int i = 0; i < 64; ++i) Read(adapted.Get(), buffer);
        auto t2 = Clock::now();
        directTime += t1 - t0;
        adaptedTime += t2 - t1;
    }
    state.counters["overhead_pct"] = 100.0 * (double(adaptedTime.count()) / double(directTime.count()) - 1.0);
}
BENCHMARK(BM_AdapterOverhead)->MinTime(2.0);

void Write(IAudioWriter* writer, const std::vector<unsigned char>& buffer) {
    benchmark::DoNotOptimize(writer->Write(buffer.data(), kReadSize, 0, nullptr));
}

void BM_EncoderWriter(benchmark::State& state) {
    Host host({{"fx_encoder", "zqenc"}});
    auto writer = host.Sink(false);
    const std::vector<unsigned char> buffer(kReadSize, 0x5A);
    for (auto _ : state) Write(writer.Get(), buffer);
    state.SetBytesProcessed(state.iterations() * kReadSize);
}
BENCHMARK(BM_EncoderWriter);

void BM_SinkAdapterWriter(benchmark::State& state) {
    Host host({{"fx_encoder", "zqenc"}});
    auto writer = host.Sink(true);
    const std::vector<unsigned char> buffer(kReadSize, 0x5A);
    for (auto _ : state) Write(writer.Get(), buffer);
    state.SetBytesProcessed(state.iterations() * kReadSize);
}
BENCHMARK(BM_SinkAdapterWriter);

// The same writes into the encoder's sink and through an adapter without a
// conversion, alternating in blocks; the counter is the adapter's extra time in
// percent.
void BM_SinkAdapterOverhead(benchmark::State& state) {
    Host host({{"fx_encoder", "zqenc"}});
    auto direct = host.Sink(false);
    auto adapted = host.Sink(true);
    const std::vector<unsigned char> buffer(kReadSize, 0x5A);
    using Clock = std::chrono::steady_clock;
    Clock::duration directTime{}, adaptedTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < 64; ++i) Write(direct.Get(), buffer);
        auto t1 = Clock::now();
        for (int i = 0; i < 64; ++i) Write(adapted.Get(), buffer);
        auto t2 = Clock::now();
        directTime += t1 - t0;
        adaptedTime += t2 - t1;
    }
    state.counters["overhead_pct"] = 100.0 * (double(adaptedTime.count()) / double(directTime.count()) - 1.0);
}
BENCHMARK(BM_SinkAdapterOverhead)->MinTime(2.0);

// 48000 Hz read as 44100 Hz: every read converts. The counter is the number of
// allocations per read, over reads after the first.
void BM_ConvertingRead(benchmark::State& state) {
    Host host({{"fx_dec_open", "zqopen"}, {"fx_converter", "zqconv"}});
    const AudioFormat cd = {44100, 16, 2};
    auto reader = host.Open(host.Write("a.fx", "rate=48000\nbits=16\nchannels=2\nlength=1000000000000000\n"),
                            kOpenWithAdapter, &cd);
    std::vector<unsigned char> buffer(kReadSize);
    Read(reader.Get(), buffer);
    const long long before = AllocationCount();
    for (auto _ : state) Read(reader.Get(), buffer);
    state.counters["allocations_per_read"] =
        double(AllocationCount() - before) / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * kReadSize);
}
BENCHMARK(BM_ConvertingRead);

// OpenSource of a local file with 50 decoders loaded and a saved order that
// names the last N of them in reverse discovery order (N = 50: all, N = 0: an
// empty order, for comparison); each iteration opens and releases.
void BM_OpenSourceFiftyDecoders(benchmark::State& state) {
    Host host({{"fx_dec_fifty", "zqfifty"}});
    auto all = Query<IComponentCollection>(host.operator->());
    std::vector<Ptr<IComponent>> decoders;
    const int32_t keys = int32_t(state.range(0));
    for (int32_t i = all->GetCount() - 1; i >= all->GetCount() - keys; --i) {
        Ptr<IComponent> item;
        if (all->GetItem(i, item.Out()) && item) decoders.push_back(item);
    }
    std::vector<IComponent*> raw;
    for (auto& d : decoders) raw.push_back(d.Get());
    if (!raw.empty()) Query<ISourceOrder>(host.operator->())->SetOrder(raw.data(), int32_t(raw.size()));
    const std::string path = host.Write("song.wav", "rate=44100\n");
    for (auto _ : state) {
        void* out = nullptr;
        if (!host->OpenSource(path.c_str(), nullptr, &out, -1, kOpenWithAdapter, 0, nullptr)) {
            state.SkipWithError("OpenSource failed");
            break;
        }
        static_cast<IUnknown*>(out)->Release();
    }
    state.counters["saved_keys"] = double(raw.size());
}
BENCHMARK(BM_OpenSourceFiftyDecoders)->Arg(50)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quelmar::bench

BENCHMARK_MAIN();
