// SPDX-License-Identifier: MIT
#include "core/RegistryStore.h"

#include <cstring>

#include "core/platform/Platform.h"

namespace quelmar::core {

namespace {

bool PartsGiven(const char* first, const char* second, const char* third, const char* valueName) {
    return first && second && third && valueName;
}

// The longest values that a number and a text are read from.
constexpr uint32_t kNumberBytes = 4;
constexpr uint32_t kTextBytes = 1000;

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

bool WriteRegistryNumber(const char* first, const char* second, const char* third, const char* fourth,
                         const char* valueName, uint32_t value) {
    if (!PartsGiven(first, second, third, valueName)) return false;
    return WriteRegistryValues(first, second, third, fourth, {{valueName, platform::kRegDword, DwordBytes(value)}});
}

bool WriteRegistryText(const char* first, const char* second, const char* third, const char* fourth,
                       const char* valueName, const char* text) {
    if (!PartsGiven(first, second, third, valueName)) return false;
    return WriteRegistryValues(first, second, third, fourth,
                               {{valueName, platform::kRegSz, TextBytes(text ? text : "")}});
}

bool ReadRegistryValues(const char* first, const char* second, const char* third, const char* fourth,
                        std::vector<platform::RegistryValueRead>* reads, std::string* version) {
    if (version) version->clear();
    if (!first || !second || !third || !reads) return false;
    return platform::RegistryReadValues(RegistryKeyPath(first, second, third, fourth), reads, version);
}

platform::RegistryValueRead NumberRead(const char* valueName) {
    platform::RegistryValueRead read;
    read.name = valueName ? valueName : "";
    read.maxSize = kNumberBytes;
    return read;
}

platform::RegistryValueRead TextRead(const char* valueName) {
    platform::RegistryValueRead read;
    read.name = valueName ? valueName : "";
    read.maxSize = kTextBytes;
    return read;
}

bool NumberOf(const platform::RegistryValueRead& read, uint32_t* target) {
    if (!read.found || read.bytes.size() > kNumberBytes || !target) return false;
    // The type is not tested; the bytes replace the target's first bytes in
    // memory, least significant first.
    uint32_t value = *target;
    for (size_t i = 0; i < read.bytes.size(); ++i) {
        value &= ~(0xFFu << (8 * i));
        value |= static_cast<uint32_t>(static_cast<uint8_t>(read.bytes[i])) << (8 * i);
    }
    *target = value;
    return true;
}

std::string TextOf(const platform::RegistryValueRead& read) {
    if (!read.found || read.type != platform::kRegSz || read.bytes.size() > kTextBytes) return std::string();
    return std::string(read.bytes.c_str(), strnlen(read.bytes.c_str(), read.bytes.size()));
}

bool ReadRegistryNumber(const char* first, const char* second, const char* third, const char* fourth,
                        const char* valueName, uint32_t* target) {
    if (!PartsGiven(first, second, third, valueName) || !target) return false;
    std::vector<platform::RegistryValueRead> reads = {NumberRead(valueName)};
    return ReadRegistryValues(first, second, third, fourth, &reads) && NumberOf(reads[0], target);
}

std::string ReadRegistryText(const char* first, const char* second, const char* third, const char* fourth,
                             const char* valueName) {
    if (!PartsGiven(first, second, third, valueName)) return std::string();
    std::vector<platform::RegistryValueRead> reads = {TextRead(valueName)};
    if (!ReadRegistryValues(first, second, third, fourth, &reads)) return std::string();
    return TextOf(reads[0]);
}

}  // namespace quelmar::core
