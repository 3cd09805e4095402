// SPDX-License-Identifier: MIT
// CPluginModule: the record of one loaded plug-in module and its two exports.
#ifndef QUELMAR_CORE_PLUGINMODULE_H
#define QUELMAR_CORE_PLUGINMODULE_H

#include <string>

#include "core/platform/Platform.h"
#include "quelmar/Plugin.h"

namespace quelmar::core {

class CPluginModule {
public:
    // Stores the handle; when both a name and a handle are given, copies the name
    // (cut at 255 characters) and looks up both exports.
    CPluginModule(const char* fileName, platform::ModuleHandle module);
    // Unloads the module when the handle is not null.
    virtual ~CPluginModule();
    CPluginModule(const CPluginModule&) = delete;
    CPluginModule& operator=(const CPluginModule&) = delete;

    // The primary-object export under `guard` (kept open by the caller for all
    // the modules); false when it is missing, returns false, throws or faults.
    // When `fault` is not null it receives what the guard caught, or is emptied.
    bool GetPrimaryObject(const platform::FaultGuard& guard, IComponent** out, std::string* fault = nullptr);
    // The ready-to-finish export under `guard`; false likewise, with what the
    // guard caught in *fault (emptied when it returned).
    bool IsReadyToFinish(const platform::FaultGuard& guard, std::string* fault = nullptr);
    // Unloads the module under the fault guard (its static destructors run);
    // false, with what was caught, when they faulted. The record is then empty.
    bool Unload(std::string* fault);

    const char* FileName() const { return fileName_; }
    // The name of an export that the module lacks, or null when it has both.
    const char* MissingExport() const;

private:
    char fileName_[256] = {};
    platform::ModuleHandle module_ = nullptr;
    QorvGetPrimaryAudioObjectFn getPrimary_ = nullptr;
    QorvReadyToFinishFn readyToFinish_ = nullptr;
};

}  // namespace quelmar::core

#endif
