// SPDX-License-Identifier: MIT
#include "Host.h"

#include <cstdio>
#include <set>

#include "ToolPlatform.h"

namespace quelmar::tool {

// Wraps the library's component manager for the commands and turns its answers into strings and
// vectors. Start connects, settles on an existing plug-in folder and names it to the manager
// before initializing; Stop finishes a manager that was started, then releases it, and the
// destructor calls Stop. Most lookups query the manager or a component for an optional interface
// and return an empty result when it is not offered, so callers need no null checks.
// DefaultPluginFolder prefers the installed folder over that of the build tree.
std::string DefaultPluginFolder() {
    // Installed: <prefix>/bin/quelmar and <prefix>/<libdir>/quelmar/plugins; in the
    // build tree: build/bin/quelmar and build/lib/quelmar/plugins.
    const std::string prefix = FolderOf(ExecutableFolder());
    std::string installed = prefix;
    for (const char* part : {QUELMAR_PLUGIN_SUBDIRS}) installed = JoinPath(installed, part);
    if (IsFolder(installed)) return installed;
    // Returned without testing that it exists; Start does that and names the folder in its error.
    return JoinPath(JoinPath(JoinPath(prefix, "lib"), "quelmar"), "plugins");
}

// After an explicit Stop this does nothing more, since started_ is false and the manager is gone.
// The result is dropped here, so a caller that must know whether the finish succeeded calls Stop
// itself.
Host::~Host() { Stop(); }

// Leaves started_ false, so a host that was only connected is released by Stop without a call to
// Finish.
bool Host::Connect(std::string* error) {
    if (!GetQuelmar(manager_.Out()) || !manager_) {
        *error = "the library could not create its manager";
        return false;
    }
    // A manager without this interface is accepted, and the connection still counts as made.
    if (auto location = Query<IRegistryLocation>(manager_)) {
        location->SetCompanyKey(kCompanyKey, nullptr);
        location->SetProductKey(kProductKey, nullptr);
    }
    return true;
}

// On failure *error is set and the manager may still be connected; Stop or the destructor releases
// it.
bool Host::Start(const std::string& pluginFolder, std::string* error) {
    if (!Connect(error)) return false;
    const std::string folder = pluginFolder.empty() ? DefaultPluginFolder() : pluginFolder;
    pluginFolder_ = AbsolutePath(folder);
    // An empty result of AbsolutePath counts as a missing folder too. The message uses the name
    // before it was made absolute, as the absolute one may be empty.
    if (pluginFolder_.empty() || !IsFolder(pluginFolder_)) {
        *error = "the plug-in folder " + folder + " does not exist";
        return false;
    }
    manager_->SetPluginFolder(pluginFolder_.c_str());
    started_ = manager_->Initialize();
    if (!started_) *error = "the manager could not be initialized";
    WarnOfStoreProblem();
    return started_;
}

// A settings store that cannot be used is said once: its settings are neither
// read nor saved, and what stands at its place is left alone.
void Host::WarnOfStoreProblem() {
    auto store = Query<IStoreProblem>(manager_);
    if (!store) return;
    const std::string problem =
        CopiedText([&](char* buffer, int32_t size) { return store->GetStoreProblem(buffer, size); });
    // Start and Stop both come here, so the last text is remembered: the same problem is printed
    // once, while a different one that turns up later is still reported.
    if (problem.empty() || problem == storeProblem_) return;
    storeProblem_ = problem;
    std::fprintf(stderr, "quelmar: warning: %s\n", problem.c_str());
}

// True when there was nothing to finish. A refused finish is warned about and still ends with the
// manager released, so it is not tried again.
bool Host::Stop() {
    bool ok = true;
    if (started_) {
        ok = manager_->Finish();
        if (!ok) std::fprintf(stderr, "quelmar: warning: the plug-ins could not be shut down cleanly\n");
        started_ = false;
    }
    // Also after reads and writes of the settings without a start.
    if (manager_) WarnOfStoreProblem();
    // Comes last because the store warning above still queries the manager.
    manager_.Reset();
    return ok;
}

std::vector<Ptr<IComponent>> Host::Components(int32_t type) const {
    std::vector<Ptr<IComponent>> result;
    auto collection = Query<IComponentCollection>(manager_);
    if (!collection) return result;
    const int32_t count = collection->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        Ptr<IComponent> item;
        // Items that cannot be fetched or are null are skipped, so the result can be shorter than
        // the count.
        if (collection->GetItem(i, item.Out()) && item && item->GetType() == type) result.push_back(item);
    }
    return result;
}

std::vector<Ptr<IComponent>> Host::InOrder(int32_t type) const {
    std::vector<Ptr<IComponent>> result;
    auto order = Query<ISourceOrder>(manager_);
    Ptr<IComponentCollection> list;
    // Discovery order stands in when the manager keeps no order or gives no list for this type. A
    // list that is given but empty is returned empty, without this fallback.
    if (!order || !order->GetComponents(type, list.Out()) || !list) return Components(type);
    const int32_t count = list->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        Ptr<IComponent> item;
        if (list->GetItem(i, item.Out()) && item) result.push_back(item);
    }
    return result;
}

// The name is returned as a string of its own because the origin record lives only in this call.
std::string Host::ModuleOf(IComponent* component) const {
    auto origins = Query<IComponentOrigin>(manager_);
    ComponentOrigin origin{};
    if (!origins || !origins->GetOrigin(component, &origin)) return std::string();
    return origin.moduleFileName;
}


