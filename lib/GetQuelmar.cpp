// SPDX-License-Identifier: MIT
// The library's one export, GetQuelmar, and the place where the layers meet:
// each manager is made with the audio path of audio/ and the settings dialog of
// ui/. Below this file every layer calls only down (ui and audio -> core).
#include "audio/AudioPath.h"
#include "core/ComponentManager.h"
#include "core/ProcessState.h"
#include "quelmar/Manager.h"
#include "ui/Configure.h"
#include "ui/MessageBox.h"

namespace {

const quelmar::core::ManagerLayers kLayers = {quelmar::audio::MakeAudioPath, quelmar::ui::Configure};

}  // namespace

QUELMAR_EXTERN_C QUELMAR_EXPORT bool GetQuelmar(quelmar::IComponentManager** out) {
    using namespace quelmar::core;
    if (!out) return false;
    quelmar::platform::LockGuard lock(ProcessLock());
    CComponentManager* manager = Singleton();
    // A manager whose count has already reached 0 is being destroyed on another
    // thread: it is never handed out, and a new one takes its place.
    if (!manager || !manager->TryAddRef()) {
        manager = CComponentManager::Create(kLayers);
        if (!manager) {
            *out = nullptr;
            return false;
        }
        // Every manager offers the library's message box to its plug-ins.
        quelmar::ui::OfferMessageBox(manager->Main());
        SetSingleton(manager);  // under the process lock taken above
        manager->AddRef();
    }
    *out = manager->Main();
    return true;
}
