// Throughput of the libsoxr converter plug-in, loaded by the manager from a
// plug-in folder: blocks of the source adapter's largest read size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "quelmar/Quelmar.h"
#include "support/TestSupport.h"

namespace {

using namespace quelmar;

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
    const int32_t size = 215040;
    std::string block(static_cast<size_t>(size), '\0');
    for (size_t i = 0; i + 3 <= block.size(); i += 3) {
        const int v = static_cast<int>(4000000 * std::sin(double(i) * 0.001));
        block[i] = static_cast<char>(v);
        block[i + 1] = static_cast<char>(v >> 8);
        block[i + 2] = static_cast<char>(v >> 16);
    }
    for (auto _ : state) {
        conversion->Convert(block.data(), size, 0);
        benchmark::DoNotOptimize(conversion->GetOutput());
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_Resample48To44Stereo24To16(benchmark::State& state) {
    Convert(state, {48000, 24, 2}, {44100, 16, 2});
}
void BM_Depth24To16Stereo(benchmark::State& state) { Convert(state, {48000, 24, 2}, {48000, 16, 2}); }

BENCHMARK(BM_Resample48To44Stereo24To16);
BENCHMARK(BM_Depth24To16Stereo);

}  // namespace

BENCHMARK_MAIN();
