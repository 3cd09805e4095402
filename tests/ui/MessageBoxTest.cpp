// SPDX-License-Identifier: MIT
// The message box that every manager offers in its service table, and the
// about box of a plug-in built on the kit, which goes through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quelmar/Extensions.h"
#include "ui/DialogFixtures.h"
#include "ui/FakeDialogs.h"
#include "ui/MessageBox.h"

namespace quelmar::test {
namespace {

class RecordingBox final : public Implements<IMessageBox> {
public:
    bool QUELMAR_CALL Show(const char* title, const char* text) override {
        shown.push_back(std::string(title) + ": " + text);
        return true;
    }
    std::vector<std::string> shown;
};

Ptr<IMessageBox> OfferedBox(IComponentManager* manager) {
    Ptr<IUnknown> service;
    if (!manager->QueryService(&IMessageBox::iid, service.Out())) return Ptr<IMessageBox>();
    return Query<IMessageBox>(service);
}

TEST(MessageBox, TheLibrarysBoxShowsOnTheToolkit) {
    FakeToolkit toolkit;
    ui::CMessageBox box(&toolkit);
    EXPECT_TRUE(box.Show("Title", "Text"));
    EXPECT_TRUE(box.Show(nullptr, nullptr));
    toolkit.messageShown = false;  // no display
    EXPECT_FALSE(box.Show("Title", "Again"));
    EXPECT_EQ(toolkit.messages, (std::vector<std::string>{"Title: Text", ": ", "Title: Again"}));
}

TEST(MessageBox, EveryManagerOffersOne) {
    DialogPlugins plugins;
    plugins.Start({});
    EXPECT_TRUE(OfferedBox(plugins.manager.Get()));
    // The GUID is taken: a second box is refused, as any service would be.
    RecordingBox* second = new RecordingBox;
    EXPECT_FALSE(plugins.manager->RegisterService(&IMessageBox::iid, second));
    second->Release();
}

// A host that shows messages its own way puts its box in the library's place;
// a plug-in's about box then reaches it.
TEST(MessageBox, APluginsAboutBoxGoesToTheBoxOffered) {
    DialogPlugins plugins;
    plugins.Start({"dialog_about"});
    ASSERT_TRUE(plugins.manager->UnregisterService(&IMessageBox::iid));
    RecordingBox* host = new RecordingBox;
    ASSERT_TRUE(plugins.manager->RegisterService(&IMessageBox::iid, host));

    Ptr<IComponentCollection> components = Query<IComponentCollection>(plugins.manager);
    ASSERT_TRUE(components);
    ASSERT_EQ(components->GetCount(), 1);
    Ptr<IComponent> component;
    ASSERT_TRUE(components->GetItem(0, component.Out()));
    Ptr<IComponentInfo> info = Query<IComponentInfo>(component);
    ASSERT_TRUE(info && info->HasAbout());
    EXPECT_TRUE(info->ShowAbout());
    EXPECT_EQ(host->shown, (std::vector<std::string>{"About fixture: About text of the fixture"}));

    // Without any box the kit declines.
    ASSERT_TRUE(plugins.manager->UnregisterService(&IMessageBox::iid));
    EXPECT_FALSE(info->ShowAbout());
    EXPECT_EQ(host->shown.size(), 1u);
    host->Release();
}

}  // namespace
}  // namespace quelmar::test
