// SPDX-License-Identifier: MIT
// Order keys, the user's decoder order and the decoder list
// that follows it.
#include <charconv>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/DecoderOrder.h"

#include "core/ComponentList.h"
#include "core/ComponentRegistry.h"
#include "core/PluginCall.h"
#include "quelmar/ComponentKinds.h"

namespace quelmar::core {

namespace {

const char kHexDigits[] = "0123456789abcdef";

// Appends `digits` lower-case hexadecimal digits of value, zero-padded.
void AppendHex(std::string* key, uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) key->push_back(kHexDigits[(value >> shift) & 0xF]);
}

uint32_t LittleEndian32(const unsigned char* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint32_t LittleEndian16(const unsigned char* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8; }

// "%08x-%04x-%04x-%04x-%04x%08x" of the identifier's bytes in memory order, read
// as six little-endian numbers: groups 4 to 6 therefore do not read like the
// registry form of a GUID.
std::string IdentityKey(const unsigned char (&id)[16]) {
    std::string key;
    key.reserve(35);
    AppendHex(&key, LittleEndian32(id), 8);
    key.push_back('-');
    AppendHex(&key, LittleEndian16(id + 4), 4);
    key.push_back('-');
    AppendHex(&key, LittleEndian16(id + 6), 4);
    key.push_back('-');
    AppendHex(&key, LittleEndian16(id + 8), 4);
    key.push_back('-');
    AppendHex(&key, LittleEndian16(id + 10), 4);
    AppendHex(&key, LittleEndian32(id + 12), 8);
    return key;
}

// "%s*%d" of a module file name and a collection index.
std::string OriginKey(const char* moduleFileName, int32_t index) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    std::string key(moduleFileName);
    key.push_back('*');
    key.append(digits, end);
    return key;
}

}  // namespace

std::string CDecoderOrder::MakeOrderKey(IComponent* component) const {
    // The identity's query, GetId (whose result is not used) and release, under
    // one guarded call: keys are made for every comparison.
    bool identified = false;
    GUID id{};
    PluginCall(component, "the identity's QueryInterface, GetId or Release", [&] {
        void* entry = nullptr;
        component->QueryInterface(&IComponentIdentity::iid, &entry);
        if (auto* identity = static_cast<IComponentIdentity*>(entry)) {
            identity->GetId(&id);
            identity->Release();
            identified = true;
        }
    });
    if (identified) {
        unsigned char bytes[16];
        std::memcpy(bytes, &id, sizeof bytes);
        return IdentityKey(bytes);
    }
    // What GetOrigin would fill; a component that is not in the component list
    // keeps the empty name and 0.
    const ComponentOrigin* origin = registry_.FindOrigin(component);
    return origin ? OriginKey(origin->moduleFileName, origin->index) : OriginKey("", 0);
}

bool CDecoderOrder::SetOrder(IComponent** components, int32_t count) {
    // The result is false in every case, also when the order was replaced.
    if (!components || count == 0) return false;
    std::vector<std::string> keys;
    for (int32_t i = 0; i < count; ++i) {
        if (!components[i]) return false;  // the saved order stays as it was
        keys.push_back(MakeOrderKey(components[i]));
    }
    platform::LockGuard lock(orderLock_);
    savedOrder_ = std::move(keys);
    return false;
}

bool CDecoderOrder::GetComponents(int32_t type, IComponentCollection** out) {
    if (!out) return false;
    // Only the kinds that the user puts in order have an order to follow.
    const int32_t kind = ComponentKindIndex(type);
    if (kind < 0 || !kComponentKinds[kind].ordered) return false;
    CComponentList* list = CComponentList::Create();
    if (!list) {
        *out = nullptr;
        return false;
    }
    Ptr<IComponentCollection> result = Ptr<IComponentCollection>::Adopt(list);

    // The decoders of the flat list, in discovery order; the list adds its own
    // reference to each.
    std::vector<IComponent*> decoders;
    const int32_t count = registry_.Count();
    for (int32_t i = 0; i < count; ++i) {
        IComponent* item = nullptr;
        if (!registry_.Item(i, &item) || !item) continue;
        if (PluginValue(item, "GetType", int32_t(-1), [item] { return item->GetType(); }) == type)
            decoders.push_back(item);
        PluginRelease(item, item);
    }
    list->Reserve(decoders.size());

    if (!decoders.empty()) {
        std::vector<bool> taken(decoders.size(), false);
        platform::LockGuard lock(orderLock_);
        // Keys are computed afresh for every comparison; a saved key that matches
        // no loaded decoder is removed for good.
        size_t k = 0;
        while (k < savedOrder_.size()) {
            bool matched = false;
            for (size_t d = 0; d < decoders.size(); ++d) {
                if (taken[d]) continue;
                if (MakeOrderKey(decoders[d]) == savedOrder_[k]) {
                    list->Add(decoders[d]);
                    taken[d] = true;
                    matched = true;
                    break;
                }
            }
            if (matched)
                ++k;
            else
                savedOrder_.erase(savedOrder_.begin() + static_cast<std::ptrdiff_t>(k));
        }
        for (size_t d = 0; d < decoders.size(); ++d)
            if (!taken[d]) list->Add(decoders[d]);
    }
    *out = result.Detach();
    return true;
}

std::vector<std::string> CDecoderOrder::SavedOrder() const {
    platform::LockGuard lock(orderLock_);
    return savedOrder_;
}

void CDecoderOrder::AppendSavedOrder(const std::vector<std::string>& keys) {
    platform::LockGuard lock(orderLock_);
    savedOrder_.insert(savedOrder_.end(), keys.begin(), keys.end());
}

void CDecoderOrder::NoteSharedKeys(LoadReport& report) const {
    // The decoders seen so far, by key.
    std::unordered_map<std::string, std::vector<IComponent*>> keys;
    auto nameOf = [](IComponent* component) {
        std::string name;
        PluginCall(component, "GetName", [&] {
            const char* text = component->GetName();
            name = text ? text : "";
        });
        return name;
    };
    for (IComponent* component : registry_.Components()) {
        if (IsSetAside(component)) continue;
        if (PluginValue(component, "GetType", int32_t(-1), [component] { return component->GetType(); }) !=
            kTypeDecoder)
            continue;
        const std::string key = MakeOrderKey(component);
        std::vector<IComponent*>& sharing = keys[key];
        for (IComponent* first : sharing) {
            report.AddComponentNote(component, "shares its order key " + key + " with " + nameOf(first));
            report.AddComponentNote(first, "shares its order key " + key + " with " + nameOf(component));
        }
        sharing.push_back(component);
    }
}

}  // namespace quelmar::core
