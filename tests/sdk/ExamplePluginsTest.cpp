// SPDX-License-Identifier: MIT
// The example plug-ins, loaded by the shared library from the folder the build
// puts them in, as a host loads them: a module is not ready to be unloaded while
// a host still holds one of its sources or sinks, adapter or not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quelmar/Quelmar.h"

namespace quelmar {
namespace {

class ExamplePlugins : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GetQuelmar(manager_.Out()));
        ASSERT_TRUE(manager_->SetPluginFolder(QUELMAR_EXAMPLE_DIR));
        auto location = Query<IRegistryLocation>(manager_);
        ASSERT_TRUE(location);
        location->SetCompanyKey("Quelmar tests", nullptr);
        location->SetProductKey("Example plug-ins", nullptr);
        ASSERT_TRUE(manager_->Initialize());
        // A local path of the platform's own form (a drive path on Windows).
        tone_ = (std::filesystem::temp_directory_path() / "quelmar-sdk-test.tone").string();
        std::ofstream(tone_) << "440 0.1\n";
    }
    void TearDown() override {
        if (manager_) {
        EXPECT_TRUE(manager_->Finish());
    }
        std::filesystem::remove(tone_);
    }

    Ptr<IComponent> Encoder() const {
        auto components = Query<IComponentCollection>(manager_);
        for (int32_t i = 0; components && i < components->GetCount(); ++i) {
            Ptr<IComponent> item;
            if (components->GetItem(i, item.Out()) && item && item->GetType() == kTypeEncoder) return item;
        }
        return nullptr;
    }

    Ptr<IComponentManager> manager_;
    std::string tone_;
};

TEST_F(ExamplePlugins, DecoderModuleWaitsForTheSourcesAHostHolds) {
    ASSERT_TRUE(manager_->CanFinish());
    // Without kOpenWithAdapter the host gets the decoder's own source: no adapter
    // counts it, so only the module's answer keeps it loaded.
    void* source = nullptr;
    IErrorObject* error = nullptr;
    ASSERT_TRUE(manager_->OpenSource(tone_.c_str(), nullptr, &source, -1, 0, 0, &error));
    if (error) error->Release();
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(manager_->CanFinish());
    EXPECT_FALSE(manager_->Finish());
    static_cast<IUnknown*>(source)->Release();
    EXPECT_TRUE(manager_->CanFinish());
}

TEST_F(ExamplePlugins, EncoderModuleWaitsForTheSinksAHostHolds) {
    Ptr<IComponent> encoder = Encoder();
    ASSERT_TRUE(encoder);
    auto sinks = Query<IEncoder>(encoder);
    ASSERT_TRUE(sinks);
    const AudioFormat format{44100, 16, 1};
    Ptr<IUnknown> sink;
    ASSERT_TRUE(sinks->GetSinkFactory()->CreateSink(sink.OutVoid(), &format, 0));
    sinks.Reset();
    encoder.Reset();
    EXPECT_FALSE(manager_->CanFinish());
    sink.Reset();
    EXPECT_TRUE(manager_->CanFinish());
}

}  // namespace
}  // namespace quelmar
