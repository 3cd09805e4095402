// The manager's IStoredSettings: its values as the user's settings store keeps
// them, below Software\<company>\<product>\Quelmar.
#include "core/ComponentManager.h"
#include "core/RegistryStore.h"
#include "core/TextOut.h"

namespace quelmar::core {

namespace {

// The value name of a StoredSetting, or null.
const char* SettingName(int32_t which) {
    switch (which) {
    case kSettingArtistTitleSource: return kArtistTitleSourceValue;
    case kSettingArtistTitleFormat: return kArtistTitleFormatValue;
    default: return nullptr;
    }
}

}  // namespace

int32_t QUELMAR_CALL CComponentManager::GetStoreLocation(char* buffer, int32_t size) {
    return CopyTextOut(platform::RegistryStoreLocation(), buffer, size);
}

int32_t QUELMAR_CALL CComponentManager::GetSettingsKey(char* buffer, int32_t size) {
    std::string key = RegistryKeyPath(companyKey_.c_str(), productKey_.c_str(), kSettingsProgramKey, nullptr);
    key.pop_back();  // the backslash that the empty fourth part leaves
    return CopyTextOut(key, buffer, size);
}

bool QUELMAR_CALL CComponentManager::ReadSetting(int32_t which, uint32_t* value) {
    const char* name = SettingName(which);
    if (!name || !value) return false;
    return ReadRegistryNumber(companyKey_.c_str(), productKey_.c_str(), kSettingsProgramKey, nullptr, name, value);
}

bool QUELMAR_CALL CComponentManager::WriteSetting(int32_t which, uint32_t value) {
    const char* name = SettingName(which);
    if (!name) return false;
    return WriteRegistryNumber(companyKey_.c_str(), productKey_.c_str(), kSettingsProgramKey, nullptr, name,
                               value);
}

}  // namespace quelmar::core
