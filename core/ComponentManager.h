// CComponentManager: the one manager object of the process, seen through eight
// interfaces of its own and five extensions (IStoredSettings, IOrderKeys,
// ILibraryVersion, ILoadReport, IObservedOpen), which share one reference count. Its operations are implemented in
// the file named after each concept:
//   ComponentManager.cpp  identity, counting, the simple setters and getters,
//                         component origins, and the hand-over to the layers
//                         above (audio path, settings dialog)
//   ErrorText.cpp         GetErrorText
//   PluginLoader.cpp      LoadPlugins, RegisterComponent, the initialization pass
//   Lifecycle.cpp         Initialize, CanFinish, Finish
//   Notification.cpp      listeners and Broadcast
//   ServiceTable.cpp      RegisterService, UnregisterService, QueryService
//   StoredSettings.cpp    IStoredSettings
//   LoadReport.cpp        ILoadReport
// OpenSource, WrapSink, SetOrder and GetComponents go to the audio path
// (core/AudioPath.h), Configure to the settings dialog; the manager is made with
// both by the library's entry point.
#ifndef QUELMAR_CORE_COMPONENTMANAGER_H
#define QUELMAR_CORE_COMPONENTMANAGER_H

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/AudioPath.h"
#include "core/HostText.h"
#include "core/LoadReport.h"
#include "core/platform/Platform.h"
#include "quelmar/Extensions.h"
#include "quelmar/Manager.h"
#include "quelmar/Ptr.h"
#include "quelmar/Version.h"