std::string Host::OrderKey(IComponent* component) const {
    auto keys = Query<IOrderKeys>(manager_);
    if (!keys) return std::string();
    // CopiedText runs the lambda twice, first with a null buffer for the length and then to fill
    // one. A length of 5 gives a buffer of 6, with room for the terminator, which is cut back to
    // 5.
    return CopiedText([&](char* buffer, int32_t size) { return keys->GetOrderKey(component, buffer, size); });
}

std::string Host::StoreLocation() const {
    // Needs only Connect, so the location can be shown without initializing the manager.
    auto settings = StoredSettings();
    if (!settings) return std::string();
    return CopiedText([&](char* buffer, int32_t size) { return settings->GetStoreLocation(buffer, size); });
}

std::string Host::SettingsKey() const {
    auto settings = StoredSettings();
    if (!settings) return std::string();
    return CopiedText([&](char* buffer, int32_t size) { return settings->GetSettingsKey(buffer, size); });
}

std::string Host::Vendor(IComponent* component) {
    auto info = Query<IComponentInfo>(component);
    const char* vendor = info ? info->GetVendor() : nullptr;
    return vendor ? vendor : "";
}

std::vector<std::string> Host::ExtensionEntries(IComponent* component, bool* listed) {
    std::vector<std::string> result;
    auto list = Query<IExtensionList>(component);
    // Set before the count is looked at: a component whose list is too long is reported as
    // offering one, although the result is empty.
    if (listed) *listed = static_cast<bool>(list);
    if (!list) return result;
    const int32_t count = list->GetCount();
    if (count > kMaxExtensionCount) {
        // Said once per component: a command may ask for the list more than once.
        static std::set<IComponent*> warned;
        // The set is shared by all calls, so the test and the insertion happen under the lock
        // together with the print. The return inside leaves only the lambda; the function then
        // returns its empty result.
        WithOutputLock([&] {
            if (!warned.insert(component).second) return;
            const char* name = component->GetName();
            std::fprintf(stderr,
                         "quelmar: warning: the extension list of %s says it holds %d entries, more than the %d a "
                         "list may hold; it is not read\n",
                         name ? name : "a component", static_cast<int>(count), static_cast<int>(kMaxExtensionCount));
        });
        return result;
    }
    for (int32_t i = 0; i < count; ++i)
        if (const char* e = list->GetExtension(i)) result.push_back(e);
    return result;
}

// The entries belong to a temporary vector that lives as long as the loop, so they can be moved
// out instead of copied.
std::vector<std::string> Host::Extensions(IComponent* component) {
    std::vector<std::string> result;
    for (std::string& e : ExtensionEntries(component))
        if (!e.empty()) result.push_back(std::move(e));
    return result;
}

namespace {

// Null for a code without a sentence here, which makes ErrorText keep the library's own text.
const char* DescribeCode(uint32_t code) {
    switch (code) {
        case err::Failure: return "the operation failed";
        case err::InvalidParameter: return "a call was given an invalid argument";
        case err::InsufficientBuffer: return "the read buffer is too small for the conversion";
        case err::BadPathName: return "the path is not one that can be opened (a full path or an http or ftp URL)";
        case err::FileInvalid: return "no decoder reads this file (unknown or damaged format)";
        case err::CallNotImplemented: return "the component does not offer this operation";
        case err::EndOfFile: return "the end of the data was reached";
        case err::OpenFailed: return "the file could not be opened";
        case err::SeekFailed: return "the position could not be reached";
        case err::BadFormat: return "the format is not one that is supported";
        case err::ServiceNotActive: return "the service is not running";
        case err::ReadFault: return "reading failed";
        case err::WriteFault: return "writing failed";
        case err::WrongCall: return "the call came at the wrong time";
        case err::FileNotFound: return "no such file";
        default: return nullptr;
    }
}

}  // namespace

std::string Host::RegistryGuid(IComponent* component) {
    auto identity = Query<IComponentIdentity>(component);
    if (!identity) return std::string();
    GUID id{};
    identity->GetId(&id);
    // The text takes 38 characters: 32 hex digits, 4 hyphens and 2 braces. With the terminator
    // that is 39, so it fits.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(id.data1), id.data2, id.data3, id.data4[0], id.data4[1], id.data4[2],
                  id.data4[3], id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
    return text;
}

// Tries three sources in turn: the library's text, a sentence from DescribeCode when that text is
// a single word, and the bare code. For FileNotFound, a one-word text becomes "no such file",
// while a text with a space in it is kept.
std::string Host::ErrorText(IErrorObject* error) const {
    if (!error) return "unknown error";
    Ptr<IErrorObject> text;
    if (manager_ && manager_->GetErrorText(error, text.Out()) && text && text->GetText() && *text->GetText()) {
        // Copied before trimming, since the text object keeps its own. Trailing line ends go first
        // so that they do not end up inside the one-line messages.
        std::string result = text->GetText();
        while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
        // The library's text of one of its own codes is the code's name, which
        // means little to a user: a sentence stands for it.
        if (result.find(' ') == std::string::npos)
            if (const char* said = DescribeCode(error->GetCode())) return said;
        return result;
    }
    // Reached without a manager as well, so an error can be described even if Connect failed.
    char fallback[64];
    std::snprintf(fallback, sizeof fallback, "error code 0x%08x", static_cast<unsigned>(error->GetCode()));
    return fallback;
}

}  // namespace quelmar::tool
