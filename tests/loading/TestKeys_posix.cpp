// SPDX-License-Identifier: MIT
#include <fstream>

#include "core/platform/Platform.h"
#include "loading/LoadingSupport.h"

namespace quelmar::test {

void RemoveTestCompanyKey(const std::string&) {}

void ClearTestSettings(const std::string&) {
    std::string file;
    // Truncating leaves only the header line, so no value stored earlier survives; with the
    // variable unset or empty, no file is touched.
    if (platform::GetEnvironment("QUELMAR_REGISTRY", &file) && !file.empty())
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "REGEDIT4\n";
}

}  // namespace quelmar::test
