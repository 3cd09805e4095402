// The wxWidgets dialogs of the dialog module, opened through the manager's
// Configure. Without a display Configure refuses; on the virtual display of
// run-with-xvfb.sh the real dialogs are driven through the module's test hook,
// and a screenshot of each is saved into the build tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/Platform.h"
#include "ui/DialogFixtures.h"
#include "ui/DialogModule.h"

namespace quelmar::test {
namespace {

using namespace ui;
using Names = std::vector<std::string>;

// Sets or removes environment variables for the object's life.
class ScopedEnvironment {
public:
    void Set(const char* name, const char* value) {
        Saved saved{name, std::string(), false};
        saved.had = platform::GetEnvironment(name, &saved.value);
        saved_.push_back(saved);
        platform::SetEnvironment(name, value);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            platform::SetEnvironment(it->name.c_str(), it->had ? it->value.c_str() : nullptr);
    }

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> saved_;
};

// Runs before any test opens a display, so that the toolkit has not started.
TEST(WxDialog, ConfigureWithoutADisplayReturnsFalse) {
    DialogPlugins plugins;
    plugins.Start({"dialog_decoder_a"});
    plugins.Core().SetArtistTitleSettings(1, 1);
    ScopedEnvironment environment;
    environment.Set("DISPLAY", nullptr);
    environment.Set("WAYLAND_DISPLAY", nullptr);
    Ptr<IConfigurable> configurable = Query<IConfigurable>(plugins.manager);
    ASSERT_TRUE(configurable);
    EXPECT_FALSE(configurable->Configure());
    EXPECT_EQ(plugins.Core().ArtistTitleSource(), 1);
}

// A display that cannot be opened: the toolkit does not start, and nothing is
// printed or aborted. Run by ctest as ui_wx_unusable_display, with DISPLAY
// naming a server that does not exist.
TEST(WxDialog, ConfigureWithAnUnusableDisplayReturnsFalse) {
    std::string marker;
    if (!platform::GetEnvironment("QUELMAR_TEST_UNUSABLE_DISPLAY", &marker))
        GTEST_SKIP() << "run by ctest as ui_wx_unusable_display";
    DialogPlugins plugins;
    plugins.Start({"dialog_decoder_a"});
    Ptr<IConfigurable> configurable = Query<IConfigurable>(plugins.manager);
    EXPECT_FALSE(configurable->Configure());
    EXPECT_FALSE(configurable->Configure());  // and stays refused
}

// What the hook saw, checked on return from Configure.
struct Script {
    std::string shots;  // the screenshot folder
    int settingsRuns = 0;
    int artistTitleRuns = 0;
    int tabs = 0;
    Names before, after, encoders;
    std::vector<int> pictures;
    bool moveButtonsShown = false, moveDownEnabled = false, moveUpEnabled = true;
    bool moveButtonsOnEncoders = true;
    std::string vendor, fileName;
    bool screenshotsTaken = true;
};

Names Rows(IDialogAutomation* dialog) {
    Names names;
    for (int row = 0; row < dialog->RowCount(); ++row) {
        char text[256];
        dialog->RowText(row, 0, text, sizeof text);
        names.push_back(text);
    }
    return names;
}

// A screenshot of the dialog's rectangle on the virtual screen.
bool Screenshot(IDialogAutomation* dialog, const std::string& path) {
    dialog->Settle();
    int x = 0, y = 0, width = 0, height = 0;
    dialog->ScreenRect(&x, &y, &width, &height);
    const std::string command = "import -window root -crop " + std::to_string(width) + "x" +
                                std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                " +repage '" + path + "'";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
}

void Hook(void* context, IDialogAutomation* dialog) {
    Script& s = *static_cast<Script*>(context);
    if (dialog->TemplateId() == kArtistTitleTemplate) {
        ++s.artistTitleRuns;
        s.screenshotsTaken &= Screenshot(dialog, s.shots + "/artist-title-dialog.png");
        dialog->ClickRadio(kIdRadioFileName);
        dialog->PickComboItem(1);
        dialog->Click(kIdOk);
        return;
    }
    ++s.settingsRuns;
    s.tabs = dialog->TabCount();
    s.before = Rows(dialog);
    for (int row = 0; row < dialog->RowCount(); ++row) s.pictures.push_back(dialog->RowPicture(row));
    char text[256];
    dialog->RowText(0, 1, text, sizeof text);
    s.vendor = text;
    dialog->RowText(0, 2, text, sizeof text);
    s.fileName = text;
    s.moveButtonsShown = dialog->IsShown(kIdMoveUp) && dialog->IsShown(kIdMoveDown);

    dialog->ClickRow(0);
    s.moveDownEnabled = dialog->IsEnabled(kIdMoveDown);
    s.moveUpEnabled = dialog->IsEnabled(kIdMoveUp);
    s.screenshotsTaken &= Screenshot(dialog, s.shots + "/settings-dialog.png");
    dialog->Click(kIdMoveDown);
    s.after = Rows(dialog);

    dialog->SelectTab(1);
    s.encoders = Rows(dialog);
    s.moveButtonsOnEncoders = dialog->IsShown(kIdMoveUp);
    dialog->Click(kIdArtistTitle);  // runs the artist/title dialog, and its hook, to its end
    dialog->Click(kIdOk);
}

class WxDialogOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        std::string marker;
        if (!platform::GetEnvironment("QUELMAR_TEST_XVFB", &marker))
            GTEST_SKIP() << "needs the virtual display of tests/ui/run-with-xvfb.sh (ctest runs it as ui_wx_xvfb)";
        // The same path as the library's own load gives the same module.
        module_ = platform::LoadModule(platform::JoinPath(platform::OwnModuleFolder(), kDialogModuleFile), nullptr);
        ASSERT_TRUE(module_) << "the dialog module is not beside the test program";
        setHook_ = reinterpret_cast<DialogTestHookEntry>(platform::FindSymbol(module_, kDialogTestHookEntry));
        ASSERT_TRUE(setHook_);
        script.shots = QUELMAR_SCREENSHOT_DIR;
        std::filesystem::create_directories(script.shots);
        setHook_(Hook, &script);
    }
    void TearDown() override {
        if (setHook_) setHook_(nullptr, nullptr);
        // The module stays loaded, as the library keeps it.
    }

