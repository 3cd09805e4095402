// SPDX-License-Identifier: MIT
// CSettings: the manager's values in the user's settings store, below
// Software\<company>\<product>\Quelmar: the company and product keys that name
// the place, the artist/title settings, and what the first Initialize read. The
// decoder order keeps its own keys (CDecoderOrder); the settings read and write
// them with the rest.
#ifndef QUELMAR_CORE_SETTINGS_H
#define QUELMAR_CORE_SETTINGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/ArtistTitleSettings.h"

namespace quelmar::core {

class CDecoderOrder;

class CSettings {
public:
    CSettings() = default;
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    // IRegistryLocation; the manager refuses the setters once initialized.
    void SetCompanyKey(const char* name) { companyKey_ = name ? name : ""; }
    const char* CompanyKey() const { return companyKey_.c_str(); }
    void SetProductKey(const char* name) { productKey_ = name ? name : ""; }
    const char* ProductKey() const { return productKey_.c_str(); }

    CArtistTitleSettings& ArtistTitle() { return artistTitle_; }
    const CArtistTitleSettings& ArtistTitle() const { return artistTitle_; }

    // The first Initialize: the stored values replace the artist/title settings
    // where present, their keys are appended to the decoder order, and what both
    // then hold is kept as what was read.
    void Read(CDecoderOrder& order);
    // The last Finish: what this process changed since Read is written; what it
    // left as it read it stays as stored (another process may have changed it in
    // between), unless the value is missing or of another form. All in one write.
    void Write(const CDecoderOrder& order);

    // ---- IStoredSettings
    int32_t GetStoreLocation(char* buffer, int32_t size) const;
    int32_t GetSettingsKey(char* buffer, int32_t size) const;
    bool ReadSetting(int32_t which, uint32_t* value) const;
    bool WriteSetting(int32_t which, uint32_t value) const;

private:
    std::string companyKey_;
    std::string productKey_;
    CArtistTitleSettings artistTitle_;
    CArtistTitleSettings::Values read_;
    std::vector<std::string> readOrder_;
    // Whether Read found all three values in the form that Write keeps, and the
    // store's version then: with both still so, Write has nothing to do.
    bool readInForm_ = false;
    std::string readVersion_;
};

}  // namespace quelmar::core

#endif
