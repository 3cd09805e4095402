// Win32 keeps no notes of modules being loaded.
#include "core/platform/Modules.h"

namespace quelmar::platform {

ModuleLoadNotes::ModuleLoadNotes() = default;
ModuleLoadNotes::~ModuleLoadNotes() = default;
void ModuleLoadNotes::Begin(const std::string&) {}
void ModuleLoadNotes::End() {}

}  // namespace quelmar::platform
