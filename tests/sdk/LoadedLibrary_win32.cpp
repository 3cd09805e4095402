// SPDX-License-Identifier: MIT
// The version resource of the quelmar.dll that the host loaded says the same
// version as the headers, in its numbers and in its texts.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quelmar/Quelmar.h"

namespace {

// Finds the file of the loaded quelmar.dll, reads its version resource into a buffer and compares
// the fixed numbers and two text entries with the header macros.
TEST(LoadedLibrary, VersionResourceMatchesTheHeaders) {
    quelmar::IComponentManager* manager = nullptr;
    ASSERT_TRUE(GetQuelmar(&manager));
    manager->Release();
    char path[MAX_PATH] = {0};
    ASSERT_GT(GetModuleFileNameA(GetModuleHandleA("quelmar.dll"), path, MAX_PATH), 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    ASSERT_GT(size, 0u) << path;
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, data.data()));

    // VerQueryValueA returns pointers into the data buffer, not copies, so the buffer must live as
    // long as they are used.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // Each 32-bit field packs two numbers: a version 1.2.3 has 1 in the high word and 2 in the low
    // word of the first field, and 3 in the high word of the second.
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), QUELMAR_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), QUELMAR_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), QUELMAR_VERSION_PATCH);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);

    for (const char* name : {"FileVersion", "ProductVersion"}) {
        char* text = nullptr;
        const std::string key = std::string("\\StringFileInfo\\040904b0\\") + name;
        ASSERT_TRUE(VerQueryValueA(data.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) << name;
        EXPECT_STREQ(text, QUELMAR_VERSION_STRING) << name;
    }
}

}  // namespace
