// The library's process-wide state: the process lock, the singleton manager and
// the count of live adapters.
#include "core/ProcessState.h"

namespace quelmar::core {

namespace {
// Constructed while the library is loaded, before the export can be called;
// destroyed when it is unloaded.
platform::RecursiveLock g_processLock;
CComponentManager* g_singleton = nullptr;
volatile int32_t g_liveAdapters = 0;
}  // namespace

platform::RecursiveLock& ProcessLock() { return g_processLock; }
CComponentManager* Singleton() { return g_singleton; }
void SetSingleton(CComponentManager* manager) { g_singleton = manager; }

void AdapterCreated() { platform::InterlockedIncrement32(&g_liveAdapters); }
void AdapterDestroyed() { platform::InterlockedDecrement32(&g_liveAdapters); }
int32_t LiveAdapters() { return platform::InterlockedRead32(&g_liveAdapters); }

}  // namespace quelmar::core
