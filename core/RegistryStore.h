// SPDX-License-Identifier: MIT
// The four operations through which the manager reads and writes its settings
// below Software\<first>\<second>\<third>\<fourth> of the current user's registry.
#ifndef QUELMAR_CORE_REGISTRYSTORE_H
#define QUELMAR_CORE_REGISTRYSTORE_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/Registry.h"

namespace quelmar::core {

// Where the manager keeps its settings: Software\<company>\<product>\Quelmar,
// with these value names.
constexpr char kSettingsProgramKey[] = "Quelmar";
constexpr char kArtistTitleSourceValue[] = "ArtistTitleSource";
constexpr char kArtistTitleFormatValue[] = "ArtistTitle_FileNameFormat";
constexpr char kDecoderOrderValue[] = "SourceComponentOrder";

// The key path: "Software\%s\%s\%s\%s" with a null fourth part as empty text.
std::string RegistryKeyPath(const char* first, const char* second, const char* third, const char* fourth);

bool WriteRegistryNumber(const char* first, const char* second, const char* third, const char* fourth,
                         const char* valueName, uint32_t value);
// Any value of at most 4 bytes replaces the first bytes of *target; a missing or
// longer value fails and leaves *target as it was.
bool ReadRegistryNumber(const char* first, const char* second, const char* third, const char* fourth,
                        const char* valueName, uint32_t* target);
bool WriteRegistryText(const char* first, const char* second, const char* third, const char* fourth,
                       const char* valueName, const char* text);
// Writes several values of the key in one step (platform::RegistryWriteValues).
bool WriteRegistryValues(const char* first, const char* second, const char* third, const char* fourth,
                         const std::vector<platform::RegistryValueWrite>& writes);
// The bytes of a REG_DWORD of `value`, least significant first, and of a REG_SZ
// of `text` with its zero byte.
std::string DwordBytes(uint32_t value);
std::string TextBytes(const std::string& text);
// Empty unless the value is a REG_SZ of at most 1000 bytes.
std::string ReadRegistryText(const char* first, const char* second, const char* third, const char* fourth,
                             const char* valueName);

// Several values of the key in one look at the store; NumberRead and TextRead
// make a read for each, NumberOf and TextOf give what ReadRegistryNumber and
// ReadRegistryText would have.
bool ReadRegistryValues(const char* first, const char* second, const char* third, const char* fourth,
                        std::vector<platform::RegistryValueRead>* reads, std::string* version = nullptr);
platform::RegistryValueRead NumberRead(const char* valueName);
platform::RegistryValueRead TextRead(const char* valueName);
bool NumberOf(const platform::RegistryValueRead& read, uint32_t* target);
std::string TextOf(const platform::RegistryValueRead& read);

}  // namespace quelmar::core

#endif
