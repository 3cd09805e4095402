// SPDX-License-Identifier: MIT
// The command-line host's side of the library: starting and stopping the
// manager, the components by kind, their order keys, and error texts.
#ifndef QUELMAR_TOOLS_QUELMAR_HOST_H
#define QUELMAR_TOOLS_QUELMAR_HOST_H

#include <string>
#include <vector>

#include "quelmar/Quelmar.h"

namespace quelmar::tool {

// Where the settings of the command-line host live (Software\Quelmar\Command line).
constexpr const char* kCompanyKey = "Quelmar";
constexpr const char* kProductKey = "Command line";

class Host {
public:
    Host() = default;
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Gets the manager and names the settings location, without initializing:
    // enough for the stored settings.
    bool Connect(std::string* error);
    // Connects, names the plug-in folder (empty: DefaultPluginFolder()), and
    // initializes.
    bool Start(const std::string& pluginFolder, std::string* error);
    // Finishes the manager (writing the settings back); false when it refused.
    bool Stop();

    IComponentManager* Manager() const { return manager_.Get(); }
    const std::string& PluginFolder() const { return pluginFolder_; }

    // The components of a type, in discovery order.
    std::vector<Ptr<IComponent>> Components(int32_t type) const;
    // The components of an ordered kind in the user's order (decoders: the order
    // in which they are tried).
    std::vector<Ptr<IComponent>> InOrder(int32_t type) const;
    std::vector<Ptr<IComponent>> Decoders() const { return InOrder(kTypeDecoder); }
    // The file name of the module a component came from, or empty.
    std::string ModuleOf(IComponent* component) const;
    // The key under which the decoder order remembers a component.
    std::string OrderKey(IComponent* component) const;
    // The manager's stored settings; empty before Connect.
    Ptr<IStoredSettings> StoredSettings() const { return Query<IStoredSettings>(manager_); }
    // Where the settings are kept: the store and the key in it.
    std::string StoreLocation() const;
    std::string SettingsKey() const;
    static std::string Vendor(IComponent* component);
    // The entries of the component's extension list (IExtensionList) as it gives
    // them, null ones left out; *listed says whether it offers a list. A list that
    // says it holds more than kMaxExtensionCount entries is faulty: it is not
    // read, and a warning names the component once.
    static std::vector<std::string> ExtensionEntries(IComponent* component, bool* listed = nullptr);
    // The file extensions that the component lists, empty ones left out.
    static std::vector<std::string> Extensions(IComponent* component);
    // The component's identity in registry form, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX};
    // empty when it has none.
    static std::string RegistryGuid(IComponent* component);

    // The displayable text of an error object ("unknown error" without one).
    std::string ErrorText(IErrorObject* error) const;

private:
    void WarnOfStoreProblem();
    std::string storeProblem_;  // the last one said
    Ptr<IComponentManager> manager_;
    std::string pluginFolder_;
    bool started_ = false;
};

// A text that the library copies out like snprintf, through `copy(buffer,
// size)`; empty when it gives none.
template <class Copy>
std::string CopiedText(Copy copy) {
    const int32_t length = copy(nullptr, 0);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    copy(text.data(), static_cast<int32_t>(text.size()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// The plug-in folder used when neither --plugins nor QUELMAR_PLUGIN_DIR gives
// one: the folder installed beside the program (../lib/quelmar/plugins).
std::string DefaultPluginFolder();

}  // namespace quelmar::tool

#endif
