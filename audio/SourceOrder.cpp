// Order keys, component origins, the user's decoder order and the decoder list
// that follows it.
#include <cstdio>
#include <cstring>
#include <new>

#include "audio/ComponentList.h"
#include "core/ComponentManager.h"

namespace quelmar::core {

namespace {

uint32_t LittleEndian32(const unsigned char* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

unsigned LittleEndian16(const unsigned char* b) { return unsigned(b[0]) | unsigned(b[1]) << 8; }

// The identifier's bytes in memory order, read as six little-endian numbers:
// groups 4 to 6 therefore do not read like the registry form of a GUID.
std::string IdentityKey(const unsigned char (&id)[16]) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%04x%08x", unsigned(LittleEndian32(id)),
                  LittleEndian16(id + 4), LittleEndian16(id + 6), LittleEndian16(id + 8),
                  LittleEndian16(id + 10), unsigned(LittleEndian32(id + 12)));
    return text;
}

}  // namespace

std::string CComponentManager::MakeOrderKey(IComponent* component) {
    if (Ptr<IComponentIdentity> identity = Query<IComponentIdentity>(component)) {
        GUID id{};
        identity->GetId(&id);  // its result is not used
        unsigned char bytes[16];
        std::memcpy(bytes, &id, sizeof bytes);
        return IdentityKey(bytes);
    }
    // A component that is not in the component list keeps the empty name and 0.
    ComponentOrigin origin{};
    GetOrigin(component, &origin);
    origin.moduleFileName[sizeof origin.moduleFileName - 1] = '\0';
    char key[sizeof origin.moduleFileName + 16];
    std::snprintf(key, sizeof key, "%s*%d", origin.moduleFileName, int(origin.index));
    return key;
}

bool QUELMAR_CALL CComponentManager::GetOrigin(IComponent* component, ComponentOrigin* out) {
    // By pointer value, without query-interface: callers pass the very pointer
    // that the component list holds.
    for (size_t i = 0; i < components_.size(); ++i) {
        if (components_[i] != component) continue;
        if (out) *out = origins_[i];
        return out != nullptr;
    }
    return false;
}

bool QUELMAR_CALL CComponentManager::SetOrder(IComponent** components, int32_t count) {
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

bool QUELMAR_CALL CComponentManager::GetComponents(int32_t type, IComponentCollection** out) {
    if (!out) return false;
    if (type != kTypeDecoder) return false;
    CComponentList* list = CComponentList::Create();
    if (!list) {
        *out = nullptr;
        return false;
    }
    Ptr<IComponentCollection> result = Ptr<IComponentCollection>::Adopt(list);

    // The decoders of the flat list, in discovery order, each with a reference.
    Ptr<IComponentCollection> all = Ptr<IComponentCollection>::Retain(static_cast<IComponentCollection*>(this));
    std::vector<Ptr<IComponent>> decoders;
    const int32_t count = all->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        Ptr<IComponent> item;
        if (!all->GetItem(i, item.Out()) || !item) continue;
        if (item->GetType() == kTypeDecoder) decoders.push_back(std::move(item));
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
                if (MakeOrderKey(decoders[d].Get()) == savedOrder_[k]) {
                    list->Add(decoders[d].Get());
                    taken[d] = true;
                    decoders[d].Reset();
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
            if (!taken[d]) list->Add(decoders[d].Get());
    }
    *out = result.Detach();
    return true;
}

}  // namespace quelmar::core
