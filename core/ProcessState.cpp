// The library's process-wide state and its one export, GetQuelmar.
#include "core/ProcessState.h"

#include "core/ComponentManager.h"
#include "quelmar/Manager.h"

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

QUELMAR_EXTERN_C QUELMAR_EXPORT bool GetQuelmar(quelmar::IComponentManager** out) {
    using namespace quelmar::core;
    if (!out) return false;
    quelmar::platform::LockGuard lock(ProcessLock());
    CComponentManager* manager = Singleton();
    // A manager whose count has already reached 0 is being destroyed on another
    // thread: it is never handed out, and a new one takes its place.
    if (!manager || !manager->TryAddRef()) {
        manager = CComponentManager::Create();
        if (!manager) {
            *out = nullptr;
            return false;
        }
        {
            quelmar::platform::LockGuard again(ProcessLock());
            SetSingleton(manager);
        }
        manager->AddRef();
    }
    *out = manager->Main();
    return true;
}
