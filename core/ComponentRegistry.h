// SPDX-License-Identifier: MIT
// CComponentRegistry: the components that the plug-in modules handed out, each
// with its origin, the modules that hold their code, the report of the last scan
// of the plug-in folder, and the default converter and downloader. Load fills it
// (the first Initialize) and Unload empties it (the last Finish), both under the
// process lock; between the two the lists do not change.
#ifndef QUELMAR_CORE_COMPONENTREGISTRY_H
#define QUELMAR_CORE_COMPONENTREGISTRY_H

#include <memory>
#include <string>
#include <vector>

#include "core/LoadReport.h"
#include "core/PluginModule.h"
#include "quelmar/Extensions.h"
#include "quelmar/Manager.h"
#include "quelmar/Ptr.h"

namespace quelmar::core {

class CComponentRegistry {
public:
    CComponentRegistry() = default;
    // Releases the defaults. Components stay referenced and modules stay loaded,
    // kept for the rest of the process: without Unload their code may still be
    // in use.
    ~CComponentRegistry();
    CComponentRegistry(const CComponentRegistry&) = delete;
    CComponentRegistry& operator=(const CComponentRegistry&) = delete;

    // The folder that Load searches; "." once Load has met it empty.
    void SetPluginFolder(const char* folder) { pluginFolder_ = folder ? folder : ""; }
    const std::string& PluginFolder() const { return pluginFolder_; }

    // Searches the plug-in folder, loads the modules, registers their components
    // and initializes them with `manager`; the first converter and downloader
    // that initialize become the defaults.
    void Load(IComponentManager* manager);
    // Takes over the caller's one reference on component (a collection gives its
    // items, depth first).
    void Register(IComponent* component, const char* moduleFileName, int32_t index);
    // Asks every module whether it is ready to finish, while the registry holds no
    // reference on its defaults; a default that this released is gone for good.
    bool ReadyToFinish();
    // Finishes and releases every component, then unloads every module.
    void Unload();

    // ---- The flat component list, in discovery order (IComponentCollection),
    // without the components set aside after a fault (PluginCall.h).
    int32_t Count() const;
    // The component at index with a reference for the caller; false outside the list.
    bool Item(int32_t index, IComponent** out) const;
    // The list itself, without references, set-aside components included.
    const std::vector<IComponent*>& Components() const { return components_; }
    // The origin of a listed component (by pointer value), or null.
    const ComponentOrigin* FindOrigin(IComponent* component) const;
    // Entry i gives the module file name and collection index of component i.
    const std::vector<ComponentOrigin>& Origins() const { return origins_; }

    // ---- The defaults.
    bool SetDefaultConverter(IFormatConverter* converter);
    // The default converter with a reference for the caller, or null.
    IFormatConverter* DefaultConverter() const { return Ptr<IFormatConverter>(defaultConverter_).Detach(); }
    IDownloader* DefaultDownloader() const { return defaultDownloader_.Get(); }
    void ReleaseDefaults();

    // ---- The report of the last scan (ILoadReport reads it under the process lock).
    LoadReport& Report() { return report_; }
    const LoadReport& Report() const { return report_; }
    // The reported component with a reference, when it loaded and is still listed.
    bool ReportedComponent(int32_t file, int32_t index, IComponent** out) const;

private:
    // Register of a module's tree, whose walk is guarded on behalf of `module`:
    // false when its code faulted (the module is then set aside).
    void RegisterTree(IComponent* primary, CPluginModule* module);
    bool Register(IComponent* component, const char* moduleFileName, int32_t index, const void* module);
    void InitializeComponents(IComponentManager* manager);

    std::vector<IComponent*> components_;                  // one reference each
    std::vector<ComponentOrigin> origins_;                 // parallel to components_
    std::vector<std::unique_ptr<CPluginModule>> modules_;  // search order
    Ptr<IFormatConverter> defaultConverter_;
    Ptr<IDownloader> defaultDownloader_;
    std::string pluginFolder_;
    LoadReport report_;
    // Open from Load to Unload: the plug-in calls go through it (PluginCall.h).
    std::unique_ptr<platform::FaultGuard> callGuard_;
    // Kept from Load to Unload: the notes of the modules, in which their calls are marked.
    std::unique_ptr<platform::ModuleLoadNotes> notes_;
};

}  // namespace quelmar::core

#endif
