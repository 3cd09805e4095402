// SPDX-License-Identifier: MIT
// The toolkit on Linux: the wxWidgets views of the dialog module, loaded from the
// library's own folder when a dialog is first shown.
#include "core/platform/Platform.h"
#include "ui/DialogModule.h"

namespace quelmar::ui {

IDialogToolkit* PlatformToolkit() {
    // Configure runs on the host's user-interface thread; the module, once
    // loaded, stays for the life of the process.
    static DialogToolkitEntry entry = nullptr;
    if (!entry) {
        const std::string folder = platform::OwnModuleFolder();
        if (folder.empty()) return nullptr;
        platform::ModuleHandle module = platform::LoadModule(platform::JoinPath(folder, kDialogModuleFile), nullptr);
        if (!module) return nullptr;
        entry = reinterpret_cast<DialogToolkitEntry>(platform::FindSymbol(module, kDialogToolkitEntry));
        if (!entry) {
            platform::UnloadModule(module);
            return nullptr;
        }
    }
    return entry();
}

}  // namespace quelmar::ui
