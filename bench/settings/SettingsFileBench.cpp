// SPDX-License-Identifier: MIT
// Reading the settings file: a binary value under an unrelated key, written over
// many lines of about 25 bytes as the registry editor writes it, and many short
// values in many keys, for sizes from 64 KiB to 8 MiB. The reported complexity
// should be linear (O(N)).
//
//   build/bin/settings_bench
//
// The memory a document holds is about its file's size: measure the peak of a
// whole process with a large file, e.g. /usr/bin/time -v quelmar info x.wav with
// QUELMAR_REGISTRY naming a 100 MB file of either shape.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/platform/posix/RegistryFile.h"

namespace {

std::string FileWithLongValue(size_t bytes) {
    std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"Blob\"=hex:";
    char hex[4];
    for (size_t i = 0; i < bytes; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(i & 0xFF));
        text += hex;
        if (i + 1 < bytes) text += (i % 8 == 7) ? ",\\\n  " : ",";
    }
    text += "\n\n[HKEY_CURRENT_USER\\Software\\A\\B\\Quelmar]\n\"ArtistTitleSource\"=dword:00000001\n";
    return text;
}

std::string FileWithManyValues(size_t bytes) {
    std::string text = "REGEDIT4\n";
    char line[64];
    for (size_t i = 0; text.size() < bytes; ++i) {
        if (i % 1000 == 0) {
            std::snprintf(line, sizeof line, "\n[HKEY_CURRENT_USER\\Software\\Other\\K%zu]\n", i / 1000);
            text += line;
        }
        std::snprintf(line, sizeof line, "\"Value%zu\"=dword:%08zx\n", i, i);
        text += line;
    }
    text += "\n[HKEY_CURRENT_USER\\Software\\A\\B\\Quelmar]\n\"ArtistTitleSource\"=dword:00000001\n";
    return text;
}

void Parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        quelmar::platform::regfile::Document document;
        benchmark::DoNotOptimize(document.Parse(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}

void BM_ParseLongValue(benchmark::State& state) {
    Parse(state, FileWithLongValue(static_cast<size_t>(state.range(0)) * 1024));
}
BENCHMARK(BM_ParseLongValue)->RangeMultiplier(4)->Range(64, 8 << 10)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ParseManyValues(benchmark::State& state) {
    Parse(state, FileWithManyValues(static_cast<size_t>(state.range(0)) * 1024));
}
BENCHMARK(BM_ParseManyValues)->RangeMultiplier(4)->Range(64, 8 << 10)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
