#include "core/PluginModule.h"

#include <cstring>

namespace quelmar::core {

CPluginModule::CPluginModule(const char* fileName, platform::ModuleHandle module) : module_(module) {
    if (!fileName || !module) return;
    std::strncpy(fileName_, fileName, sizeof fileName_ - 1);
    getPrimary_ = reinterpret_cast<QorvGetPrimaryAudioObjectFn>(
        platform::FindSymbol(module, "QORV_PLUGIN_GetPrimaryAudioObject"));
    readyToFinish_ =
        reinterpret_cast<QorvReadyToFinishFn>(platform::FindSymbol(module, "QORV_PLUGIN_ReadyToFinish"));
}

CPluginModule::~CPluginModule() { platform::UnloadModule(module_); }

bool CPluginModule::GetPrimaryObject(IComponent** out) {
    if (!getPrimary_) return false;
    auto entry = getPrimary_;
    return platform::Guarded([&] { return entry(out); });
}

bool CPluginModule::IsReadyToFinish() {
    if (!readyToFinish_) return false;
    auto entry = readyToFinish_;
    return platform::Guarded([&] { return entry(); });
}

}  // namespace quelmar::core
