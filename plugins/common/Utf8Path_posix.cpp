// Linux paths are UTF-8 already.
#include "Utf8Path.h"

namespace quelmar::plugins {

std::string Utf8Path(const std::string& path) { return path; }

}  // namespace quelmar::plugins
