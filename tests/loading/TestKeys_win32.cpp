#include <windows.h>

#include "loading/LoadingSupport.h"

namespace quelmar::test {

void RemoveTestCompanyKey(const std::string& company) {
    if (company.empty()) return;
    RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\" + company).c_str());
}

}  // namespace quelmar::test
