// SPDX-License-Identifier: MIT
// CComponentManager: the one manager object of the process, seen through eight
// interfaces of its own and five extensions (IStoredSettings, IOrderKeys,
// ILibraryVersion, ILoadReport, IObservedOpen), which share one reference count.
// It is a facade: each call goes to the object that owns its state, each in the
// file named after it:
//   CComponentRegistry  components, origins, modules, defaults, the load report
//   CDecoderOrder       the user's decoder order (ISourceOrder, IOrderKeys)
//   CSettings           company and product keys, artist/title settings, what
//                       the first Initialize read (IStoredSettings)
//   CServiceTable       RegisterService, UnregisterService, QueryService
//   CListenerList       listeners and Broadcast
//   CHostProperties     IHostLanguage, IHostProperties
// The manager itself keeps the reference count and the nesting of Initialize and
// Finish. OpenSource and WrapSink go to the audio path, Configure to the settings
// dialog (core/ManagerLayers.h); the library's entry point makes the manager with
// both.
#ifndef QUELMAR_CORE_COMPONENTMANAGER_H
#define QUELMAR_CORE_COMPONENTMANAGER_H

#include <atomic>
#include <memory>

#include "core/ComponentRegistry.h"
#include "core/DecoderOrder.h"
#include "core/HostProperties.h"
#include "core/ListenerList.h"
#include "core/ManagerLayers.h"
#include "core/ServiceTable.h"
#include "core/Settings.h"
#include "quelmar/Extensions.h"
#include "quelmar/Manager.h"
#include "quelmar/Version.h"

namespace quelmar::core {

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
                                public ILoadNotes,
                                public IStoreProblem,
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

    // ---- IStoreProblem
    int32_t QUELMAR_CALL GetStoreProblem(char* buffer, int32_t size) override;

    // ---- ILoadNotes
    bool QUELMAR_CALL ForgetLoadNotes() override;
    int32_t QUELMAR_CALL GetLoadNotesProblem(char* buffer, int32_t size) override;

    // ---- IObservedOpen
    bool QUELMAR_CALL OpenSourceObserved(const char* path, const AudioFormat* format, void** out, int32_t pass,
                                         uint32_t required, uint32_t excluded, IErrorObject** error,
                                         IOpenObserver* observer) override;

    // ---- The objects behind the interfaces, for the library's entry point and
    // for tests.
    CComponentRegistry& Registry() { return registry_; }
    CDecoderOrder& Order() { return order_; }
    CSettings& Settings() { return settings_; }
    CArtistTitleSettings& ArtistTitle() { return settings_.ArtistTitle(); }
    // What the layers above core see of this manager.
    ManagerView View();

private:
    explicit CComponentManager(const ManagerLayers& layers) : layers_(layers) {}
    ~CComponentManager();
    CComponentManager(const CComponentManager&) = delete;
    CComponentManager& operator=(const CComponentManager&) = delete;

    // Fields in the order in which the manager is laid out; destroyed in reverse.
    CServiceTable services_;
    CComponentRegistry registry_;
    CDecoderOrder order_{registry_};
    CListenerList listeners_;
    CHostProperties host_;
    CSettings settings_;
    std::atomic<int32_t> refCount_{0};
    std::atomic<int32_t> initCount_{0};
    ManagerLayers layers_;
    std::unique_ptr<IAudioPath> audio_;  // never null once Create has returned
};

}  // namespace quelmar::core

#endif
