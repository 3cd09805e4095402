// SPDX-License-Identifier: MIT
#include "e2e/ShippedPlugins.h"

#include <filesystem>

namespace quelmar::e2e {

// Runs tests against a manager that loads plug-ins copied into a temporary folder. SetUp fills
// that folder before it hands it to the manager and initializes it, and TearDown finishes the
// manager before letting go of it. Decode gets its component from Find, opens the path through the
// component's source factory and reads the stream to its end. ErrorText turns the error object of
// a failed open into the test's message.
void ShippedPlugins::SetUp() {
    CopyShippedPlugins(pluginFolder_, Modules());
    for (const std::string& name : Examples()) {
        const std::string file = name + test::ModuleSuffix();
        // Throws when the source is missing or the target exists already, so a name may be copied
        // only once.
        std::filesystem::copy_file(std::filesystem::path(ExamplePluginDir()) / file, pluginFolder_.Path() / file);
    }
    manager_ = test::Manager();
    ASSERT_TRUE(manager_);
    ASSERT_TRUE(manager_->SetPluginFolder(pluginFolder_.String().c_str()));
    ASSERT_TRUE(manager_->Initialize());
}

void ShippedPlugins::TearDown() {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, when the manager may be
    // empty.
    if (manager_) {
        EXPECT_TRUE(manager_->Finish());
    }
    manager_.Reset();
}

Ptr<IComponent> ShippedPlugins::Find(int32_t type, const std::string& name) const {
    auto collection = Query<IComponentCollection>(manager_);
    const int32_t count = collection->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        Ptr<IComponent> item;
        if (!collection->GetItem(i, item.Out()) || !item) continue;
        if (item->GetType() == type && std::string(item->GetName()).find(name) != std::string::npos) return item;
    }
    return Ptr<IComponent>();
}

bool ShippedPlugins::Decode(const std::string& path, AudioFormat* format, std::string* bytes,
                            const std::string& decoder) const {
    Ptr<IComponent> component = Find(kTypeDecoder, decoder);
    EXPECT_TRUE(component) << "no decoder " << decoder;
    if (!component) return false;
    void* raw = nullptr;
    EXPECT_EQ(component->QueryInterface(&ISourceFactory::iid, &raw), kOk);
    if (!raw) return false;
    auto* factory = static_cast<ISourceFactory*>(raw);
    Ptr<IUnknown> source;
    IErrorObject* error = nullptr;
    const bool opened = factory->OpenPath(path.c_str(), source.OutVoid(), 0, 0, &error);
    EXPECT_TRUE(opened) << path << ": " << ErrorText(manager_.Get(), error);
    if (error) error->Release();
    // Drops the reference from QueryInterface by hand, as no Ptr holds it, whether or not the path
    // opened.
    CountedTableOf(factory)->Release();
    if (!opened) return false;

    auto stream = Query<IAudioStream>(source);
    auto reader = Query<IAudioReader>(source);
    EXPECT_TRUE(stream && reader);
    if (!stream || !reader) return false;
    EXPECT_TRUE(stream->Open(0));
    reader->GetFormat(format);
    bytes->clear();
    std::string buffer(65536, '\0');
    for (;;) {
        int32_t got = 0, status = 0;
        if (!reader->Read(buffer.data(), static_cast<int32_t>(buffer.size()), &got, &status, nullptr)) return false;
        if (got == 0) break;
        // Only `got` bytes are valid: 150000 bytes could come as 65536, 65536 and 18928, then 0
        // ends the loop.
        bytes->append(buffer.data(), static_cast<size_t>(got));
    }
    return stream->Close(0);
}

std::string ErrorText(IComponentManager* manager, IErrorObject* error) {
    if (!error || !manager) return std::string();
    Ptr<IErrorObject> text;
    if (!manager->GetErrorText(error, text.Out()) || !text) return std::string();
    // A null text becomes "", since std::string must not be built from null.
    return text->GetText() ? text->GetText() : "";
}

}  // namespace quelmar::e2e
