// Identity, reference counting and destruction of the manager, and the simple
// operations of its interfaces: plug-in folder, default converter, the flat
// component collection, language, registry location, host properties and
// component origins; the operations that the layers above carry out.
#include "core/ComponentManager.h"

#include <new>

#include "core/ErrorObject.h"
#include "core/PluginModule.h"
#include "core/ProcessState.h"
#include "core/ServiceTable.h"
#include "core/TextOut.h"

namespace quelmar::core {

CComponentManager* CComponentManager::Create(const ManagerLayers& layers) {
    CComponentManager* manager = new (std::nothrow) CComponentManager(layers);
    if (!manager) return nullptr;
    manager->audio_.reset(layers.makeAudioPath(*manager));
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
    defaultDownloader_.Reset();
    defaultConverter_.Reset();
    // Components stay referenced and modules stay loaded: unloading is Finish's
    // work, and without it their code may still be in use.
    for (CServiceEntry* entry : services_) delete entry;
    services_.clear();
}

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
    if (!entry) return kNoInterface;
    *out = entry;
    AddRef();
    return kOk;
}

uint32_t QUELMAR_CALL CComponentManager::AddRef() {
    return static_cast<uint32_t>(platform::InterlockedIncrement32(&refCount_));
}

uint32_t QUELMAR_CALL CComponentManager::Release() {
    int32_t left = platform::InterlockedDecrement32(&refCount_);
    if (left == 0) {
        delete this;
        return 0;
    }
    return static_cast<uint32_t>(left);
}

bool CComponentManager::TryAddRef() {
    int32_t seen = platform::InterlockedRead32(&refCount_);
    while (seen > 0) {
        int32_t before = platform::InterlockedCompareExchange32(&refCount_, seen + 1, seen);
        if (before == seen) return true;
        seen = before;
    }
    return false;
}

bool QUELMAR_CALL CComponentManager::SetPluginFolder(const char* folder) {
    if (platform::InterlockedRead32(&initCount_) != 0) return false;
    pluginFolder_ = folder ? folder : "";
    return true;
}

bool QUELMAR_CALL CComponentManager::SetDefaultConverter(IFormatConverter* converter, IErrorObject** error) {
    if (error) *error = nullptr;
    if (!converter) {
        StoreError(error, err::InvalidParameter);
        return false;
    }
    // The new reference is taken before the old one goes, so setting the current
    // default again keeps it alive.
    defaultConverter_ = Ptr<IFormatConverter>::Retain(converter);
    return true;
}

bool QUELMAR_CALL CComponentManager::GetDefaultConverter(IFormatConverter** out) {
    if (!out) return false;
    *out = Ptr<IFormatConverter>(defaultConverter_).Detach();
    return true;
}

bool QUELMAR_CALL CComponentManager::Reserved(void*) { return false; }

int32_t QUELMAR_CALL CComponentManager::GetCount() { return static_cast<int32_t>(components_.size()); }

bool QUELMAR_CALL CComponentManager::GetItem(int32_t index, IComponent** out) {
    if (!out || index < 0 || index >= GetCount()) return false;
    IComponent* item = components_[static_cast<size_t>(index)];
    if (item) item->AddRef();
    *out = item;
    return item != nullptr;
}

bool QUELMAR_CALL CComponentManager::SetLanguage(uint16_t language, void*) {
    language_ = language;
    Main()->Broadcast(kEventLanguage, Main());
    return true;
}

uint16_t QUELMAR_CALL CComponentManager::GetLanguage() { return language_; }

uint32_t QUELMAR_CALL CComponentManager::GetVersion() { return QUELMAR_VERSION; }

const char* QUELMAR_CALL CComponentManager::GetVersionText() { return QUELMAR_VERSION_STRING; }

bool QUELMAR_CALL CComponentManager::SetCompanyKey(const char* name, IErrorObject** error) {
    if (platform::InterlockedRead32(&initCount_) != 0) {
        StoreError(error, err::WrongCall);
        return false;
    }
    companyKey_ = name ? name : "";
    return true;
}

const char* QUELMAR_CALL CComponentManager::GetCompanyKey() { return companyKey_.c_str(); }

bool QUELMAR_CALL CComponentManager::SetProductKey(const char* name, IErrorObject** error) {
    if (platform::InterlockedRead32(&initCount_) != 0) {
        StoreError(error, err::WrongCall);
        return false;
    }
    productKey_ = name ? name : "";
    return true;
}

const char* QUELMAR_CALL CComponentManager::GetProductKey() { return productKey_.c_str(); }

bool QUELMAR_CALL CComponentManager::SetHostText(const char* text) {
    hostText_.Set(text);
    Main()->Broadcast(kEventHostText, Main());
    return true;
}

const char* QUELMAR_CALL CComponentManager::GetHostText() { return hostText_.Get(); }

bool QUELMAR_CALL CComponentManager::SetHostNumber(int32_t value) {
    hostNumber_ = value;
    Main()->Broadcast(kEventHostNumber, Main());
    return true;
}

int32_t QUELMAR_CALL CComponentManager::GetHostNumber() { return hostNumber_; }

bool QUELMAR_CALL CComponentManager::SetHostText2(const char* text) {
    hostText2_.Set(text);
    Main()->Broadcast(kEventHostText2, Main());
    return true;
}

const char* QUELMAR_CALL CComponentManager::GetHostText2() { return hostText2_.Get(); }

const ComponentOrigin* CComponentManager::FindOrigin(IComponent* component) const {
    // By pointer value, without query-interface: callers pass the very pointer
    // that the component list holds.
    for (size_t i = 0; i < components_.size(); ++i)
        if (components_[i] == component) return &origins_[i];
    return nullptr;
}

bool QUELMAR_CALL CComponentManager::GetOrigin(IComponent* component, ComponentOrigin* out) {
    const ComponentOrigin* origin = FindOrigin(component);
    if (!origin || !out) return false;
    *out = *origin;
    return true;
}

bool QUELMAR_CALL CComponentManager::OpenSource(const char* path, const AudioFormat* format, void** out,
                                                int32_t pass, uint32_t required, uint32_t excluded,
                                                IErrorObject** error) {
    return audio_->OpenSource(path, format, out, pass, required, excluded, error, nullptr);
}

bool QUELMAR_CALL CComponentManager::OpenSourceObserved(const char* path, const AudioFormat* format, void** out,
                                                        int32_t pass, uint32_t required, uint32_t excluded,
                                                        IErrorObject** error, IOpenObserver* observer) {
    return audio_->OpenSource(path, format, out, pass, required, excluded, error, observer);
}

bool QUELMAR_CALL CComponentManager::WrapSink(ISinkFactory* factory, void** out, const AudioFormat* format,
                                              int32_t mode) {
    return audio_->WrapSink(factory, out, format, mode);
}

bool QUELMAR_CALL CComponentManager::SetOrder(IComponent** components, int32_t count) {
    return audio_->SetOrder(components, count);
}

bool QUELMAR_CALL CComponentManager::GetComponents(int32_t type, IComponentCollection** out) {
    return audio_->GetComponents(type, out);
}

int32_t QUELMAR_CALL CComponentManager::GetOrderKey(IComponent* component, char* buffer, int32_t size) {
    return CopyTextOut(audio_->MakeOrderKey(component), buffer, size);
}

bool QUELMAR_CALL CComponentManager::Configure() { return layers_.configure(*this); }

}  // namespace quelmar::core
