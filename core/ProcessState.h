// SPDX-License-Identifier: MIT
// State of the loaded library as a whole: the process-wide lock, the singleton
// manager and the count of live source and sink adapters.
#ifndef QUELMAR_CORE_PROCESSSTATE_H
#define QUELMAR_CORE_PROCESSSTATE_H

#include <cstdint>

#include "core/platform/Platform.h"

namespace quelmar::core {

class CComponentManager;

// Re-entrant; guards the singleton and the whole of Initialize, CanFinish, Finish.
platform::RecursiveLock& ProcessLock();

// The manager, or null. Written only under ProcessLock.
CComponentManager* Singleton();
void SetSingleton(CComponentManager* manager);

// Adapters that exist; CanFinish refuses while it is not 0.
void AdapterCreated();
void AdapterDestroyed();
int32_t LiveAdapters();

}  // namespace quelmar::core

#endif
