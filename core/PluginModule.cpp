// SPDX-License-Identifier: MIT
#include "core/PluginModule.h"

#include <cstring>

namespace quelmar::core {

namespace {
const char kPrimaryExport[] = "QORV_PLUGIN_GetPrimaryAudioObject";
const char kReadyExport[] = "QORV_PLUGIN_ReadyToFinish";
}  // namespace

CPluginModule::CPluginModule(const char* fileName, platform::ModuleHandle module) : module_(module) {
    if (!fileName || !module) return;
    std::strncpy(fileName_, fileName, sizeof fileName_ - 1);
    getPrimary_ = reinterpret_cast<QorvGetPrimaryAudioObjectFn>(
        platform::FindSymbol(module, kPrimaryExport));
    readyToFinish_ =
        reinterpret_cast<QorvReadyToFinishFn>(platform::FindSymbol(module, kReadyExport));
}

CPluginModule::~CPluginModule() {
    std::string fault;
    Unload(&fault);
}

bool CPluginModule::Unload(std::string* fault) {
    platform::ModuleHandle module = module_;
    module_ = nullptr;
    getPrimary_ = nullptr;
    readyToFinish_ = nullptr;
    if (!module) return true;
    bool returned = false;
    platform::Guarded(
        [&] {
            platform::UnloadModule(module);
            returned = true;
            return true;
        },
        fault);
    return returned;
}

bool CPluginModule::GetPrimaryObject(const platform::FaultGuard& guard, IComponent** out, std::string* fault) {
    if (fault) fault->clear();
    if (!getPrimary_) return false;
    auto entry = getPrimary_;
    return guard.Run([&] { return entry(out); }, fault);
}

const char* CPluginModule::MissingExport() const {
    if (!getPrimary_) return kPrimaryExport;
    if (!readyToFinish_) return kReadyExport;
    return nullptr;
}

bool CPluginModule::IsReadyToFinish(const platform::FaultGuard& guard, std::string* fault) {
    if (fault) fault->clear();
    if (!readyToFinish_) return false;
    auto entry = readyToFinish_;
    return guard.Run([&] { return entry(); }, fault);
}

}  // namespace quelmar::core