namespace quelmar::core {

class CPluginModule;
class CServiceEntry;

class CComponentManager final : public IComponentManager,
                                public IComponentCollection,
                                public IHostLanguage,
                                public IRegistryLocation,
                                public IHostProperties,
                                public IConfigurable,
                                public IComponentOrigin,
                                public ISourceOrder,
                                public IStoredSettings,
                                public IOrderKeys,
                                public ILibraryVersion,
                                public ILoadReport,
                                public IObservedOpen {
public:
    // A new manager with count 0, made with the layers above core; GetQuelmar adds
    // the first reference. Null when it cannot be allocated.
    static CComponentManager* Create(const ManagerLayers& layers);

    // The main interface pointer, also the sender of the manager's events.
    IComponentManager* Main() { return static_cast<IComponentManager*>(this); }

    // ---- IUnknown, shared by all entries
    int32_t QUELMAR_CALL QueryInterface(const GUID* iid, void** out) override;
    uint32_t QUELMAR_CALL AddRef() override;
    uint32_t QUELMAR_CALL Release() override;
    // GetQuelmar's add-reference: fails, adding nothing, once the count has
    // reached 0 and the manager is being destroyed. Called under the process lock.
    bool TryAddRef();

    // ---- IComponentManager
    bool QUELMAR_CALL SetPluginFolder(const char* folder) override;
    bool QUELMAR_CALL Initialize() override;
    bool QUELMAR_CALL CanFinish() override;
    bool QUELMAR_CALL Finish() override;
    bool QUELMAR_CALL SetDefaultConverter(IFormatConverter* converter, IErrorObject** error) override;
    bool QUELMAR_CALL GetDefaultConverter(IFormatConverter** out) override;
    bool QUELMAR_CALL Reserved(void* ignored) override;
    bool QUELMAR_CALL Broadcast(int32_t code, void* sender) override;
    bool QUELMAR_CALL AddListener(IChangeListener* listener) override;
    bool QUELMAR_CALL RemoveListener(IChangeListener* listener) override;
    bool QUELMAR_CALL OpenSource(const char* path, const AudioFormat* format, void** out, int32_t pass,
                                 uint32_t required, uint32_t excluded, IErrorObject** error) override;
    bool QUELMAR_CALL WrapSink(ISinkFactory* factory, void** out, const AudioFormat* format,
                               int32_t mode) override;
    bool QUELMAR_CALL RegisterService(const GUID* id, IUnknown* object) override;
    bool QUELMAR_CALL UnregisterService(const GUID* id) override;
    bool QUELMAR_CALL QueryService(const GUID* id, IUnknown** out) override;
    bool QUELMAR_CALL GetErrorText(IErrorObject* error, IErrorObject** out) override;

    // ---- IComponentCollection: the flat component list
    int32_t QUELMAR_CALL GetCount() override;
    bool QUELMAR_CALL GetItem(int32_t index, IComponent** out) override;

    // ---- IHostLanguage
    bool QUELMAR_CALL SetLanguage(uint16_t language, void* ignored) override;
    uint16_t QUELMAR_CALL GetLanguage() override;

    // ---- IRegistryLocation
    bool QUELMAR_CALL SetCompanyKey(const char* name, IErrorObject** error) override;
    const char* QUELMAR_CALL GetCompanyKey() override;
    bool QUELMAR_CALL SetProductKey(const char* name, IErrorObject** error) override;
    const char* QUELMAR_CALL GetProductKey() override;

    // ---- IHostProperties
    bool QUELMAR_CALL SetHostText(const char* text) override;
    const char* QUELMAR_CALL GetHostText() override;
    bool QUELMAR_CALL SetHostNumber(int32_t value) override;
    int32_t QUELMAR_CALL GetHostNumber() override;
    bool QUELMAR_CALL SetHostText2(const char* text) override;
    const char* QUELMAR_CALL GetHostText2() override;

    // ---- IConfigurable
    bool QUELMAR_CALL Configure() override;

    // ---- IComponentOrigin
    bool QUELMAR_CALL GetOrigin(IComponent* component, ComponentOrigin* out) override;

    // ---- ISourceOrder
    bool QUELMAR_CALL SetOrder(IComponent** components, int32_t count) override;
    bool QUELMAR_CALL GetComponents(int32_t type, IComponentCollection** out) override;

    // ---- IStoredSettings
    int32_t QUELMAR_CALL GetStoreLocation(char* buffer, int32_t size) override;
    int32_t QUELMAR_CALL GetSettingsKey(char* buffer, int32_t size) override;
    bool QUELMAR_CALL ReadSetting(int32_t which, uint32_t* value) override;
    bool QUELMAR_CALL WriteSetting(int32_t which, uint32_t value) override;

    // ---- IOrderKeys
    int32_t QUELMAR_CALL GetOrderKey(IComponent* component, char* buffer, int32_t size) override;

    // ---- ILibraryVersion
    uint32_t QUELMAR_CALL GetVersion() override;
    const char* QUELMAR_CALL GetVersionText() override;

    // ---- ILoadReport
    int32_t QUELMAR_CALL GetFolder(char* buffer, int32_t size) override;
    bool QUELMAR_CALL FolderFound() override;
    int32_t QUELMAR_CALL GetFileCount() override;
    int32_t QUELMAR_CALL GetFileName(int32_t file, char* buffer, int32_t size) override;
    int32_t QUELMAR_CALL GetFileStep(int32_t file) override;
    int32_t QUELMAR_CALL GetFileDetail(int32_t file, char* buffer, int32_t size) override;
    int32_t QUELMAR_CALL GetComponentCount(int32_t file) override;
    int32_t QUELMAR_CALL GetComponentName(int32_t file, int32_t index, char* buffer, int32_t size) override;
    int32_t QUELMAR_CALL GetComponentStep(int32_t file, int32_t index) override;
    int32_t QUELMAR_CALL GetComponentDetail(int32_t file, int32_t index, char* buffer, int32_t size) override;
    bool QUELMAR_CALL GetComponent(int32_t file, int32_t index, IComponent** out) override;
    const char* QUELMAR_CALL GetStepName(int32_t step) override;

    // ---- IObservedOpen
    bool QUELMAR_CALL OpenSourceObserved(const char* path, const AudioFormat* format, void** out, int32_t pass,
                                         uint32_t required, uint32_t excluded, IErrorObject** error,
                                         IOpenObserver* observer) override;

    // ---- Operations behind the interfaces
    // Searches the plug-in folder, loads the modules, registers and initializes
    // their components. Called by Initialize with the process lock held.
    void LoadPlugins();
    // Takes over the caller's one reference on component.
    void RegisterComponent(IComponent* component, const char* moduleFileName, int32_t index);
    // The origin record of a component of the component list (by pointer value),
    // or null.
    const ComponentOrigin* FindOrigin(IComponent* component) const;

    // The artist/title settings, read by the source adapters and the dialogs.
    int32_t ArtistTitleSource() const { return artistTitleSource_; }
    int32_t ArtistTitleFormat() const { return artistTitleFormat_; }
    void SetArtistTitleSettings(int32_t source, int32_t format) {
        artistTitleSource_ = source;
        artistTitleFormat_ = format;
    }
    const std::string& PluginFolder() const { return pluginFolder_; }
    // Entry i gives the module file name and collection index of component i.
    const std::vector<ComponentOrigin>& Origins() const { return origins_; }
    // The default downloader, without a reference; null when there is none.
    IDownloader* DefaultDownloader() const { return defaultDownloader_.Get(); }
    // The saved decoder order, which the audio path keeps.
    std::string MakeOrderKey(IComponent* component) { return audio_->MakeOrderKey(component); }
    std::vector<std::string> SavedOrder() { return audio_->SavedOrder(); }
    void AppendSavedOrder(const std::vector<std::string>& keys) { audio_->AppendSavedOrder(keys); }

private:
    explicit CComponentManager(const ManagerLayers& layers) : layers_(layers) {}
    ~CComponentManager();
    CComponentManager(const CComponentManager&) = delete;
    CComponentManager& operator=(const CComponentManager&) = delete;

    // Releases, finishes and unloads everything Initialize set up (the last Finish).
    void Shutdown();
    void InitializeComponents();
    void NoteSharedOrderKeys();

    // Fields in the order in which the manager is laid out; destroyed in reverse.
    std::vector<CServiceEntry*> services_;         // owned entries, registration order
    std::vector<IComponent*> components_;          // one reference each
    std::vector<CPluginModule*> modules_;          // owned records, search order
    std::vector<ComponentOrigin> origins_;         // parallel to components_
    std::vector<IChangeListener*> listeners_;      // no references
    platform::RecursiveLock listenerLock_;
    Ptr<IFormatConverter> defaultConverter_;
    Ptr<IDownloader> defaultDownloader_;
    volatile int32_t refCount_ = 0;
    volatile int32_t initCount_ = 0;
    std::string pluginFolder_;
    std::string productKey_;
    std::string companyKey_;
    // The host values are set and read on any thread.
    HostText hostText_;
    HostText hostText2_;
    std::atomic<int32_t> hostNumber_{0};
    std::atomic<uint16_t> language_{9};  // LANG_ENGLISH
    int32_t artistTitleSource_ = 0;
    int32_t artistTitleFormat_ = 0;
    // The three settings as the first Initialize left them after reading: the
    // last Finish writes a value only when this process has changed it since, or
    // when the store no longer holds it in the form Finish writes, so that what
    // another process changed in between survives.
    int32_t readArtistTitleSource_ = 0;
    int32_t readArtistTitleFormat_ = 0;
    std::vector<std::string> readOrder_;
    ManagerLayers layers_;
    std::unique_ptr<IAudioPath> audio_;  // never null once Create has returned
    LoadReport report_;                  // of the last scan, under the process lock
};

}  // namespace quelmar::core

#endif
