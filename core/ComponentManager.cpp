// SPDX-License-Identifier: MIT
// The manager: its identity and reference count, the nesting of Initialize and
// Finish, and every interface call handed to the object that owns its state.
#include "core/ComponentManager.h"

#include <new>

#include "core/ErrorObject.h"
#include "core/ErrorText.h"
#include "core/ProcessState.h"
#include "core/TextOut.h"
#include "core/Trace.h"
#include "quelmar/Version.h"

namespace quelmar::core {

CComponentManager* CComponentManager::Create(const ManagerLayers& layers) {
    CComponentManager* manager = new (std::nothrow) CComponentManager(layers);
    if (!manager) return nullptr;
    manager->audio_.reset(layers.makeAudioPath(manager->View()));
    if (!manager->audio_) {
        delete manager;
        return nullptr;
    }
    return manager;
}

CComponentManager::~CComponentManager() {
    {
        platform::LockGuard lock(ProcessLock());
        // A newer manager may already stand in for this one (GetQuelmar met it dying).
        if (Singleton() == this) SetSingleton(nullptr);
    }
    // The defaults go before the services; components stay referenced and modules
    // stay loaded (see CComponentRegistry).
    registry_.ReleaseDefaults();
    services_.Clear();
}

ManagerView CComponentManager::View() {
    return ManagerView{Main(), static_cast<IComponentCollection*>(this), static_cast<ISourceOrder*>(this),
                       &settings_.ArtistTitle()};
}

// ---- Identity and counting

int32_t QUELMAR_CALL CComponentManager::QueryInterface(const GUID* iid, void** out) {
    if (!out) return kInvalidArg;
    *out = nullptr;
    if (!iid) return kNoInterface;
    const GUID& id = *iid;
    void* entry = nullptr;
    if (IsEqualGuid(id, IUnknown::iid) || IsEqualGuid(id, IComponentCollection::iid))
        entry = static_cast<IComponentCollection*>(this);
    else if (IsEqualGuid(id, IHostLanguage::iid))
        entry = static_cast<IHostLanguage*>(this);
    else if (IsEqualGuid(id, IRegistryLocation::iid))
        entry = static_cast<IRegistryLocation*>(this);
    else if (IsEqualGuid(id, IHostProperties::iid))
        entry = static_cast<IHostProperties*>(this);
    else if (IsEqualGuid(id, IConfigurable::iid))
        entry = static_cast<IConfigurable*>(this);
    else if (IsEqualGuid(id, IComponentOrigin::iid))
        entry = static_cast<IComponentOrigin*>(this);
    else if (IsEqualGuid(id, ISourceOrder::iid))
        entry = static_cast<ISourceOrder*>(this);
    else if (IsEqualGuid(id, IStoredSettings::iid))
        entry = static_cast<IStoredSettings*>(this);
    else if (IsEqualGuid(id, IOrderKeys::iid))
        entry = static_cast<IOrderKeys*>(this);
    else if (IsEqualGuid(id, ILibraryVersion::iid))
        entry = static_cast<ILibraryVersion*>(this);
    else if (IsEqualGuid(id, ILoadReport::iid))
        entry = static_cast<ILoadReport*>(this);
    else if (IsEqualGuid(id, IObservedOpen::iid))
        entry = static_cast<IObservedOpen*>(this);
    else if (IsEqualGuid(id, ILoadNotes::iid))
        entry = static_cast<ILoadNotes*>(this);
    else if (IsEqualGuid(id, IStoreProblem::iid))
        entry = static_cast<IStoreProblem*>(this);
    if (!entry) return kNoInterface;
    *out = entry;
    AddRef();
    return kOk;
}

uint32_t QUELMAR_CALL CComponentManager::AddRef() {
    return static_cast<uint32_t>(refCount_.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint32_t QUELMAR_CALL CComponentManager::Release() {
    const int32_t left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        delete this;
        return 0;
    }
    return static_cast<uint32_t>(left);
}

bool CComponentManager::TryAddRef() {
    int32_t seen = refCount_.load(std::memory_order_acquire);
    while (seen > 0) {
        if (refCount_.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
}

// ---- Start-up and shutdown, which nest

namespace {
// Set while this thread runs the first Initialize: the modules' code it runs may
// call the manager back, but a second start-up from inside the first would load
// every module again, without end.
thread_local bool t_starting = false;
}  // namespace

bool QUELMAR_CALL CComponentManager::Initialize() {
    if (initCount_.load() != 0) {
        ++initCount_;
        return true;
    }
    platform::LockGuard lock(ProcessLock());
    // A concurrent first call may have done the work while this one waited.
    if (initCount_.load() != 0) {
        ++initCount_;
        return true;
    }
    if (t_starting) {
        Trace("Initialize was called while the plugins are being loaded: refused\n");
        return false;
    }
    t_starting = true;
    struct Started {
        ~Started() { t_starting = false; }
    } started;
    settings_.Read(order_);
    registry_.Load(Main());
    order_.NoteSharedKeys(registry_.Report());
    ++initCount_;
    return true;
}

bool QUELMAR_CALL CComponentManager::CanFinish() {
    if (initCount_.load() == 0 || LiveAdapters() != 0) {
        Trace("Plugins are not loaded so they cannot be unloaded\n");
        return false;
    }
    return registry_.ReadyToFinish();
}

bool QUELMAR_CALL CComponentManager::Finish() {
    if (initCount_.load() == 0) return false;
    if (!Main()->CanFinish()) return false;
    if (--initCount_ > 0) return true;

    platform::LockGuard lock(ProcessLock());
    settings_.Write(order_);
    registry_.Unload();
    return true;
}

// ---- IComponentManager

bool QUELMAR_CALL CComponentManager::SetPluginFolder(const char* folder) {
    if (initCount_.load() != 0) return false;
    registry_.SetPluginFolder(folder);
    return true;
}

bool QUELMAR_CALL CComponentManager::SetDefaultConverter(IFormatConverter* converter, IErrorObject** error) {
    if (error) *error = nullptr;
    if (!registry_.SetDefaultConverter(converter)) {
        StoreError(error, err::InvalidParameter);
        return false;
    }
    return true;
}

bool QUELMAR_CALL CComponentManager::GetDefaultConverter(IFormatConverter** out) {
    if (!out) return false;
    *out = registry_.DefaultConverter();
    return true;
}

bool QUELMAR_CALL CComponentManager::Reserved(void*) { return false; }

bool QUELMAR_CALL CComponentManager::Broadcast(int32_t code, void* sender) {
    return listeners_.Broadcast(code, sender);
}

bool QUELMAR_CALL CComponentManager::AddListener(IChangeListener* listener) { return listeners_.Add(listener); }

bool QUELMAR_CALL CComponentManager::RemoveListener(IChangeListener* listener) {
    return listeners_.Remove(listener);
}

bool QUELMAR_CALL CComponentManager::OpenSource(const char* path, const AudioFormat* format, void** out,
                                                int32_t pass, uint32_t required, uint32_t excluded,
                                                IErrorObject** error) {
    return audio_->OpenSource(path, format, out, pass, required, excluded, error, nullptr);
}

bool QUELMAR_CALL CComponentManager::WrapSink(ISinkFactory* factory, void** out, const AudioFormat* format,
                                              int32_t mode) {
    return audio_->WrapSink(factory, out, format, mode);
}

bool QUELMAR_CALL CComponentManager::RegisterService(const GUID* id, IUnknown* object) {
    return services_.Register(id, object);
}

bool QUELMAR_CALL CComponentManager::UnregisterService(const GUID* id) { return services_.Unregister(id); }

bool QUELMAR_CALL CComponentManager::QueryService(const GUID* id, IUnknown** out) {
    return services_.Query(id, out);
}

bool QUELMAR_CALL CComponentManager::GetErrorText(IErrorObject* error, IErrorObject** out) {
    return ErrorTextOf(error, out);
}

// ---- IComponentCollection

int32_t QUELMAR_CALL CComponentManager::GetCount() { return registry_.Count(); }

bool QUELMAR_CALL CComponentManager::GetItem(int32_t index, IComponent** out) { return registry_.Item(index, out); }

// ---- IHostLanguage and IHostProperties: each change is broadcast

bool QUELMAR_CALL CComponentManager::SetLanguage(uint16_t language, void*) {
    host_.SetLanguage(language);
    Main()->Broadcast(kEventLanguage, Main());
    return true;
}

uint16_t QUELMAR_CALL CComponentManager::GetLanguage() { return host_.Language(); }

bool QUELMAR_CALL CComponentManager::SetHostText(const char* text) {
    host_.SetText(text);
    Main()->Broadcast(kEventHostText, Main());
    return true;
}

const char* QUELMAR_CALL CComponentManager::GetHostText() { return host_.Text(); }

bool QUELMAR_CALL CComponentManager::SetHostNumber(int32_t value) {
    host_.SetNumber(value);
    Main()->Broadcast(kEventHostNumber, Main());
    return true;
}

int32_t QUELMAR_CALL CComponentManager::GetHostNumber() { return host_.Number(); }

bool QUELMAR_CALL CComponentManager::SetHostText2(const char* text) {
    host_.SetText2(text);
    Main()->Broadcast(kEventHostText2, Main());
    return true;
}

const char* QUELMAR_CALL CComponentManager::GetHostText2() { return host_.Text2(); }

// ---- IRegistryLocation: fixed once initialized

bool QUELMAR_CALL CComponentManager::SetCompanyKey(const char* name, IErrorObject** error) {
    if (initCount_.load() != 0) {
        StoreError(error, err::WrongCall);
        return false;
    }
    settings_.SetCompanyKey(name);
    return true;
}

const char* QUELMAR_CALL CComponentManager::GetCompanyKey() { return settings_.CompanyKey(); }

bool QUELMAR_CALL CComponentManager::SetProductKey(const char* name, IErrorObject** error) {
    if (initCount_.load() != 0) {
        StoreError(error, err::WrongCall);
        return false;
    }
    settings_.SetProductKey(name);
    return true;
}

const char* QUELMAR_CALL CComponentManager::GetProductKey() { return settings_.ProductKey(); }

// ---- IConfigurable, IComponentOrigin, ISourceOrder, IOrderKeys

bool QUELMAR_CALL CComponentManager::Configure() { return layers_.configure(View()); }

bool QUELMAR_CALL CComponentManager::GetOrigin(IComponent* component, ComponentOrigin* out) {
    const ComponentOrigin* origin = registry_.FindOrigin(component);
    if (!origin || !out) return false;
    *out = *origin;
    return true;
}

bool QUELMAR_CALL CComponentManager::SetOrder(IComponent** components, int32_t count) {
    return order_.SetOrder(components, count);
}

bool QUELMAR_CALL CComponentManager::GetComponents(int32_t type, IComponentCollection** out) {
    return order_.GetComponents(type, out);
}

int32_t QUELMAR_CALL CComponentManager::GetOrderKey(IComponent* component, char* buffer, int32_t size) {
    return CopyTextOut(order_.MakeOrderKey(component), buffer, size);
}

// ---- IStoredSettings

int32_t QUELMAR_CALL CComponentManager::GetStoreLocation(char* buffer, int32_t size) {
    return settings_.GetStoreLocation(buffer, size);
}

int32_t QUELMAR_CALL CComponentManager::GetSettingsKey(char* buffer, int32_t size) {
    return settings_.GetSettingsKey(buffer, size);
}

bool QUELMAR_CALL CComponentManager::ReadSetting(int32_t which, uint32_t* value) {
    return settings_.ReadSetting(which, value);
}

bool QUELMAR_CALL CComponentManager::WriteSetting(int32_t which, uint32_t value) {
    return settings_.WriteSetting(which, value);
}

// ---- ILibraryVersion

uint32_t QUELMAR_CALL CComponentManager::GetVersion() { return QUELMAR_VERSION; }

const char* QUELMAR_CALL CComponentManager::GetVersionText() { return QUELMAR_VERSION_STRING; }

// ---- ILoadReport

int32_t QUELMAR_CALL CComponentManager::GetFolder(char* buffer, int32_t size) {
    return registry_.Report().GetFolder(buffer, size);
}

bool QUELMAR_CALL CComponentManager::FolderFound() { return registry_.Report().WasFolderFound(); }

int32_t QUELMAR_CALL CComponentManager::GetFileCount() { return registry_.Report().GetFileCount(); }

int32_t QUELMAR_CALL CComponentManager::GetFileName(int32_t file, char* buffer, int32_t size) {
    return registry_.Report().GetFileName(file, buffer, size);
}

int32_t QUELMAR_CALL CComponentManager::GetFileStep(int32_t file) { return registry_.Report().GetFileStep(file); }

int32_t QUELMAR_CALL CComponentManager::GetFileDetail(int32_t file, char* buffer, int32_t size) {
    return registry_.Report().GetFileDetail(file, buffer, size);
}

int32_t QUELMAR_CALL CComponentManager::GetComponentCount(int32_t file) {
    return registry_.Report().GetComponentCount(file);
}

int32_t QUELMAR_CALL CComponentManager::GetComponentName(int32_t file, int32_t index, char* buffer, int32_t size) {
    return registry_.Report().GetComponentName(file, index, buffer, size);
}

int32_t QUELMAR_CALL CComponentManager::GetComponentStep(int32_t file, int32_t index) {
    return registry_.Report().GetComponentStep(file, index);
}

int32_t QUELMAR_CALL CComponentManager::GetComponentDetail(int32_t file, int32_t index, char* buffer,
                                                            int32_t size) {
    return registry_.Report().GetComponentDetail(file, index, buffer, size);
}

bool QUELMAR_CALL CComponentManager::GetComponent(int32_t file, int32_t index, IComponent** out) {
    if (!out) return false;
    platform::LockGuard lock(ProcessLock());
    return registry_.ReportedComponent(file, index, out);
}

const char* QUELMAR_CALL CComponentManager::GetStepName(int32_t step) { return LoadReport::StepName(step); }

// ---- IStoreProblem

int32_t QUELMAR_CALL CComponentManager::GetStoreProblem(char* buffer, int32_t size) {
    return CopyTextOut(platform::RegistryLastProblem(), buffer, size);
}

// ---- ILoadNotes

bool QUELMAR_CALL CComponentManager::ForgetLoadNotes() {
    std::string problem;
    if (platform::ModuleLoadNotes::Forget(&problem)) return true;
    TraceFormat("%s\n", problem.c_str());
    return false;
}

int32_t QUELMAR_CALL CComponentManager::GetLoadNotesProblem(char* buffer, int32_t size) {
    platform::LockGuard lock(ProcessLock());
    return CopyTextOut(registry_.Report().NotesProblem(), buffer, size);
}

// ---- IObservedOpen

bool QUELMAR_CALL CComponentManager::OpenSourceObserved(const char* path, const AudioFormat* format, void** out,
                                                        int32_t pass, uint32_t required, uint32_t excluded,
                                                        IErrorObject** error, IOpenObserver* observer) {
    return audio_->OpenSource(path, format, out, pass, required, excluded, error, observer);
}

}  // namespace quelmar::core
