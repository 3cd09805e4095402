// SPDX-License-Identifier: MIT
// The component registry: the search of the plug-in folder, the name filter, the
// registration of each module's component tree, the initialization pass that
// picks the default converter and downloader, and the shutdown that undoes them.
#include "core/ComponentRegistry.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "core/PluginCall.h"
#include "core/ProcessState.h"
#include "core/Trace.h"
#include "quelmar/Text.h"

namespace quelmar::core {

namespace {

// Base names of the known plug-in modules, tried with the platform suffix.
const char* const kKnownModules[] = {"wavdec",  "wavenc",  "mp3dec",   "mp3enc",  "flacdec", "flacenc",
                                     "oggdec",  "oggenc",  "pcmconv",  "resample", "httpget", "ftpget"};

}  // namespace

// "zq" in lower case starts every plug-in name; the known names pass in any case.
bool IsPluginModuleName(const std::string& name) {
    if (name.size() >= 2 && name[0] == 'z' && name[1] == 'q') return true;
    const std::string_view whole = name;
    const std::string_view suffix = platform::ModuleSuffix();
    if (whole.size() <= suffix.size() || !text::EqualNoCase(whole.substr(whole.size() - suffix.size()), suffix))
        return false;
    const std::string_view base = whole.substr(0, whole.size() - suffix.size());
    for (const char* known : kKnownModules)
        if (text::EqualNoCase(base, known)) return true;
    return false;
}

namespace {

// Loads a module under the fault guard, so that a static constructor that faults,
// throws or aborts costs only its own module; the notes keep a module that stops
// the process altogether out of the next runs. *reason is the system's text, or
// what the guard caught (*faulted then set).
platform::ModuleHandle LoadGuarded(const platform::FaultGuard& guard, platform::ModuleNoteId note,
                                   const std::string& path, std::string* reason, bool* faulted) {
    platform::ModuleHandle handle = nullptr;
    bool returned = false;
    std::string fault;
    {
        const platform::NotedCall noted(note, "loading");
        guard.Run(
            [&] {
                handle = platform::LoadModule(path, reason);
                returned = true;
                return handle != nullptr;
            },
            &fault);
    }
    *faulted = !returned;
    if (!returned) {
        *reason = fault;
        return nullptr;
    }
    return handle;
}

}  // namespace

CComponentRegistry::~CComponentRegistry() {
    ReleaseDefaults();
    // Deliberately not unloaded (see the declaration): kept, with the guard that
    // stays open for their code.
    for (IComponent* component : components_) KeepForGood(component);
    for (std::unique_ptr<CPluginModule>& module : modules_) KeepForGood(module.release());
    KeepForGood(callGuard_.release());
    ForgetNotes();
    notes_.reset();
}

void CComponentRegistry::Load(IComponentManager* manager) {
    if (pluginFolder_.empty()) pluginFolder_.assign(1, '.');
    // The fault handlers stay in place while modules are loaded, so that each call
    // into them costs only a jump point; a fault outside these calls still goes to
    // the host's own handler.
    if (!callGuard_) callGuard_.reset(new (std::nothrow) platform::FaultGuard());
    SetOpenPluginGuard(callGuard_.get());
    const std::string previous = platform::CurrentDirectory();
    // When the change fails, the search runs in the current directory as it was.
    const bool found = platform::ChangeDirectory(pluginFolder_);
    // The modules are loaded by a path with a folder in it; should the current
    // directory not be known (too long a path), "." stands for it, which still
    // keeps the loader from searching its own path for a bare name.
    std::string folder = platform::CurrentDirectory();
    if (folder.empty()) folder.assign(1, '.');
    report_.Begin(found ? folder : pluginFolder_, found);

    if (!notes_) notes_.reset(new (std::nothrow) platform::ModuleLoadNotes(folder));
    // One guard for every call into the modules: the fault handlers go in once,
    // not around each call.
    const platform::FaultGuard guard;
    // Code is never loaded from a place that others can change.
    std::string real;
    const bool folderOpen = platform::OthersCanWrite(folder, &real);
    for (const std::string& name : platform::FindFiles(folder, platform::ModuleSuffix())) {
        if (!IsPluginModuleName(name)) {
            report_.AddFile(name, kLoadSkippedByName);
            continue;
        }
        // By full path: a bare name would let the loader pick a same-named library
        // from elsewhere.
        const std::string path = platform::JoinPath(folder, name);
        std::string identity;  // the file's, read once for the check and the note
        if (folderOpen || platform::OthersCanWrite(path, &real, &identity) ||
            (real != path && platform::OthersCanWrite(platform::FolderOf(real), &real))) {
            report_.AddFile(name, kLoadWritableByOthers,
                            "other users than its owner can write " + (folderOpen ? folder : real));
            continue;
        }
        std::string why;
        if (notes_ && notes_->StoppedAProcess(path, &why)) {
            report_.AddFile(name, kLoadStoppedAProcess, why);
            continue;
        }
        std::string reason;
        bool faulted = false;
        const platform::ModuleNoteId note = notes_ ? notes_->Add(path, identity) : 0;
        platform::ModuleHandle handle = LoadGuarded(guard, note, path, &reason, &faulted);
        if (!handle) {
            report_.AddFile(name, faulted ? kLoadFaulted : kLoadNotAModule, reason);
            continue;
        }
        std::unique_ptr<CPluginModule> module(new (std::nothrow) CPluginModule(name.c_str(), handle));
        if (!module) {
            platform::UnloadModule(handle);
            report_.AddFile(name, kLoadNotAModule, "out of memory");
            continue;
        }
        if (const char* missing = module->MissingExport()) {
            module.reset();
            report_.AddFile(name, kLoadEntryMissing, std::string(missing) + " is not exported");
            continue;
        }
        TellNoteOf(module.get(), note);
        if (notes_) notes_->Loaded(note, handle, path);
        IComponent* primary = nullptr;
        std::string fault;
        bool entered = false;
        {
            const platform::NotedCall noted(note, "GetPrimaryAudioObject");
            entered = module->GetPrimaryObject(guard, &primary, &fault);
        }
        if (!entered) {
            report_.AddFile(name, fault.empty() ? kLoadEntryFailed : kLoadEntryFaulted,
                            fault.empty() ? "it returned false" : fault);
        } else if (!primary) {
            report_.AddFile(name, kLoadEntryFailed, "it returned no component");
        } else {
            report_.AddFile(name, kLoadLoaded);
            report_.SetFileModule(module.get());
            RegisterTree(primary, module.get());
        }
        modules_.push_back(std::move(module));
    }

    if (notes_) notes_->FindCode();
    if (notes_ && !notes_->Problem().empty()) {
        report_.SetNotesProblem(notes_->Problem());
        TraceFormat("%s\n", notes_->Problem().c_str());
    }
    InitializeComponents(manager);
    platform::ChangeDirectory(previous);
}

// The walk of a module's tree calls its code: a fault there sets the module's
// entry aside, with whatever of its tree was listed so far.
void CComponentRegistry::RegisterTree(IComponent* primary, CPluginModule* module) {
    const size_t before = components_.size();
    if (Register(primary, module->FileName(), 0, module)) return;
    // Their references are left, their code is not called again: they are kept.
    for (size_t i = before; i < components_.size(); ++i) KeepForGood(components_[i]);
    KeepForGood(primary);
    components_.resize(before);
    origins_.resize(before);
}

bool CComponentRegistry::Register(IComponent* component, const char* moduleFileName, int32_t index,
                                  const void* module) {
    if (!component) return true;
    const int32_t type = PluginValue(module, "GetType", int32_t(-1), [&] { return component->GetType(); });
    if (IsSetAside(module)) return false;
    if (type == kTypeCollection) {
        // A collection never enters the list; its items do, depth first, each with
        // its position in its own collection.
        IComponentCollection* items = nullptr;
        if (!PluginCall(module, "QueryInterface", [&] { items = Query<IComponentCollection>(component).Detach(); }))
            return false;
        if (items) {
            const int32_t count = PluginValue(module, "GetCount", int32_t(0), [&] { return items->GetCount(); });
            for (int32_t i = 0; i < count && !IsSetAside(module); ++i) {
                IComponent* item = nullptr;
                bool got = false;
                if (!PluginCall(module, "GetItem", [&] { got = items->GetItem(i, &item); })) break;
                if (got && item && !Register(item, moduleFileName, i, module)) break;
            }
        }
        if (IsSetAside(module)) return false;
        // The reference passed in first, then the collection interface.
        PluginRelease(module, component);
        if (items) PluginRelease(module, items);
        return !IsSetAside(module);
    }
    if (module != component) TellNoteOf(component, NoteOf(module));
    ComponentOrigin origin = {};
    if (moduleFileName) std::strncpy(origin.moduleFileName, moduleFileName, sizeof origin.moduleFileName - 1);
    origin.index = index;
    components_.push_back(component);
    origins_.push_back(origin);
    report_.AddComponent(component);
    return true;
}

void CComponentRegistry::Register(IComponent* component, const char* moduleFileName, int32_t index) {
    Register(component, moduleFileName, index, component);
}

namespace {

// The text of an error object that a plug-in handed back, read under the guard.
std::string ErrorText(IComponent* owner, IErrorObject* error) {
    if (!error) return std::string();
    std::string text;
    PluginCall(owner, "the error's GetText", [&] {
        const char* t = error->GetText();
        text = t ? t : "";
    });
    PluginRelease(owner, error);
    return text;
}

// The calls by which the library and its hosts know a component, made once under
// the guard before any host is handed it, so that a component that faults in
// them is set aside before it can harm one. The extension list is not read: a
// decoder may load its libraries only when first asked for it.
void Probe(IComponent* component, int32_t type) {
    auto optional = [component](const GUID& iid, auto use) {
        void* entry = nullptr;
        if (!PluginCall(component, "QueryInterface", [&] { component->QueryInterface(&iid, &entry); }) || !entry)
            return;
        use(entry);
        PluginRelease(component, static_cast<IUnknown*>(entry));
    };
    optional(IComponentInfo::iid, [&](void* p) {
        PluginCall(component, "GetVendor", [&] { static_cast<IComponentInfo*>(p)->GetVendor(); });
    });
    optional(IComponentIdentity::iid, [&](void* p) {
        GUID id{};
        PluginCall(component, "GetId", [&] { static_cast<IComponentIdentity*>(p)->GetId(&id); });
    });
    if (type != kTypeDecoder) return;
    void* entry = nullptr;
    if (!PluginCall(component, "QueryInterface", [&] { component->QueryInterface(&ISourceFactory::iid, &entry); }) ||
        !entry)
        return;
    auto* factory = static_cast<ISourceFactory*>(entry);
    ISourceKinds* kinds = CountedTableOf(factory);
    PluginCall(component, "GetOpenFlags", [&] { factory->GetOpenFlags(); });
    PluginCall(component, "GetSourceKinds", [&] { kinds->GetSourceKinds(); });
    PluginRelease(component, kinds);
}

}  // namespace

void CComponentRegistry::InitializeComponents(IComponentManager* manager) {
    size_t i = 0;
    while (i < components_.size()) {
        IComponent* component = components_[i];
        IErrorObject* error = nullptr;
        bool initialized = false;
        PluginCall(component, "Initialize", [&] { initialized = component->Initialize(manager, &error); });
        const int32_t type = PluginValue(component, "GetType", int32_t(-1), [&] { return component->GetType(); });
        std::string nameText;
        PluginCall(component, "GetName", [&] {
            const char* name = component->GetName();
            nameText = name ? name : "";
        });
        if (initialized && !IsSetAside(component)) Probe(component, type);
        std::string why;
        if (SetAsideReason(component, &why)) {
            // Its code is not called again: no Finish, no Release.
            report_.SetComponentOutcome(component, nameText.c_str(), kLoadSetAside, why);
            components_.erase(components_.begin() + static_cast<std::ptrdiff_t>(i));
            origins_.erase(origins_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (initialized) {
            report_.SetComponentOutcome(component, nameText.c_str(), kLoadLoaded, std::string());
            if (error) PluginRelease(component, error);
            if (type == kTypeConverter && !defaultConverter_) {
                PluginCall(component, "QueryInterface", [&] { defaultConverter_ = Query<IFormatConverter>(component); });
                TellNoteOf(defaultConverter_.Get(), NoteOf(component));
            }
            if (type == kTypeDownloader && !defaultDownloader_) {
                PluginCall(component, "QueryInterface", [&] { defaultDownloader_ = Query<IDownloader>(component); });
                TellNoteOf(defaultDownloader_.Get(), NoteOf(component));
            }
            ++i;
        } else {
            // The report keeps the error's text; nothing else reads it.
            const std::string text = ErrorText(component, error);
            const bool setAside = SetAsideReason(component, &why);
            report_.SetComponentOutcome(component, nameText.c_str(), setAside ? kLoadSetAside : kLoadInitializeFailed,
                                        setAside ? why : text);
            // The next component moves up to position i, with its origin.
            PluginRelease(component, component);
            components_.erase(components_.begin() + static_cast<std::ptrdiff_t>(i));
            origins_.erase(origins_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

bool CComponentRegistry::ReadyToFinish() {
    // The modules are asked while the registry holds no reference to its defaults.
    // A default whose release destroyed it (the host had set it and let go of its
    // own reference) is gone and is not restored afterwards.
    IFormatConverter* converter = defaultConverter_.Detach();
    IDownloader* downloader = defaultDownloader_.Detach();
    if (converter && PluginValue(converter, "Release", 1u, [&] { return converter->Release(); }) == 0)
        converter = nullptr;
    if (downloader && PluginValue(downloader, "Release", 1u, [&] { return downloader->Release(); }) == 0)
        downloader = nullptr;

    bool ready = true;
    {
        platform::LockGuard lock(ProcessLock());
        Trace("Checking ReadyToFinish of all the plugins\n");
        const platform::FaultGuard guard;
        for (const std::unique_ptr<CPluginModule>& module : modules_) {
            // A module set aside is not asked again, and keeps no one waiting.
            std::string fault;
            if (IsSetAside(module.get())) continue;
            bool moduleReady = false;
            {
                const platform::NotedCall noted(NoteOf(module.get()), "ReadyToFinish");
                moduleReady = module->IsReadyToFinish(guard, &fault);
            }
            if (moduleReady) continue;
            if (!fault.empty()) {
                SetAside(module.get(), "QORV_PLUGIN_ReadyToFinish: " + fault);
                continue;
            }
            ready = false;
            TraceFormat("Plugin %s is not ready to finish\n", module->FileName());
            break;
        }
        if (converter) defaultConverter_ = Ptr<IFormatConverter>::Retain(converter);
        if (downloader) defaultDownloader_ = Ptr<IDownloader>::Retain(downloader);
    }
    TraceFormat("Plugins can %sbe unloaded\n", ready ? "" : "not ");
    return ready;
}

void CComponentRegistry::Unload() {
    ReleaseDefaults();
    bool anySetAside = false;
    for (IComponent* component : components_) {
        if (IsSetAside(component)) {
            anySetAside = true;
            KeepForGood(component);
            continue;  // its code is not called again
        }
        std::string name;
        PluginCall(component, "GetName", [&] {
            const char* text = component->GetName();
            name = text ? text : "";
        });
        TraceFormat("Finishing component %s", name.c_str());
        PluginCall(component, "Finish", [&] { component->Finish(); });
        PluginRelease(component, component);
        anySetAside = anySetAside || IsSetAside(component);
    }
    components_.clear();
    origins_.clear();
    // Every component is released before any module is unloaded. A module whose
    // code faulted stays loaded: something of it may still be referenced.
    for (std::unique_ptr<CPluginModule>& module : modules_) {
        if (anySetAside || IsSetAside(module.get())) {
            KeepForGood(module.release());
            continue;
        }
        std::string fault;
        bool unloaded = false;
        {
            const platform::NotedCall noted(NoteOf(module.get()), "unloading");
            unloaded = module->Unload(&fault);
        }
        if (!unloaded) SetAside(module.get(), "unloading: " + fault);
    }
    modules_.clear();
    SetOpenPluginGuard(nullptr);
    callGuard_.reset();
    ForgetNotes();
    notes_.reset();
}

int32_t CComponentRegistry::Count() const {
    int32_t count = 0;
    for (IComponent* component : components_)
        if (!IsSetAside(component)) ++count;
    return count;
}

bool CComponentRegistry::Item(int32_t index, IComponent** out) const {
    if (!out || index < 0) return false;
    // Set-aside components are no longer handed out: the others move up.
    for (IComponent* item : components_) {
        if (IsSetAside(item)) continue;
        if (index-- > 0) continue;
        if (!PluginCall(item, "AddRef", [item] { item->AddRef(); })) return false;
        *out = item;
        return true;
    }
    return false;
}

const ComponentOrigin* CComponentRegistry::FindOrigin(IComponent* component) const {
    // By pointer value, without query-interface: callers pass the very pointer
    // that the component list holds.
    for (size_t i = 0; i < components_.size(); ++i)
        if (components_[i] == component) return &origins_[i];
    return nullptr;
}

bool CComponentRegistry::SetDefaultConverter(IFormatConverter* converter) {
    if (!converter) return false;
    // The new reference is taken before the old one goes, so setting the current
    // default again keeps it alive.
    defaultConverter_ = Ptr<IFormatConverter>::Retain(converter);
    return true;
}

void CComponentRegistry::ReleaseDefaults() {
    defaultConverter_.Reset();
    defaultDownloader_.Reset();
}

bool CComponentRegistry::ReportedComponent(int32_t file, int32_t index, IComponent** out) const {
    *out = nullptr;
    const LoadReport::Component* entry = report_.ComponentAt(file, index);
    if (!entry || !entry->component || entry->step != kLoadLoaded) return false;
    // Only a component that is still listed is handed out: after Finish the
    // pointer may be stale.
    for (IComponent* listed : components_) {
        if (listed == entry->component && !IsSetAside(listed)) {
            if (!PluginCall(listed, "AddRef", [listed] { listed->AddRef(); })) return false;
            *out = listed;
            return true;
        }
    }
    return false;
}

}  // namespace quelmar::core
