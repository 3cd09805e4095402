// Plug-in discovery and loading: the search of the plug-in folder, the name
// filter, the registration of each module's component tree and the component
// initialization pass that picks the default converter and downloader.
#include <cstring>
#include <new>
#include <string>

#include "core/ComponentManager.h"
#include "core/PluginModule.h"
#include "core/Trace.h"

namespace quelmar::core {

namespace {

// Base names of the known plug-in modules, tried with the platform suffix.
const char* const kKnownModules[] = {"wavdec",  "wavenc",  "mp3dec",   "mp3enc",  "flacdec", "flacenc",
                                     "oggdec",  "oggenc",  "pcmconv",  "resample", "httpget", "ftpget"};

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// "zq" in lower case starts every plug-in name; the known names pass in any case.
bool IsPluginModuleName(const std::string& name) {
    if (name.size() >= 2 && name[0] == 'z' && name[1] == 'q') return true;
    for (const char* known : kKnownModules) {
        if (EqualIgnoringCase(name, std::string(known) + platform::ModuleSuffix())) return true;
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
// the process altogether out of the next runs.
platform::ModuleHandle LoadGuarded(platform::ModuleLoadNotes& notes, const std::string& path,
                                   const std::string& name) {
    platform::ModuleHandle handle = nullptr;
    bool returned = false;
    notes.Begin(path);
    platform::Guarded([&] {
        handle = platform::LoadModule(path, nullptr);
        returned = true;
        return handle != nullptr;
    });
    notes.End();
    if (!returned) {
        TraceFormat("Plugin %s is not loaded: it faulted while loading\n", name.c_str());
        return nullptr;
    }
    return handle;
}

}  // namespace

void CComponentManager::LoadPlugins() {
    const std::string previous = platform::CurrentDirectory();
    // When the change fails, the search runs in the current directory as it was.
    platform::ChangeDirectory(pluginFolder_);
    // The modules are loaded by a path with a folder in it; should the current
    // directory not be known (too long a path), "." stands for it, which still
    // keeps the loader from searching its own path for a bare name.
    std::string folder = platform::CurrentDirectory();
    if (folder.empty()) folder.assign(1, '.');

    platform::ModuleLoadNotes notes;
    // Code is never loaded from a place that others can change.
    std::string real;
    const bool folderOpen = platform::OthersCanWrite(folder, &real);
    for (const std::string& name : platform::FindFiles(folder, platform::ModuleSuffix())) {
        if (!IsPluginModuleName(name)) continue;
        // By full path: a bare name would let the loader pick a same-named library
        // from elsewhere.
        const std::string path = platform::JoinPath(folder, name);
        if (folderOpen || platform::OthersCanWrite(path, &real) ||
            (real != path && platform::OthersCanWrite(FolderOfFile(real), &real))) {
            TraceFormat("Plugin %s is not loaded: other users than its owner can write %s\n", name.c_str(),
                        folderOpen ? folder.c_str() : real.c_str());
            continue;
        }
        if (notes.StoppedAProcess(path)) {
            TraceFormat("Plugin %s is not loaded: it stopped the process while loading in an earlier run\n",
                        name.c_str());
            continue;
        }
        platform::ModuleHandle handle = LoadGuarded(notes, path, name);
        if (!handle) continue;
        auto* module = new (std::nothrow) CPluginModule(name.c_str(), handle);
        if (!module) {
            platform::UnloadModule(handle);
            continue;
        }
        if (!module->HasBothExports()) {
            delete module;
            continue;
        }
        IComponent* primary = nullptr;
        if (module->GetPrimaryObject(&primary) && primary)
            RegisterComponent(primary, module->FileName(), 0);
        modules_.push_back(module);
    }

    InitializeComponents();
    platform::ChangeDirectory(previous);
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
}

void CComponentManager::InitializeComponents() {
    size_t i = 0;
    while (i < components_.size()) {
        IComponent* component = components_[i];
        IErrorObject* error = nullptr;
        if (component->Initialize(Main(), &error)) {
            if (component->GetType() == kTypeConverter && !defaultConverter_)
                defaultConverter_ = Query<IFormatConverter>(component);
            if (component->GetType() == kTypeDownloader && !defaultDownloader_)
                defaultDownloader_ = Query<IDownloader>(component);
            ++i;
        } else {
            // The next component moves up to position i, with its origin.
            component->Release();
            components_.erase(components_.begin() + static_cast<std::ptrdiff_t>(i));
            origins_.erase(origins_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (error) error->Release();  // its contents are not used
    }
}

}  // namespace quelmar::core
