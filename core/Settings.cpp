// SPDX-License-Identifier: MIT
// The settings: what the first Initialize reads and the last Finish writes, and
// the IStoredSettings operations on the same values.
#include "core/Settings.h"

#include "core/DecoderOrder.h"
#include "core/OrderText.h"
#include "core/RegistryStore.h"
#include "core/TextOut.h"
#include "quelmar/Extensions.h"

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

void CSettings::Read(CDecoderOrder& order) {
    // One look at the store for all three values; where the key cannot be read,
    // none is found.
    std::vector<platform::RegistryValueRead> reads = {
        NumberRead(kArtistTitleSourceValue), NumberRead(kArtistTitleFormatValue), TextRead(kDecoderOrderValue)};
    ReadRegistryValues(companyKey_.c_str(), productKey_.c_str(), kSettingsProgramKey, nullptr, &reads, &readVersion_);
    const auto isNumber = [](const platform::RegistryValueRead& r) {
        return r.found && r.type == platform::kRegDword && r.bytes.size() == 4;
    };
    readInForm_ = isNumber(reads[0]) && isNumber(reads[1]) && reads[2].found && reads[2].type == platform::kRegSz;
    CArtistTitleSettings::Values values = artistTitle_.Get();
    uint32_t value = static_cast<uint32_t>(values.source);
    if (NumberOf(reads[0], &value)) values.source = static_cast<int32_t>(value);
    value = static_cast<uint32_t>(values.format);
    if (NumberOf(reads[1], &value)) values.format = static_cast<int32_t>(value);
    artistTitle_.Set(values);
    order.AppendSavedOrder(SplitOrderKeys(TextOf(reads[2])));
    read_ = values;
    readOrder_ = order.SavedOrder();
}

void CSettings::Write(const CDecoderOrder& order) {
    const CArtistTitleSettings::Values values = artistTitle_.Get();
    const std::vector<std::string> keys = order.SavedOrder();
    // Nothing changed here, everything stood in its form, and nobody has written
    // the store since: the write would keep every value as it is.
    if (values.source == read_.source && values.format == read_.format && keys == readOrder_ && readInForm_ &&
        !readVersion_.empty() && platform::RegistryStoreVersion() == readVersion_)
        return;
    const std::vector<platform::RegistryValueWrite> writes = {
        {kArtistTitleSourceValue, platform::kRegDword, DwordBytes(static_cast<uint32_t>(values.source)),
         values.source == read_.source},
        {kArtistTitleFormatValue, platform::kRegDword, DwordBytes(static_cast<uint32_t>(values.format)),
         values.format == read_.format},
        {kDecoderOrderValue, platform::kRegSz, TextBytes(JoinOrderKeys(keys)), keys == readOrder_},
    };
    WriteRegistryValues(companyKey_.c_str(), productKey_.c_str(), kSettingsProgramKey, nullptr, writes);
}

int32_t CSettings::GetStoreLocation(char* buffer, int32_t size) const {
    return CopyTextOut(platform::RegistryStoreLocation(), buffer, size);
}

int32_t CSettings::GetSettingsKey(char* buffer, int32_t size) const {
    std::string key = RegistryKeyPath(companyKey_.c_str(), productKey_.c_str(), kSettingsProgramKey, nullptr);
    key.pop_back();  // the backslash that the empty fourth part leaves
    return CopyTextOut(key, buffer, size);
}

bool CSettings::ReadSetting(int32_t which, uint32_t* value) const {
    const char* name = SettingName(which);
    if (!name || !value) return false;
    return ReadRegistryNumber(companyKey_.c_str(), productKey_.c_str(), kSettingsProgramKey, nullptr, name, value);
}

bool CSettings::WriteSetting(int32_t which, uint32_t value) const {
    const char* name = SettingName(which);
    if (!name) return false;
    return WriteRegistryNumber(companyKey_.c_str(), productKey_.c_str(), kSettingsProgramKey, nullptr, name,
                               value);
}

}  // namespace quelmar::core
