// SPDX-License-Identifier: MIT
// Building blocks for plug-in modules: an error object, a component base with
// name, vendor and a stable identifier, a base for source and sink objects, a
// collection of components, a fixed extension list and the work of the
// primary-object export. Header only; a plug-in needs nothing else from the
// library.
//
//   class MyDecoder : public quelmar::kit::Component<quelmar::ISourceFactory,
//                                                    quelmar::ISourceKinds> {...};
//
// Keep ISourceFactory directly followed by ISourceKinds in the list: the manager
// finds the counted table one pointer behind the factory table (Implements
// refuses any other order when it is compiled).
#ifndef QUELMAR_PLUGINKIT_H
#define QUELMAR_PLUGINKIT_H

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Audio.h"
#include "Component.h"
#include "Error.h"
#include "Extensions.h"
#include "Manager.h"
#include "Object.h"
#include "Ptr.h"
#include "Text.h"

namespace quelmar::kit {

// An error object carrying a text and, optionally, one of the codes of Types.h.
class ErrorObject final : public Implements<IErrorObject> {
public:
    // Stores a new object in *out when out is not null (null when it cannot be
    // allocated); the caller owns the reference.
    static void Store(IErrorObject** out, std::string text, uint32_t code = 0) {
        if (!out) return;
        *out = new (std::nothrow) ErrorObject(std::move(text), code);
    }

    const char* QUELMAR_CALL GetText() override { return text_.c_str(); }
    uint32_t QUELMAR_CALL GetCode() override { return code_; }
    uint32_t QUELMAR_CALL GetSystemError() override { return 0; }

private:
    ErrorObject(std::string text, uint32_t code) : text_(std::move(text)), code_(code) {}
    std::string text_;
    uint32_t code_;
};

// Shows a message through the message box that the manager's service table
// offers (IMessageBox); false when there is none or it cannot be shown.
inline bool ShowMessage(IComponentManager* manager, const char* title, const char* text) {
    if (!manager) return false;
    Ptr<IUnknown> service;
    if (!manager->QueryService(&IMessageBox::iid, service.Out()) || !service) return false;
    Ptr<IMessageBox> box = Query<IMessageBox>(service);
    return box && box->Show(title ? title : "", text ? text : "");
}

// Identity of a component: what the settings dialog and `quelmar list` show.
struct ComponentDescription {
    const char* name;    // display name
    int32_t type;        // ComponentType
    const char* vendor;  // IComponentInfo vendor text
    const char* about;   // text of the about box; null: no about box
    GUID id;             // fixed forever: the user's decoder order refers to it
};

// Base of a component with IComponentInfo and IComponentIdentity, plus the
// interfaces Extra... that the component serves.
template <class... Extra>
class Component : public Implements<IComponent, IComponentInfo, IComponentIdentity, Extra...> {
public:
    explicit Component(const ComponentDescription& description) : description_(description) {}

    const char* QUELMAR_CALL GetName() override { return description_.name; }
    int32_t QUELMAR_CALL GetType() override { return description_.type; }
    bool QUELMAR_CALL Initialize(IComponentManager* manager, IErrorObject** error) override {
        manager_ = manager;
        return OnInitialize(error);
    }
    bool QUELMAR_CALL Finish() override {
        OnFinish();
        manager_ = nullptr;
        return true;
    }

    const char* QUELMAR_CALL GetVendor() override { return description_.vendor; }
    bool QUELMAR_CALL HasAbout() override { return description_.about != nullptr; }
    bool QUELMAR_CALL ShowAbout() override { return description_.about && OnShowAbout(description_.about); }

    bool QUELMAR_CALL GetId(GUID* out) override {
        if (out) *out = description_.id;
        return out != nullptr;
    }

