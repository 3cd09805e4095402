#include "loading/LoadingSupport.h"

namespace quelmar::test {

void RemoveTestCompanyKey(const std::string&) {}

}  // namespace quelmar::test
