// SPDX-License-Identifier: MIT
// How a process weighs what dead processes' notes say, the same on every system.
#include "core/platform/ModuleLoadNote.h"

#include "core/platform/Files.h"

namespace quelmar::platform {

bool TakeNotedStops(const std::vector<NotedStop>& stops, const std::string& scanned,
                    std::string (*identityOf)(const std::string&), std::map<std::string, std::string>* skipped,
                    std::map<std::string, int>* earlier, std::vector<size_t>* taken) {
    bool kept = false;
    for (const NotedStop& stop : stops) {
        if (identityOf(stop.module) != stop.identity) continue;
        // Tested before the folder, so a module outside scanned is skipped as well; emplace keeps
        // the first reason found for a path.
        if (!stop.how.empty() || stop.strikes >= kStopsBeforeSkipping) {
            skipped->emplace(stop.module, StopText(stop));
            kept = true;
            continue;
        }
        if (FolderOf(stop.module) != scanned) {
            kept = true;
            continue;
        }
        // The largest count wins, not the sum: two threads of one process stopped in the same
        // module, each with 1 strike, leave 1.
        int& before = (*earlier)[stop.module];
        if (stop.strikes > before) before = stop.strikes;
        // kept stays as it was: earlier now carries the count, so this stop alone does not hold
        // the file.
        if (stop.mark < kModuleNotes) taken->push_back(stop.mark);
    }
    return kept;
}

}  // namespace quelmar::platform
