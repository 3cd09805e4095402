// SPDX-License-Identifier: MIT
#include "ui/DialogFixtures.h"

#include "core/platform/Platform.h"

namespace quelmar::test {

// Stop clears both the manager and the handle list, so an explicit Stop before destruction leaves
// nothing for this second call to do.
DialogPlugins::~DialogPlugins() { Stop(); }

// The ASSERT macros return from Start alone. A caller carries on after a failed step, so tests
// that depend on the loaded components check for them again.
void DialogPlugins::Start(const std::vector<std::string>& fixtures) {
    for (const std::string& fixture : fixtures) folder.AddFixture(fixture, "zq" + fixture);
    manager = Manager();
    ASSERT_TRUE(manager);
    ASSERT_TRUE(manager->SetPluginFolder(folder.String().c_str()));
    ASSERT_TRUE(manager->Initialize());
}

void DialogPlugins::Stop() {
    // Our own handles keep the modules mapped until the manager let them go.
    if (manager) {
        manager->Finish();
        manager.Reset();
    }
    // Each successful load in Symbol added one entry, so a fixture asked about twice is unloaded
    // twice.
    for (void* handle : handles_) platform::UnloadModule(handle);
    handles_.clear();
}

// A failed query gives an empty list rather than a test failure; callers check the size they
// expect.
std::vector<std::string> DialogPlugins::DecoderOrder() {
    std::vector<std::string> names;
    Ptr<ISourceOrder> order = Query<ISourceOrder>(manager);
    Ptr<IComponentCollection> decoders;
    if (!order || !order->GetComponents(kTypeDecoder, decoders.Out()) || !decoders) return names;
    for (int32_t i = 0; i < decoders->GetCount(); ++i) {
        Ptr<IComponent> decoder;
        if (decoders->GetItem(i, decoder.Out()) && decoder) names.push_back(decoder->GetName());
    }
    return names;
}

void* DialogPlugins::Symbol(const std::string& fixture, const char* name) {
    // The same path gives the module the manager loaded.
    void* handle = platform::LoadModule(platform::JoinPath(folder.String(), FileName(fixture)), nullptr);
    if (!handle) return nullptr;
    // Recorded before the lookup, so that Stop also unloads a module in which the symbol was not
    // found.
    handles_.push_back(handle);
    return platform::FindSymbol(handle, name);
}

void DialogPlugins::Calls(const std::string& fixture, int* configure, int* about) {
    *configure = *about = -1;
    auto fn = reinterpret_cast<void (*)(int*, int*)>(Symbol(fixture, "DialogFixtureCalls"));
    ASSERT_TRUE(fn) << fixture;
    fn(configure, about);
}

int DialogPlugins::References(const std::string& fixture) {
    auto fn = reinterpret_cast<int (*)()>(Symbol(fixture, "DialogFixtureReferences"));
    // A function that returns a value cannot use ASSERT_TRUE, so a missing symbol is reported here
    // and the result becomes -1.
    EXPECT_TRUE(fn) << fixture;
    return fn ? fn() : -1;
}

}  // namespace quelmar::test
