// SPDX-License-Identifier: MIT
// The current user's settings: the registry on Win32, the registry file on POSIX. Part
// of the platform seam (Platform.h): posix/Registry.cpp and win32/Registry.cpp
// implement it.
#ifndef QUELMAR_CORE_PLATFORM_REGISTRY_H
#define QUELMAR_CORE_PLATFORM_REGISTRY_H

#include <cstdint>
#include <string>
#include <vector>

namespace quelmar::platform {

// Keys below the current user's root (HKEY_CURRENT_USER on Win32; the registry
// file on POSIX). Paths use backslashes as separators.

enum RegistryType : uint32_t {
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
    kRegQword = 11,
};

using RegistryKey = void*;

// Opens an existing key; never creates anything.
bool RegistryOpenKey(const std::string& path, RegistryKey* key);
// Opens the key, creating it and every missing key on its path.
bool RegistryCreateKey(const std::string& path, RegistryKey* key);
void RegistryCloseKey(RegistryKey key);
// Reads a value into data, which has room for *size bytes. On success stores the
// value's type and byte count. Fails, copying nothing, when the value is missing
// or needs more than *size bytes.
bool RegistryQueryValue(RegistryKey key, const char* name, uint32_t* type, void* data,
                        uint32_t* size);
bool RegistrySetValue(RegistryKey key, const char* name, uint32_t type, const void* data,
                      uint32_t size);
// One value that RegistryReadValues reads: the name and how many bytes it may
// have; the rest is filled in.
struct RegistryValueRead {
    std::string name;
    uint32_t maxSize = 0;
    bool found = false;  // present, with at most maxSize bytes
    uint32_t type = 0;
    std::string bytes;
};
// Reads values of one key in one look at the store (one read of the file on
// POSIX). False when the key cannot be opened; a value that is missing or longer
// than its maxSize is left not found. *version, when given, receives the
// store's version as read (see RegistryStoreVersion).
bool RegistryReadValues(const std::string& path, std::vector<RegistryValueRead>* reads,
                        std::string* version = nullptr);
// A text that stays the same while nobody writes the store: on POSIX the
// settings file's path and identity (device, inode, size, modification and
// change times). Empty where it cannot be told (no file; always on Win32).
std::string RegistryStoreVersion();
// One value that RegistryWriteValues writes.
struct RegistryValueWrite {
    std::string name;
    uint32_t type = 0;
    std::string bytes;
    // When set, a stored value of the same form (this type, and for a REG_DWORD
    // four bytes) stays as it is: only a missing value, or one of another form, is
    // written.
    bool keepStoredOfSameForm = false;
};
// Writes values of one key, creating the key with every missing key on its path
// when a value is to be written. On POSIX the file is replaced once for all of
// them, or not at all when nothing is to be written. False when a write failed.
bool RegistryWriteValues(const std::string& path, const std::vector<RegistryValueWrite>& writes);

// Where the keys live, as text for people: "HKEY_CURRENT_USER" on Win32, the
// registry file's path on POSIX (empty when no location can be found).
std::string RegistryStoreLocation();

// Why the calling thread's last read or write of the settings failed, as a text
// for people ("the settings path /x is a device, ..."); empty when it did not
// fail, or when the system gives no reason (Win32).
std::string RegistryLastProblem();

}  // namespace quelmar::platform

#endif
