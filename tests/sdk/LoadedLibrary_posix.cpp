// SPDX-License-Identifier: MIT
// The host was linked against the library's SONAME, libquelmar.so.<major>, so a
// library of another major version is never loaded in its place.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "quelmar/Quelmar.h"

namespace {

TEST(LoadedLibrary, IsFoundByItsMajorVersion) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&GetQuelmar), &info), 0);
    const std::string path = info.dli_fname;
    const std::string soname = "/libquelmar.so." + std::to_string(QUELMAR_VERSION_MAJOR);
    ASSERT_GE(path.size(), soname.size());
    EXPECT_EQ(path.substr(path.size() - soname.size()), soname) << path;
}

}  // namespace
