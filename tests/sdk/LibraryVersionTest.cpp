// SPDX-License-Identifier: MIT
// The version a host sees: the headers' macros and the running library's answer
// through ILibraryVersion, asked of the shared library itself.
#include <gtest/gtest.h>

#include <string>

#include "quelmar/Quelmar.h"

namespace quelmar {
namespace {

TEST(LibraryVersion, TheLoadedLibraryReportsTheHeadersVersion) {
    Ptr<IComponentManager> manager;
    ASSERT_TRUE(GetQuelmar(manager.Out()));
    auto version = Query<ILibraryVersion>(manager);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->GetVersion(), static_cast<uint32_t>(QUELMAR_VERSION));
    EXPECT_STREQ(version->GetVersionText(), QUELMAR_VERSION_STRING);
    const std::string numbers = std::to_string(QUELMAR_VERSION_MAJOR) + "." + std::to_string(QUELMAR_VERSION_MINOR) +
                                "." + std::to_string(QUELMAR_VERSION_PATCH);
    EXPECT_EQ(numbers, QUELMAR_VERSION_STRING);
    EXPECT_EQ(QUELMAR_VERSION, QUELMAR_VERSION_MAJOR * 10000 + QUELMAR_VERSION_MINOR * 100 + QUELMAR_VERSION_PATCH);
}

}  // namespace
}  // namespace quelmar
