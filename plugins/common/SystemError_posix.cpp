// System error texts from strerror.
#include <cerrno>
#include <cstring>

#include "SystemError.h"

namespace quelmar::plugins {

unsigned long LastSystemError() { return static_cast<unsigned long>(errno); }

std::string SystemErrorText(unsigned long code) { return std::strerror(static_cast<int>(code)); }

}  // namespace quelmar::plugins
