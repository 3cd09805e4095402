// SPDX-License-Identifier: MIT
#include <windows.h>

#include "loading/LoadingSupport.h"

namespace quelmar::test {

void RemoveTestCompanyKey(const std::string& company) {
    // An empty name would leave "Software\" as the path, which is the parent of the keys of all
    // companies.
    if (company.empty()) return;
    RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\" + company).c_str());
}

void ClearTestSettings(const std::string& company) { RemoveTestCompanyKey(company); }

}  // namespace quelmar::test
