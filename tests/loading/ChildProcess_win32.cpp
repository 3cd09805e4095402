// SPDX-License-Identifier: MIT
// The child is this test program again, running only LoadNotesChild (which the
// variables below point at the session's plug-in folder and settings).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/platform/Platform.h"
#include "loading/LoadingSupport.h"

namespace quelmar::test {

// Starts a second process, waits for it to end and maps its exit code to a ChildEnd. The session
// travels in two environment variables, which the child inherits and the test below reads back to
// configure its own manager. A failed assertion there makes the exit code nonzero, which becomes
// kFailed.
ChildEnd InitializeInAChild(const LoadingSession& session) {
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    // A path that does not fit is cut and the buffer size returned, so a length of MAX_PATH is
    // refused too.
    if (length == 0 || length >= sizeof program) return ChildEnd::kFailed;
    std::string command = "\"" + std::string(program) + "\" --gtest_filter=LoadNotesChild.*";
    platform::SetEnvironment("QUELMAR_TEST_CHILD_PLUGINS", session.Plugins().String().c_str());
    platform::SetEnvironment("QUELMAR_TEST_CHILD_COMPANY", session.Company().c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    // The null environment argument passes on this process's current variables, so both must be
    // set before this call.
    const bool started =
        CreateProcessA(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    // The child has its own copy by now, so these calls cannot disturb it.
    platform::SetEnvironment("QUELMAR_TEST_CHILD_PLUGINS", nullptr);
    platform::SetEnvironment("QUELMAR_TEST_CHILD_COMPANY", nullptr);
    if (!started) return ChildEnd::kFailed;
    WaitForSingleObject(child.hProcess, INFINITE);
    // Stays 1, and so gives kFailed, if the exit code cannot be read.
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    // The killing fixture ends the process with exit code 9.
    return code == 9 ? ChildEnd::kKilled : code == 0 ? ChildEnd::kFinished : ChildEnd::kFailed;
}

namespace {

TEST(LoadNotesChild, InitializesAndFinishes) {
    std::string plugins, company;
    // An ordinary run of the whole test program also reaches this test, without the variables.
    if (!platform::GetEnvironment("QUELMAR_TEST_CHILD_PLUGINS", &plugins) ||
        !platform::GetEnvironment("QUELMAR_TEST_CHILD_COMPANY", &company))
        GTEST_SKIP() << "runs only as the child of InitializeInAChild";
    Ptr<IComponentManager> manager = Manager();
    ASSERT_TRUE(manager->SetPluginFolder(plugins.c_str()));
    Ptr<IRegistryLocation> location = Query<IRegistryLocation>(manager);
    ASSERT_TRUE(location->SetCompanyKey(company.c_str(), nullptr));
    ASSERT_TRUE(location->SetProductKey(LoadingSession::kProduct, nullptr));
    ASSERT_TRUE(manager->Initialize());
    ASSERT_TRUE(manager->Finish());
}

}  // namespace

}  // namespace quelmar::test
