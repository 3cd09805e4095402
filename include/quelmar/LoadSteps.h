// SPDX-License-Identifier: MIT
// The steps of a plug-in folder scan (LoadStep, Extensions.h) with their texts:
// the one table from which the library's ILoadReport::GetStepName and hosts read
// them. A new way for a file to fail is a new LoadStep value and its line here.
#ifndef QUELMAR_LOADSTEPS_H
#define QUELMAR_LOADSTEPS_H

#include <cstdint>

#include "Extensions.h"

namespace quelmar {

struct LoadStepText {
    int32_t step;      // a LoadStep
    const char* id;    // a stable identifier for scripts ("not-a-module")
    const char* text;  // what GetStepName says ("not a module")
};

inline constexpr LoadStepText kLoadStepTexts[] = {
    {kLoadLoaded, "loaded", "loaded"},
    {kLoadSkippedByName, "skipped-by-name", "skipped by the name filter"},
    {kLoadNotAModule, "not-a-module", "not a module"},
    {kLoadEntryMissing, "entry-point-missing", "entry point missing"},
    {kLoadEntryFaulted, "entry-point-faulted", "entry point faulted"},
    {kLoadEntryFailed, "entry-point-failed", "entry point failed"},
    {kLoadInitializeFailed, "initialize-failed", "Initialize failed"},
    {kLoadFaulted, "faulted-while-loading", "faulted while loading"},
    {kLoadStoppedAProcess, "stopped-an-earlier-process", "stopped an earlier process"},
    {kLoadWritableByOthers, "writable-by-others", "writable by other users"},
    {kLoadSetAside, "set-aside", "set aside after a fault"},
};

// The table's line of a step, or null for a step it does not know.
constexpr const LoadStepText* FindLoadStep(int32_t step) {
    for (const LoadStepText& entry : kLoadStepTexts)
        if (entry.step == step) return &entry;
    return nullptr;
}

}  // namespace quelmar

#endif
