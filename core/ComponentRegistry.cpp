// Plug-in discovery and loading: the search of the plug-in folder, the name
// filter, the registration of each module's component tree and the component
// initialization pass that picks the default converter and downloader.
#include <cstring>
#include <new>
#include <string>

#include "core/ComponentManager.h"
#include "core/PluginModule.h"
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

// The folder part of a full path.
std::string FolderOfFile(const std::string& path) {
    const char* name = platform::FileNamePart(path.c_str());
    std::string folder = path.substr(0, static_cast<size_t>(name - path.c_str()));
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

// Loads a module under the fault guard, so that a static constructor that faults,
// throws or aborts costs only its own module; the notes keep a module that stops
// the process altogether out of the next runs. *reason is the system's text, or
// what the guard caught (*faulted then set).
platform::ModuleHandle LoadGuarded(platform::ModuleLoadNotes& notes, const std::string& path, std::string* reason,
                                   bool* faulted) {
    platform::ModuleHandle handle = nullptr;
    bool returned = false;
    std::string fault;
    notes.Begin(path);
    platform::Guarded(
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

void CComponentManager::LoadPlugins() {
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
        if (folderOpen || platform::OthersCanWrite(path, &real) ||
            (real != path && platform::OthersCanWrite(FolderOfFile(real), &real))) {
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
        platform::ModuleHandle handle = LoadGuarded(notes, path, &reason, &faulted);
        if (!handle) {
            report_.AddFile(name, faulted ? kLoadFaulted : kLoadNotAModule, reason);
            continue;
        }
        auto* module = new (std::nothrow) CPluginModule(name.c_str(), handle);
        if (!module) {
            platform::UnloadModule(handle);
            report_.AddFile(name, kLoadNotAModule, "out of memory");
            continue;
        }
        if (const char* missing = module->MissingExport()) {
            delete module;
            report_.AddFile(name, kLoadEntryMissing, std::string(missing) + " is not exported");
            continue;
        }
        IComponent* primary = nullptr;
        std::string fault;
        if (!module->GetPrimaryObject(&primary, &fault)) {
            report_.AddFile(name, fault.empty() ? kLoadEntryFailed : kLoadEntryFaulted,
                            fault.empty() ? "it returned false" : fault);
        } else if (!primary) {
            report_.AddFile(name, kLoadEntryFailed, "it returned no component");
        } else {
            report_.AddFile(name, kLoadLoaded);
            RegisterComponent(primary, module->FileName(), 0);
        }
        modules_.push_back(module);
    }

    InitializeComponents();
    NoteSharedOrderKeys();
    platform::ChangeDirectory(previous);
}

// Decoders with the same identifier have one order key: the saved order cannot
// tell them apart, and the report says so for each of them.
void CComponentManager::NoteSharedOrderKeys() {
    std::vector<std::pair<std::string, IComponent*>> keys;
    for (size_t i = 0; i < components_.size(); ++i) {
        IComponent* component = components_[i];
        if (component->GetType() != kTypeDecoder) continue;
        const std::string key = MakeOrderKey(component);
        for (const auto& [other, first] : keys) {
            if (other != key) continue;
            const char* a = first->GetName();
            const char* b = component->GetName();
            report_.AddComponentNote(component, "shares its order key " + key + " with " + (a ? a : ""));
            report_.AddComponentNote(first, "shares its order key " + key + " with " + (b ? b : ""));
        }
        keys.emplace_back(key, component);
    }
}

void CComponentManager::RegisterComponent(IComponent* component, const char* moduleFileName, int32_t index) {
    if (!component) return;
    if (component->GetType() == kTypeCollection) {
        // A collection never enters the list; its items do, depth first, each with
        // its position in its own collection.
        IComponentCollection* items = Query<IComponentCollection>(component).Detach();
        if (items) {
            const int32_t count = items->GetCount();
            for (int32_t i = 0; i < count; ++i) {
                IComponent* item = nullptr;
                if (items->GetItem(i, &item) && item) RegisterComponent(item, moduleFileName, i);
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

void CComponentManager::InitializeComponents() {
    size_t i = 0;
    while (i < components_.size()) {
        IComponent* component = components_[i];
        IErrorObject* error = nullptr;
        if (component->Initialize(Main(), &error)) {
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

}  // namespace quelmar::core