    Script script;
    platform::ModuleHandle module_ = nullptr;
    DialogTestHookEntry setHook_ = nullptr;
};

TEST_F(WxDialogOnDisplay, MovesADecoderAndKeepsTheUsersChoices) {
    DialogPlugins plugins;
    plugins.Start({"dialog_decoder_a", "dialog_decoder_b", "dialog_decoder_c", "dialog_encoder"});
    plugins.Core().SetArtistTitleSettings(0, 0);
    const Names initial = plugins.DecoderOrder();
    ASSERT_EQ(initial.size(), 3u);

    Ptr<IConfigurable> configurable = Query<IConfigurable>(plugins.manager);
    ASSERT_TRUE(configurable);
    EXPECT_TRUE(configurable->Configure());

    EXPECT_EQ(script.settingsRuns, 1);
    EXPECT_EQ(script.artistTitleRuns, 1);
    EXPECT_EQ(script.tabs, 2);
    EXPECT_EQ(script.before, initial);
    EXPECT_EQ(script.pictures, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(script.fileName.rfind("zqdialog_decoder_", 0), 0u) << script.fileName;
    EXPECT_TRUE(script.moveButtonsShown);
    EXPECT_TRUE(script.moveDownEnabled);
    EXPECT_FALSE(script.moveUpEnabled);
    EXPECT_EQ(script.after, (Names{initial[1], initial[0], initial[2]}));
    EXPECT_EQ(script.encoders, (Names{"Encoder"}));
    EXPECT_FALSE(script.moveButtonsOnEncoders);
    EXPECT_TRUE(script.screenshotsTaken) << "see " << script.shots;

    // The order left on the Decoders tab, and the artist/title choice after "Close".
    EXPECT_EQ(plugins.DecoderOrder(), script.after);
    EXPECT_EQ(plugins.Core().ArtistTitleSource(), 2);
    EXPECT_EQ(plugins.Core().ArtistTitleFormat(), 1);
}

// Keys as a Windows dialog treats them: Escape cancels, Enter in the list
// presses the default button "Close".
TEST_F(WxDialogOnDisplay, EscapeCancelsAndEnterCloses) {
    DialogPlugins plugins;
    plugins.Start({"dialog_decoder_a", "dialog_encoder"});
    struct Key {
        int key;
        bool closed;
    };
    for (Key key : {Key{27, false}, Key{13, true}}) {
        static int pressed;
        pressed = key.key;
        setHook_(
            [](void* context, IDialogAutomation* dialog) {
                ++*static_cast<int*>(context);
                if (dialog->TemplateId() == kSettingsTemplate) dialog->PressKey(pressed, kIdList);
            },
            &script.settingsRuns);
        Ptr<IConfigurable> configurable = Query<IConfigurable>(plugins.manager);
        plugins.Core().SetArtistTitleSettings(1, 0);
        EXPECT_EQ(configurable->Configure(), key.closed) << key.key;
        EXPECT_EQ(plugins.Core().ArtistTitleSource(), 1);
        EXPECT_EQ(plugins.Core().ArtistTitleFormat(), 0);
    }
    EXPECT_EQ(script.settingsRuns, 2);
}

}  // namespace
}  // namespace quelmar::test
