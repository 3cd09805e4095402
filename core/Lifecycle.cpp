// Start-up and shutdown: Initialize, CanFinish and Finish, which nest, and the
// settings that the first Initialize reads and the last Finish writes.
#include <string>
#include <vector>

#include "core/ComponentManager.h"
#include "core/OrderText.h"
#include "core/PluginModule.h"
#include "core/ProcessState.h"
#include "core/RegistryStore.h"
#include "core/Trace.h"

namespace quelmar::core {

namespace {
// Set while this thread runs the first Initialize: the modules' code it runs may
// call the manager back, but a second start-up from inside the first would load
// every module again, without end.
thread_local bool t_starting = false;
}  // namespace

bool QUELMAR_CALL CComponentManager::Initialize() {
    if (platform::InterlockedRead32(&initCount_) != 0) {
        platform::InterlockedIncrement32(&initCount_);
        return true;
    }
    platform::LockGuard lock(ProcessLock());
    // A concurrent first call may have done the work while this one waited.
    if (platform::InterlockedRead32(&initCount_) != 0) {
        platform::InterlockedIncrement32(&initCount_);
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
    const char* company = companyKey_.c_str();
    const char* product = productKey_.c_str();
    uint32_t value = static_cast<uint32_t>(artistTitleSource_);
    if (ReadRegistryNumber(company, product, kSettingsProgramKey, nullptr, kArtistTitleSourceValue, &value))
        artistTitleSource_ = static_cast<int32_t>(value);
    value = static_cast<uint32_t>(artistTitleFormat_);
    if (ReadRegistryNumber(company, product, kSettingsProgramKey, nullptr, kArtistTitleFormatValue, &value))
        artistTitleFormat_ = static_cast<int32_t>(value);
    AppendSavedOrder(
        SplitOrderKeys(ReadRegistryText(company, product, kSettingsProgramKey, nullptr, kDecoderOrderValue)));
    readArtistTitleSource_ = artistTitleSource_;
    readArtistTitleFormat_ = artistTitleFormat_;
    readOrder_ = SavedOrder();

    if (pluginFolder_.empty()) pluginFolder_.assign(1, '.');
    LoadPlugins();
    platform::InterlockedIncrement32(&initCount_);
    return true;
}

bool QUELMAR_CALL CComponentManager::CanFinish() {
    if (platform::InterlockedRead32(&initCount_) == 0 || LiveAdapters() != 0) {
        Trace("Plugins are not loaded so they cannot be unloaded\n");
        return false;
    }
    // The modules are asked while the manager holds no reference to its defaults.
    // A default whose release destroyed it (the host had set it and let go of its
    // own reference) is gone and is not restored afterwards.
    IFormatConverter* converter = defaultConverter_.Detach();
    IDownloader* downloader = defaultDownloader_.Detach();
    if (converter && converter->Release() == 0) converter = nullptr;
    if (downloader && downloader->Release() == 0) downloader = nullptr;

    bool ready = true;
    {
        platform::LockGuard lock(ProcessLock());
        Trace("Checking ReadyToFinish of all the plugins\n");
        for (CPluginModule* module : modules_) {
            if (!module->IsReadyToFinish()) {
                ready = false;
                TraceFormat("Plugin %s is not ready to finish\n", module->FileName());
                break;
            }
        }
        if (converter) defaultConverter_ = Ptr<IFormatConverter>::Retain(converter);
        if (downloader) defaultDownloader_ = Ptr<IDownloader>::Retain(downloader);
    }
    TraceFormat("Plugins can %sbe unloaded\n", ready ? "" : "not ");
    return ready;
}

bool QUELMAR_CALL CComponentManager::Finish() {
    if (platform::InterlockedRead32(&initCount_) == 0) return false;
    if (!Main()->CanFinish()) return false;
    if (platform::InterlockedDecrement32(&initCount_) > 0) return true;

    platform::LockGuard lock(ProcessLock());
    const char* company = companyKey_.c_str();
    const char* product = productKey_.c_str();
    // What this process changed is written; what it left as it read it stays as
    // stored, unless the value is missing or of another form. All in one write.
    const std::vector<std::string> order = SavedOrder();
    const std::vector<platform::RegistryValueWrite> writes = {
        {kArtistTitleSourceValue, platform::kRegDword, DwordBytes(static_cast<uint32_t>(artistTitleSource_)),
         artistTitleSource_ == readArtistTitleSource_},
        {kArtistTitleFormatValue, platform::kRegDword, DwordBytes(static_cast<uint32_t>(artistTitleFormat_)),
         artistTitleFormat_ == readArtistTitleFormat_},
        {kDecoderOrderValue, platform::kRegSz, TextBytes(JoinOrderKeys(order)), order == readOrder_},
    };
    WriteRegistryValues(company, product, kSettingsProgramKey, nullptr, writes);
    Shutdown();
    return true;
}

void CComponentManager::Shutdown() {
    defaultConverter_.Reset();
    defaultDownloader_.Reset();
    for (IComponent* component : components_) {
        const char* name = component->GetName();
        TraceFormat("Finishing component %s", name ? name : "");
        component->Finish();
        component->Release();
    }
    components_.clear();
    origins_.clear();
    // Every component is released before any module is unloaded.
    for (CPluginModule* module : modules_) delete module;
    modules_.clear();
}

}  // namespace quelmar::core
