// SPDX-License-Identifier: MIT
#include "audio/AudioHost.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/platform/Platform.h"

namespace quelmar::test {

// Runs a component manager on a private folder of fixture modules and lets tests reach what it
// loaded. The environment variables, registry keys and plug-in folder are all set before
// Initialize, so they are in force when it runs. Lookups go through the manager by display name,
// and TakeLog reads the same file whose path went into the environment.
AudioHost::AudioHost(const std::vector<FixtureModule>& modules) {
    for (const FixtureModule& m : modules) plugins_.AddFixture(m.fixture, m.module);
    logPath_ = (data_.Path() / "fixture.log").string();
    platform::SetEnvironment("QUELMAR_FIXTURE_LOG", logPath_.c_str());
    platform::SetEnvironment("QUELMAR_FIXTURE_DOWNLOAD_DIR", (data_.Path() / "").string().c_str());

    manager_ = Manager();
    // A key of its own per host, so that no saved decoder order leaks from one
    // test into the next through the real registry on Windows.
    static std::atomic<int> serial{0};
    auto location = Query<IRegistryLocation>(manager_.Get());
    location->SetCompanyKey("QuelmarTests", nullptr);
    // The counter is raised before use, so the first host in the process gets a key ending in -1
    // and the next one -2.
    location->SetProductKey(("audio-" + data_.Path().filename().string() + "-" + std::to_string(++serial)).c_str(),
                            nullptr);
    manager_->SetPluginFolder(plugins_.String().c_str());
    EXPECT_TRUE(manager_->Initialize());
}

AudioHost::~AudioHost() {
    EXPECT_TRUE(manager_->Finish());
    // Drops the host's reference while the variables are still set; the temporary folders are
    // members and go only after this body.
    manager_.Reset();
    platform::SetEnvironment("QUELMAR_FIXTURE_LOG", nullptr);
    platform::SetEnvironment("QUELMAR_FIXTURE_DOWNLOAD_DIR", nullptr);
}

Ptr<IComponent> AudioHost::Component(const std::string& name) const {
    auto all = Query<IComponentCollection>(manager_.Get());
    for (int32_t i = 0; i < all->GetCount(); ++i) {
        Ptr<IComponent> item;
        if (all->GetItem(i, item.Out()) && item && name == item->GetName()) return item;
    }
    ADD_FAILURE() << "no component named " << name;
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with a null
    // pointer.
    return Ptr<IComponent>();
}

Ptr<fixture::IFixtureProbe> AudioHost::Probe(const std::string& componentName) const {
    return Query<fixture::IFixtureProbe>(Component(componentName));
}

std::vector<std::string> AudioHost::DecoderNames() const {
    std::vector<std::string> names;
    Ptr<IComponentCollection> list;
    if (!Order()->GetComponents(kTypeDecoder, list.Out()) || !list) return names;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        Ptr<IComponent> item;
        if (list->GetItem(i, item.Out()) && item) names.push_back(item->GetName());
    }
    return names;
}

void AudioHost::SetOrder(const std::vector<std::string>& names) const {
    // Keeps a reference to each component until the call below returns, because raw carries bare
    // pointers.
    std::vector<Ptr<IComponent>> held;
    std::vector<IComponent*> raw;
    for (const std::string& name : names) {
        held.push_back(Component(name));
        raw.push_back(held.back().Get());
    }
    Order()->SetOrder(raw.data(), static_cast<int32_t>(raw.size()));
}

std::string AudioHost::WriteSource(const std::string& fileName, const std::string& description) const {
    return data_.WriteFile(fileName, description);
}

std::vector<std::string> AudioHost::TakeLog() const {
    std::vector<std::string> lines;
    {
        // The inner block closes this stream before the log is opened again below to be emptied.
        std::ifstream in(logPath_, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
    }
    std::ofstream(logPath_, std::ios::binary | std::ios::trunc);
    return lines;
}

}  // namespace quelmar::test
