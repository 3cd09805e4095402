// SPDX-License-Identifier: MIT
#include "core/RegistryStore.h"

#include <cstring>

#include "core/platform/Platform.h"

namespace quelmar::core {

namespace {

// An open or created key, closed on every path out.
class OpenKey {
public:
    OpenKey(const std::string& path, bool create) {
        ok_ = platform::RegistryOpenKey(path, &key_);
        if (!ok_ && create) ok_ = platform::RegistryCreateKey(path, &key_);
    }
    ~OpenKey() {
        if (ok_) platform::RegistryCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    explicit operator bool() const { return ok_; }
    platform::RegistryKey Get() const { return key_; }

private:
    platform::RegistryKey key_ = nullptr;
    bool ok_ = false;
};

bool PartsGiven(const char* first, const char* second, const char* third, const char* valueName) {
    return first && second && third && valueName;
}

}  // namespace

std::string RegistryKeyPath(const char* first, const char* second, const char* third, const char* fourth) {
    std::string path = "Software\\";
    path += first ? first : "";
    path += '\\';
    path += second ? second : "";
    path += '\\';
    path += third ? third : "";
    path += '\\';
    path += fourth ? fourth : "";
    return path;
}

bool WriteRegistryNumber(const char* first, const char* second, const char* third, const char* fourth,
                         const char* valueName, uint32_t value) {
    if (!PartsGiven(first, second, third, valueName)) return false;
    OpenKey key(RegistryKeyPath(first, second, third, fourth), true);
    if (!key) return false;
    const std::string bytes = DwordBytes(value);
    return platform::RegistrySetValue(key.Get(), valueName, platform::kRegDword, bytes.data(), 4);
}

std::string DwordBytes(uint32_t value) {
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
    return std::string(bytes, 4);
}

std::string TextBytes(const std::string& text) { return std::string(text.c_str(), text.size() + 1); }

bool WriteRegistryValues(const char* first, const char* second, const char* third, const char* fourth,
                         const std::vector<platform::RegistryValueWrite>& writes) {
    if (!first || !second || !third) return false;
    return platform::RegistryWriteValues(RegistryKeyPath(first, second, third, fourth), writes);
}

bool ReadRegistryNumber(const char* first, const char* second, const char* third, const char* fourth,
                        const char* valueName, uint32_t* target) {
    if (!PartsGiven(first, second, third, valueName) || !target) return false;
    OpenKey key(RegistryKeyPath(first, second, third, fourth), false);
    if (!key) return false;
    uint8_t bytes[4];
    uint32_t type = 0;
    uint32_t size = sizeof bytes;
    if (!platform::RegistryQueryValue(key.Get(), valueName, &type, bytes, &size)) return false;
    // The type is not tested; the bytes replace the target's first bytes in
    // memory, least significant first.
    uint32_t value = *target;
    for (uint32_t i = 0; i < size && i < 4; ++i) {
        value &= ~(0xFFu << (8 * i));
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    *target = value;
    return true;
}

bool WriteRegistryText(const char* first, const char* second, const char* third, const char* fourth,
                       const char* valueName, const char* text) {
    if (!PartsGiven(first, second, third, valueName)) return false;
    if (!text) text = "";
    OpenKey key(RegistryKeyPath(first, second, third, fourth), true);
    if (!key) return false;
    return platform::RegistrySetValue(key.Get(), valueName, platform::kRegSz, text,
                                      static_cast<uint32_t>(std::strlen(text) + 1));
}

std::string ReadRegistryText(const char* first, const char* second, const char* third, const char* fourth,
                             const char* valueName) {
    if (!PartsGiven(first, second, third, valueName)) return std::string();
    OpenKey key(RegistryKeyPath(first, second, third, fourth), false);
    if (!key) return std::string();
    char buffer[1000];
    uint32_t type = 0;
    uint32_t size = sizeof buffer;
    if (!platform::RegistryQueryValue(key.Get(), valueName, &type, buffer, &size)) return std::string();
    if (type != platform::kRegSz) return std::string();
    return std::string(buffer, strnlen(buffer, size));
}

}  // namespace quelmar::core
