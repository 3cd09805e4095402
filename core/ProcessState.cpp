// SPDX-License-Identifier: MIT
// The library's process-wide state: the process lock, the singleton manager and
// the count of live adapters.
#include "core/ProcessState.h"

#include <atomic>

namespace quelmar::core {

namespace {
// Constructed while the library is loaded, before the export can be called;
// destroyed when it is unloaded.
platform::RecursiveLock g_processLock;
CComponentManager* g_singleton = nullptr;
std::atomic<int32_t> g_liveAdapters{0};
}  // namespace

platform::RecursiveLock& ProcessLock() { return g_processLock; }
CComponentManager* Singleton() { return g_singleton; }
void SetSingleton(CComponentManager* manager) { g_singleton = manager; }

void AdapterCreated() { g_liveAdapters.fetch_add(1); }
void AdapterDestroyed() { g_liveAdapters.fetch_sub(1); }
int32_t LiveAdapters() { return g_liveAdapters.load(); }

}  // namespace quelmar::core
