// SPDX-License-Identifier: MIT
// Win32 settings: the registry under HKEY_CURRENT_USER.
#include "core/platform/Registry.h"

#include <windows.h>

namespace quelmar::platform {

std::string RegistryStoreLocation() { return "HKEY_CURRENT_USER"; }

std::string RegistryLastProblem() { return std::string(); }

// On success the caller owns *key and must pass it to RegistryCloseKey; on failure *key is left as
// it was.
bool RegistryOpenKey(const std::string& path, RegistryKey* key) {
    HKEY k = nullptr;
    LONG status = RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &k);
    // A key that may be read but not written still serves reads.
    if (status == ERROR_ACCESS_DENIED) status = RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &k);
    if (status != ERROR_SUCCESS) return false;
    *key = k;
    return true;
}

bool RegistryCreateKey(const std::string& path, RegistryKey* key) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
    *key = k;
    return true;
}

void RegistryCloseKey(RegistryKey key) {
    if (key) RegCloseKey(static_cast<HKEY>(key));
}

// On entry *size is the capacity of data, on success the size of the value. With null data only
// the type and size are fetched. On failure, including a buffer that is too small, both keep their
// old values.
bool RegistryQueryValue(RegistryKey key, const char* name, uint32_t* type, void* data, uint32_t* size) {
    if (!key || !name || !type || !size) return false;
    DWORD valueType = 0;
    DWORD bytes = *size;
    if (RegQueryValueExA(static_cast<HKEY>(key), name, nullptr, &valueType, static_cast<BYTE*>(data), &bytes) !=
        ERROR_SUCCESS)
        return false;
    *type = valueType;
    *size = bytes;
    return true;
}

bool RegistrySetValue(RegistryKey key, const char* name, uint32_t type, const void* data, uint32_t size) {
    if (!key || !name) return false;
    return RegSetValueExA(static_cast<HKEY>(key), name, 0, type, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

std::string RegistryStoreVersion() { return std::string(); }

// Returns false only when reads is null or the key can't be opened; a value that is missing or
// larger than its maxSize just gets found = false.
bool RegistryReadValues(const std::string& path, std::vector<RegistryValueRead>* reads, std::string* version) {
    if (version) version->clear();
    RegistryKey key = nullptr;
    if (!reads || !RegistryOpenKey(path, &key)) return false;
    for (RegistryValueRead& r : *reads) {
        r.bytes.assign(r.maxSize, '\0');
        uint32_t size = r.maxSize;
        // The size test matters when maxSize is 0: data is then null, so a 4-byte value is queried
        // successfully with size 4, and 4 <= 0 turns it into not found.
        r.found = RegistryQueryValue(key, r.name.c_str(), &r.type, r.bytes.empty() ? nullptr : &r.bytes[0], &size) &&
                  size <= r.maxSize;
        r.bytes.resize(r.found ? size : 0);
    }
    RegistryCloseKey(key);
    return true;
}

// A value that can't be written makes the result false but doesn't stop the ones after it; a key
// that can't be created ends the loop.
bool RegistryWriteValues(const std::string& path, const std::vector<RegistryValueWrite>& writes) {
    // The key as it stands, opened once for the values that keep a stored form.
    RegistryKey existing = nullptr;
    const bool exists = RegistryOpenKey(path, &existing);
    RegistryKey key = nullptr;
    bool ok = true;
    for (const RegistryValueWrite& w : writes) {
        if (w.keepStoredOfSameForm && exists) {
            DWORD type = 0, size = 0;
            const bool found = RegQueryValueExA(static_cast<HKEY>(existing), w.name.c_str(), nullptr, &type, nullptr,
                                                &size) == ERROR_SUCCESS;
            // Only the form is compared, not the data: a stored value of the same type stays,
            // whatever it holds. A DWORD must also be 4 bytes long, so one stored with 2 bytes is
            // overwritten.
            if (found && type == w.type && (type != kRegDword || size == 4)) continue;
        }
        // The key is created at the first value that really needs writing, so a list whose values
        // are all kept creates nothing.
        if (!key && !RegistryCreateKey(path, &key)) {
            ok = false;
            break;
        }
        // The call stands left of && so that it still runs after an earlier failure; the other way
        // round, one failure would skip every later write.
        ok = RegistrySetValue(key, w.name.c_str(), w.type, w.bytes.data(), static_cast<uint32_t>(w.bytes.size())) &&
             ok;
    }
    RegistryCloseKey(key);
    if (exists) RegistryCloseKey(existing);
    return ok;
}

}  // namespace quelmar::platform
