// The component registry: the search of the plug-in folder, the name filter, the
// registration of each module's component tree, the initialization pass that
// picks the default converter and downloader, and the shutdown that undoes them.
#include "core/ComponentRegistry.h"

#include <cstring>
#include <new>
#include <string>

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
    for (const char* known : kKnownModules) {
        if (text::EqualNoCase(name, std::string(known) + platform::ModuleSuffix())) return true;
    }
    return false;
}

namespace {

// Loads a module under the fault guard, so that a static constructor that faults,
// throws or aborts costs only its own module; the notes keep a module that stops
// the process altogether out of the next runs. *reason is the system's text, or
// what the guard caught (*faulted then set).
platform::ModuleHandle LoadGuarded(const platform::FaultGuard& guard, platform::ModuleLoadNotes& notes,
                                   const std::string& path, const std::string& identity, std::string* reason,
                                   bool* faulted) {
    platform::ModuleHandle handle = nullptr;
    bool returned = false;
    std::string fault;
    notes.Begin(path, identity);
    guard.Run(
        [&] {
            handle = platform::LoadModule(path, reason);
            returned = true;
            return handle != nullptr;
        },
        &fault);
    notes.End();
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
    // Deliberately not unloaded: see the declaration.
    for (std::unique_ptr<CPluginModule>& module : modules_) (void)module.release();
}

void CComponentRegistry::Load(IComponentManager* manager) {
    if (pluginFolder_.empty()) pluginFolder_.assign(1, '.');
    const std::string previous = platform::CurrentDirectory();
    // When the change fails, the search runs in the current directory as it was.
    const bool found = platform::ChangeDirectory(pluginFolder_);
    // The modules are loaded by a path with a folder in it; should the current
    // directory not be known (too long a path), "." stands for it, which still
    // keeps the loader from searching its own path for a bare name.
    std::string folder = platform::CurrentDirectory();
    if (folder.empty()) folder.assign(1, '.');
    report_.Begin(found ? folder : pluginFolder_, found);

    platform::ModuleLoadNotes notes;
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
        if (notes.StoppedAProcess(path)) {
            report_.AddFile(name, kLoadStoppedAProcess,
                            "an earlier process stopped while it loaded this file, which has not changed since");
            continue;
        }
        std::string reason;
        bool faulted = false;
        platform::ModuleHandle handle = LoadGuarded(guard, notes, path, identity, &reason, &faulted);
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
        IComponent* primary = nullptr;
        std::string fault;
        if (!module->GetPrimaryObject(guard, &primary, &fault)) {
            report_.AddFile(name, fault.empty() ? kLoadEntryFailed : kLoadEntryFaulted,
                            fault.empty() ? "it returned false" : fault);
        } else if (!primary) {
            report_.AddFile(name, kLoadEntryFailed, "it returned no component");
        } else {
            report_.AddFile(name, kLoadLoaded);
            Register(primary, module->FileName(), 0);
        }
        modules_.push_back(std::move(module));
    }

    InitializeComponents(manager);
    platform::ChangeDirectory(previous);
}

void CComponentRegistry::Register(IComponent* component, const char* moduleFileName, int32_t index) {
    if (!component) return;
    if (component->GetType() == kTypeCollection) {
        // A collection never enters the list; its items do, depth first, each with
        // its position in its own collection.
        IComponentCollection* items = Query<IComponentCollection>(component).Detach();
        if (items) {
            const int32_t count = items->GetCount();
            for (int32_t i = 0; i < count; ++i) {
                IComponent* item = nullptr;
                if (items->GetItem(i, &item) && item) Register(item, moduleFileName, i);
            }
        }
        // The reference passed in first, then the collection interface.
        component->Release();
        if (items) items->Release();
        return;
    }
    ComponentOrigin origin = {};
    if (moduleFileName) std::strncpy(origin.moduleFileName, moduleFileName, sizeof origin.moduleFileName - 1);
    origin.index = index;
    components_.push_back(component);
    origins_.push_back(origin);
    report_.AddComponent(component);
}

void CComponentRegistry::InitializeComponents(IComponentManager* manager) {
    size_t i = 0;
    while (i < components_.size()) {
        IComponent* component = components_[i];
        IErrorObject* error = nullptr;
        if (component->Initialize(manager, &error)) {
            report_.SetComponentOutcome(component, component->GetName(), kLoadLoaded, std::string());
            if (component->GetType() == kTypeConverter && !defaultConverter_)
                defaultConverter_ = Query<IFormatConverter>(component);
            if (component->GetType() == kTypeDownloader && !defaultDownloader_)
                defaultDownloader_ = Query<IDownloader>(component);
            ++i;
        } else {
            // The report keeps the error's text; nothing else reads it.
            const char* text = error ? error->GetText() : nullptr;
            report_.SetComponentOutcome(component, component->GetName(), kLoadInitializeFailed,
                                        text ? text : "");
            // The next component moves up to position i, with its origin.
            component->Release();
            components_.erase(components_.begin() + static_cast<std::ptrdiff_t>(i));
            origins_.erase(origins_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (error) error->Release();
    }
}

bool CComponentRegistry::ReadyToFinish() {
    // The modules are asked while the registry holds no reference to its defaults.
    // A default whose release destroyed it (the host had set it and let go of its
    // own reference) is gone and is not restored afterwards.
    IFormatConverter* converter = defaultConverter_.Detach();
    IDownloader* downloader = defaultDownloader_.Detach();
    if (converter && converter->Release() == 0) converter = nullptr;
    if (downloader && downloader->Release() == 0) downloader = nullptr;

    bool ready = true;
    {
        platform::LockGuard lock(ProcessLock());
        Trace("Checking ReadyToFinish of all the plugins\n");
        const platform::FaultGuard guard;
        for (const std::unique_ptr<CPluginModule>& module : modules_) {
            if (!module->IsReadyToFinish(guard)) {
                ready = false;
                TraceFormat("Plugin %s is not ready to finish\n", module->FileName());
                break;
            }
        }
        if (converter) defaultConverter_ = Ptr<IFormatConverter>::Retain(converter);
        if (downloader) defaultDownloader_ = Ptr<IDownloader>::Retain(downloader);
    }
    TraceFormat("Plugins can %sbe unloaded\n", ready ? "" : "not ");
    return ready;
}

void CComponentRegistry::Unload() {
    ReleaseDefaults();
    for (IComponent* component : components_) {
        const char* name = component->GetName();
        TraceFormat("Finishing component %s", name ? name : "");
        component->Finish();
        component->Release();
    }
    components_.clear();
    origins_.clear();
    // Every component is released before any module is unloaded.
    modules_.clear();
}

bool CComponentRegistry::Item(int32_t index, IComponent** out) const {
    if (!out || index < 0 || index >= Count()) return false;
    IComponent* item = components_[static_cast<size_t>(index)];
    if (item) item->AddRef();
    *out = item;
    return item != nullptr;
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
        if (listed == entry->component) {
            listed->AddRef();
            *out = listed;
            return true;
        }
    }
    return false;
}

}  // namespace quelmar::core
