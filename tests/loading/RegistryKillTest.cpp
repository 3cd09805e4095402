// SPDX-License-Identifier: MIT
// Writers of the settings file killed at random moments (kill -9): every other
// key survives, the file parses, and the next write leaves no temporary file of
// the dead writers behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "core/RegistryStore.h"
#include "support/TestSupport.h"

namespace quelmar::test {
namespace {

namespace fs = std::filesystem;

// The names in the settings folder other than the file and its lock.
std::vector<std::string> Leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "registry.reg" && name != "registry.reg.lock") names.push_back(name);
    }
    return names;
}

TEST(RegistryKill, KilledWritersLoseNoOtherKeyAndLeaveNothingBehind) {
    PrivateSettings settings;
    const fs::path folder = fs::path(settings.File()).parent_path();
    // Keys that the writers never touch, and a long value that makes every
    // write take a while.
    constexpr int kKeep = 5;
    for (int i = 0; i < kKeep; ++i)
        ASSERT_TRUE(core::WriteRegistryNumber("Keep", std::to_string(i).c_str(), "Quelmar", nullptr, "N",
                                              static_cast<uint32_t>(1000 + i)));
    ASSERT_TRUE(core::WriteRegistryText("Keep", "Long", "Quelmar", nullptr, "T", std::string(900, 'x').c_str()));

    std::mt19937 random(20261231);
    constexpr int kKills = 40;
    for (int round = 0; round < kKills; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (uint32_t n = 0;; ++n) {
                core::WriteRegistryNumber("Writer", "W", "Quelmar", nullptr, "N", n);
                core::WriteRegistryText("Writer", "W", "Quelmar", nullptr, "Order", std::to_string(n).c_str());
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }

    for (int i = 0; i < kKeep; ++i) {
        uint32_t value = 0;
        EXPECT_TRUE(core::ReadRegistryNumber("Keep", std::to_string(i).c_str(), "Quelmar", nullptr, "N", &value));
        EXPECT_EQ(value, static_cast<uint32_t>(1000 + i));
    }
    EXPECT_EQ(core::ReadRegistryText("Keep", "Long", "Quelmar", nullptr, "T"), std::string(900, 'x'));

    // The next write clears what the dead writers left.
    ASSERT_TRUE(core::WriteRegistryNumber("Writer", "W", "Quelmar", nullptr, "N", 7));
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>());
}

}  // namespace
}  // namespace quelmar::test