    // The pointer the manager's lists hold for this component.
    IComponent* AsComponent() { return static_cast<IComponent*>(this); }

protected:
    // The manager given to Initialize (no reference held), or null.
    IComponentManager* Manager() const { return manager_; }
    virtual bool OnInitialize(IErrorObject**) { return true; }
    virtual void OnFinish() {}
    // Shows the about text; the default shows it in the manager's message box.
    virtual bool OnShowAbout(const char* text) { return ShowMessage(manager_, description_.name, text); }

private:
    ComponentDescription description_;
    IComponentManager* manager_ = nullptr;
};

// Base of a source or sink object that implements Is... (IAudioObject among
// them): its IAudioObject accepts every adapter and counts on the object's one
// reference count, as the adapters expect.
//
//   class MySource : public quelmar::kit::AudioObject<quelmar::IAudioReader,
//                                                     quelmar::IAudioObject, ...> {...};
template <class... Is>
class AudioObject : public Implements<Is...> {
public:
    bool QUELMAR_CALL Attach(IAudioStream*) override { return true; }
    bool QUELMAR_CALL ReservedObjectSlot() override { return false; }
    int32_t QUELMAR_CALL QueryObject(const GUID* iid, void** out) override { return this->QueryInterface(iid, out); }
    uint32_t QUELMAR_CALL AddObjectRef() override { return this->AddRef(); }
    uint32_t QUELMAR_CALL ReleaseObjectRef() override { return this->Release(); }

protected:
    AudioObject() = default;
};

// What a module's primary-object export does for a module of one component: a
// new T (a kit::Component) in *out, with the reference it was made with. False
// when out is null or the component cannot be allocated.
//
//   QUELMAR_PLUGIN_EXPORT bool QORV_PLUGIN_GetPrimaryAudioObject(quelmar::IComponent** out) {
//       return quelmar::kit::NewPrimaryObject<MyDecoder>(out);
//   }
template <class T>
bool NewPrimaryObject(IComponent** out) {
    if (!out) return false;
    T* component = new (std::nothrow) T;
    if (!component) return false;
    *out = component->AsComponent();
    return true;
}

// A collection component (type 2) that hands out a fixed list of components.
class Collection final : public Implements<IComponent, IComponentCollection> {
public:
    explicit Collection(const char* name) : name_(name) {}
    // Takes over the caller's reference.
    void Add(IComponent* component) {
        if (component) items_.push_back(Ptr<IComponent>::Adopt(component));
    }

    const char* QUELMAR_CALL GetName() override { return name_; }
    int32_t QUELMAR_CALL GetType() override { return kTypeCollection; }
    bool QUELMAR_CALL Initialize(IComponentManager*, IErrorObject**) override { return true; }
    bool QUELMAR_CALL Finish() override { return true; }

    int32_t QUELMAR_CALL GetCount() override { return static_cast<int32_t>(items_.size()); }
    bool QUELMAR_CALL GetItem(int32_t index, IComponent** out) override {
        if (!out || index < 0 || index >= GetCount()) return false;
        *out = items_[static_cast<size_t>(index)].Get();
        (*out)->AddRef();
        return true;
    }

private:
    const char* name_;
    std::vector<Ptr<IComponent>> items_;
};

// The primary-object export of a module of several components: a new Collection
// named `name` holding a new one of each of Ts, in that order (one that cannot be
// allocated is left out). False when out is null or the collection cannot be
// allocated.
//
//   return quelmar::kit::NewPrimaryCollection<MyDecoder, MyEncoder>("mine", out);
template <class... Ts>
bool NewPrimaryCollection(const char* name, IComponent** out) {
    if (!out) return false;
    auto* collection = new (std::nothrow) Collection(name);
    if (!collection) return false;
    ([&] {
        if (Ts* component = new (std::nothrow) Ts) collection->Add(component->AsComponent());
    }(), ...);
    *out = collection;
    return true;
}

// A list of extensions (without dot) for IExtensionList.
class ExtensionSet {
public:
    ExtensionSet() = default;
    explicit ExtensionSet(std::vector<std::string> extensions) : extensions_(std::move(extensions)) {}
    void Add(const std::string& extension) {
        for (const std::string& e : extensions_)
            if (EqualNoCase(e, extension)) return;
        extensions_.push_back(extension);
    }
    bool Contains(const std::string& extension) const {
        for (const std::string& e : extensions_)
            if (EqualNoCase(e, extension)) return true;
        return false;
    }
    int32_t Count() const { return static_cast<int32_t>(extensions_.size()); }
    const char* At(int32_t index) const {
        return index >= 0 && index < Count() ? extensions_[static_cast<size_t>(index)].c_str() : nullptr;
    }

    static bool EqualNoCase(const std::string& a, const std::string& b) { return text::EqualNoCase(a, b); }

private:
    std::vector<std::string> extensions_;
};

// The extension of a path: after the last dot of its file-name part, or empty.
inline std::string ExtensionOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < start) return std::string();
    return path.substr(dot + 1);
}

}  // namespace quelmar::kit

#endif
