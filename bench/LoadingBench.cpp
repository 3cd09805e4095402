// SPDX-License-Identifier: MIT
// Start-up cost of the manager over a folder of 200 plug-in modules, against the
// least any loader must do: load each file and look up its two exports.
//
//   cmake -S . -B build -G Ninja -DQUELMAR_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build && build/bin/loading_bench
//
// BM_InitializeVsBareLoop runs both in turn in every iteration and reports their
// ratio (Initialize / bare loop) as the counter "ratio".
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/Platform.h"
#include "support/TestSupport.h"

namespace {

using namespace quelmar;

constexpr int kModules = 200;

struct Folder {
    test::TempFolder plugins;
    test::PrivateSettings settings;
    Folder() {
        platform::SetEnvironment("QUELMAR_FIXTURE_LOG", nullptr);
        for (int i = 0; i < kModules; ++i) plugins.AddFixture(QUELMAR_BENCH_FIXTURE, "zq" + std::to_string(i));
    }
};

Folder& SharedFolder() {
    static Folder folder;
    return folder;
}

using Clock = std::chrono::steady_clock;

double SecondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Initialize of a new manager; Finish and the release afterwards are not timed.
Clock::duration TimeInitialize(const std::string& folder) {
    Ptr<IComponentManager> manager = test::Manager();
    manager->SetPluginFolder(folder.c_str());
    const auto start = Clock::now();
    manager->Initialize();
    const auto elapsed = Clock::now() - start;
    manager->Finish();
    return elapsed;
}

// Loads every module by its full path and looks up both exports; the unloads
// afterwards are not timed.
Clock::duration TimeBareLoop(const std::string& folder) {
    std::vector<platform::ModuleHandle> handles;
    handles.reserve(kModules);
    const auto start = Clock::now();
    for (const std::string& name : platform::FindFiles(folder, platform::ModuleSuffix())) {
        platform::ModuleHandle module = platform::LoadModule(platform::JoinPath(folder, name), nullptr);
        if (!module) continue;
        benchmark::DoNotOptimize(platform::FindSymbol(module, "QORV_PLUGIN_GetPrimaryAudioObject"));
        benchmark::DoNotOptimize(platform::FindSymbol(module, "QORV_PLUGIN_ReadyToFinish"));
        handles.push_back(module);
    }
    const auto elapsed = Clock::now() - start;
    for (platform::ModuleHandle module : handles) platform::UnloadModule(module);
    return elapsed;
}

void BM_Initialize(benchmark::State& state) {
    const std::string folder = SharedFolder().plugins.String();
    for (auto _ : state) state.SetIterationTime(SecondsOf(TimeInitialize(folder)));
}
BENCHMARK(BM_Initialize)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareLoop(benchmark::State& state) {
    const std::string folder = SharedFolder().plugins.String();
    for (auto _ : state) state.SetIterationTime(SecondsOf(TimeBareLoop(folder)));
}
BENCHMARK(BM_BareLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InitializeVsBareLoop(benchmark::State& state) {
    const std::string folder = SharedFolder().plugins.String();
    double initialize = 0;
    double bare = 0;
    for (auto _ : state) {
        const double i = SecondsOf(TimeInitialize(folder));
        const double b = SecondsOf(TimeBareLoop(folder));
        initialize += i;
        bare += b;
        state.SetIterationTime(i + b);
    }
    state.counters["ratio"] = bare > 0 ? initialize / bare : 0;
}
BENCHMARK(BM_InitializeVsBareLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
