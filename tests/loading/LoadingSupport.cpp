// SPDX-License-Identifier: MIT
#include "loading/LoadingSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "core/platform/Platform.h"

namespace quelmar::test {

// The log variable is set and the settings keys are chosen before a test can call Initialize,
// because the fixture modules and the manager depend on them from then on.
LoadingSession::LoadingSession() {
    log_ = (logFolder_.Path() / "events.log").string();
    platform::SetEnvironment("QUELMAR_FIXTURE_LOG", log_.c_str());
    // Drops tags that an earlier test may have left in the environment.
    Hold(nullptr);
    std::random_device seed;
    // The random number keeps test runs on one machine from sharing registry keys.
    company_ = "QuelmarTest" + std::to_string(seed());
    manager_ = test::Manager();
    EXPECT_TRUE(manager_->SetPluginFolder(plugins_.String().c_str()));
    Ptr<IRegistryLocation> location = Query<IRegistryLocation>(manager_);
    EXPECT_TRUE(location->SetCompanyKey(company_.c_str(), nullptr));
    EXPECT_TRUE(location->SetProductKey(kProduct, nullptr));
}

// The manager has to finish first, while the log and the settings still exist. The folders are
// members and go after this body.
LoadingSession::~LoadingSession() {
    Close();
    platform::SetEnvironment("QUELMAR_FIXTURE_LOG", nullptr);
    RemoveTestCompanyKey(company_);
}

// May be called early by a test: Detach leaves manager_ null, so the call from the destructor
// returns at once.
void LoadingSession::Close() {
    if (!manager_) return;
    Hold(nullptr);
    // Finishes until Finish returns false. The limit of 100 keeps a Finish that goes on succeeding
    // from hanging the test.
    for (int i = 0; i < 100 && manager_->Finish(); ++i) {
    }
    // This test's reference must be the last one: the next test needs a new manager.
    EXPECT_EQ(manager_.Detach()->Release(), 0u);
}

void LoadingSession::Add(const std::string& fixture, const std::string& fileName) const {
    plugins_.AddFixture(fixture, fileName);
}

std::vector<std::string> LoadingSession::ComponentNames() const {
    std::vector<std::string> names;
    Ptr<IComponentCollection> list = Query<IComponentCollection>(manager_);
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        Ptr<IComponent> item;
        if (list->GetItem(i, item.Out())) names.push_back(item->GetName());
    }
    return names;
}

std::vector<std::string> LoadingSession::Events() const {
    std::vector<std::string> lines;
    std::ifstream in(log_, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The space is part of the match: "primary" turns "primary dec" into "dec", while "destroy" does
// not pick up an event that begins with "destroyed".
std::vector<std::string> LoadingSession::Events(const std::string& prefix) const {
    std::vector<std::string> picked;
    for (const std::string& line : Events())
        if (line.compare(0, prefix.size() + 1, prefix + " ") == 0) picked.push_back(line.substr(prefix.size() + 1));
    return picked;
}

void LoadingSession::ClearEvents() const { std::ofstream(log_, std::ios::binary | std::ios::trunc); }

void LoadingSession::Hold(const char* tags) { platform::SetEnvironment("QUELMAR_FIXTURE_HOLD", tags); }

int IndexOf(const std::vector<std::string>& events, const std::string& event) {
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i] == event) return static_cast<int>(i);
    return -1;
}

}  // namespace quelmar::test
