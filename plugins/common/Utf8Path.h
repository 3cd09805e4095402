// SPDX-License-Identifier: MIT
// Paths for libraries that take them in UTF-8 (FFmpeg). Plug-ins get paths in
// the system's own 8-bit form: UTF-8 on Linux, the ANSI code page on Windows,
// where FFmpeg would read a name such as "Café" as broken UTF-8.
#ifndef QUELMAR_PLUGINS_COMMON_UTF8PATH_H
#define QUELMAR_PLUGINS_COMMON_UTF8PATH_H

#include <string>

#include "core/platform/Files.h"

namespace quelmar::plugins {

inline std::string Utf8Path(const std::string& path) { return platform::Utf8Path(path); }

}  // namespace quelmar::plugins

#endif
