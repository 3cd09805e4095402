// SPDX-License-Identifier: MIT
// Throughput of the libsoxr converter plug-in, loaded by the manager from a
// plug-in folder: blocks of the source adapter's largest read size. The counter
// is the number of allocations per call, over calls after the first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "bench/support/AllocationCount.h"
#include "quelmar/Quelmar.h"
#include "support/TestSupport.h"

namespace {

using namespace quelmar;

// Times one conversion object on the same block, fed over and over. A single fixture copies the
// plug-in into a temporary folder, initializes a manager on it and keeps the default converter;
// the first benchmark to run builds it and the others share it. Each benchmark supplies only its
// two formats to the common routine, which builds the input and makes one untimed call before the
// measured loop.
struct Loaded {
    test::PrivateSettings settings;
    test::TempFolder folder;
    Ptr<IComponentManager> manager;
    Ptr<IFormatConverter> converter;
    Loaded() {
        const std::string file = std::string("zqsoxr") + test::ModuleSuffix();
        std::filesystem::copy_file(std::filesystem::path(QUELMAR_BENCH_PLUGIN_DIR) / file, folder.Path() / file);
        manager = test::Manager();
        manager->SetPluginFolder(folder.String().c_str());
        manager->Initialize();
        manager->GetDefaultConverter(converter.Out());
    }
    ~Loaded() {
        // The converter comes from a module the manager loaded, so this reference is dropped
        // before Finish.
        converter.Reset();
        manager->Finish();
    }
};

void Convert(benchmark::State& state, AudioFormat from, AudioFormat to) {
    static Loaded loaded;
    if (!loaded.converter) {
        state.SkipWithError("no converter loaded");
        return;
    }
    Ptr<IConversion> conversion;
    loaded.converter->CreateConversion(&from, &to, conversion.Out(), 0);
    // Whole frames of a sine at a third of full scale, in the input's depth.
    const int32_t bytes = from.bitsPerSample / 8;
    // Rounds down to whole frames: six channels of 24 bits make 18-byte frames, so 215040 becomes
    // 11946 * 18 = 215028.
    const int32_t size = 215040 / (bytes * from.channels) * (bytes * from.channels);
    std::string block(static_cast<size_t>(size), '\0');
    for (int32_t i = 0; i < size / bytes; ++i) {
        // The integer division i / from.channels gives the frame index, so all channels of a frame
        // carry the same value.
        const auto v = static_cast<uint32_t>(static_cast<int32_t>(7.0e8 * std::sin(double(i / from.channels) * 0.07)));
        // Stores the top bytes of the 32-bit value, lowest first: for 24 bits the shifts are 8, 16
        // and 24.
        for (int32_t b = 0; b < bytes; ++b)
            block[static_cast<size_t>(i * bytes + b)] = static_cast<char>(v >> (32 - 8 * (bytes - b)));
    }
    // 8-bit samples are unsigned here, so flipping the top bit moves silence from 0 to 0x80.
    if (from.bitsPerSample == 8)
        for (char& c : block) c = static_cast<char>(c ^ 0x80);
    // Keeps first-call allocations out of the count taken next.
    conversion->Convert(block.data(), size, 0);
    const long long before = quelmar::bench::AllocationCount();
    for (auto _ : state) {
        conversion->Convert(block.data(), size, 0);
        benchmark::DoNotOptimize(conversion->GetOutput());
    }
    state.counters["allocations_per_convert"] =
        double(quelmar::bench::AllocationCount() - before) / double(state.iterations());
    // Throughput counts input bytes, whatever the output format's size.
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_Resample48To44Stereo24To16(benchmark::State& state) {
    Convert(state, {48000, 24, 2}, {44100, 16, 2});
}
void BM_Resample48To44Stereo16To16(benchmark::State& state) {
    Convert(state, {48000, 16, 2}, {44100, 16, 2});
}
void BM_Resample48To44Stereo24To24(benchmark::State& state) {
    Convert(state, {48000, 24, 2}, {44100, 24, 2});
}
void BM_Resample48To44SixToTwo24To16(benchmark::State& state) {
    Convert(state, {48000, 24, 6}, {44100, 16, 2});
}
void BM_Depth24To16Stereo(benchmark::State& state) { Convert(state, {48000, 24, 2}, {48000, 16, 2}); }

BENCHMARK(BM_Resample48To44Stereo24To16);
BENCHMARK(BM_Resample48To44Stereo16To16);
BENCHMARK(BM_Resample48To44Stereo24To24);
BENCHMARK(BM_Resample48To44SixToTwo24To16);
BENCHMARK(BM_Depth24To16Stereo);

}  // namespace

BENCHMARK_MAIN();
