// SPDX-License-Identifier: MIT
// The wxWidgets dialogs of the dialog module, opened through the manager's
// Configure. Without a display Configure refuses; on the virtual display of
// run-with-xvfb.sh the real dialogs are driven through the module's test hook,
// and a screenshot of each is saved into the build tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <string>
#include <vector>

#include "core/platform/Platform.h"
#include "quelmar/Extensions.h"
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
    plugins.Core().ArtistTitle().Set(1, 1);
    ScopedEnvironment environment;
    environment.Set("DISPLAY", nullptr);
    environment.Set("WAYLAND_DISPLAY", nullptr);
    Ptr<IConfigurable> configurable = Query<IConfigurable>(plugins.manager);
    ASSERT_TRUE(configurable);
    EXPECT_FALSE(configurable->Configure());
    EXPECT_EQ(plugins.Core().ArtistTitle().Get().source, 1);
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
    plugins.Core().ArtistTitle().Set(0, 0);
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
    EXPECT_EQ(plugins.Core().ArtistTitle().Get().source, 2);
    EXPECT_EQ(plugins.Core().ArtistTitle().Get().format, 1);
}

// The kind pictures grow with the text: run again by ctest with the toolkit's
// text twice as large (ui_wx_xvfb_large_text).
TEST_F(WxDialogOnDisplay, PicturesFollowTheText) {
    DialogPlugins plugins;
    plugins.Start({"dialog_decoder_a", "dialog_encoder"});
    struct Seen {
        int width = 0, height = 0;
        int x = 0, y = 0, rowWidth = 0, rowHeight = 0;
    } seen;
    setHook_(
        [](void* context, IDialogAutomation* dialog) {
            auto& s = *static_cast<Seen*>(context);
            dialog->PictureSize(&s.width, &s.height);
            dialog->ControlRect(kIdList, 0, &s.x, &s.y, &s.rowWidth, &s.rowHeight);
            dialog->Click(kIdOk);
        },
        &seen);
    Ptr<IConfigurable> configurable = Query<IConfigurable>(plugins.manager);
    EXPECT_TRUE(configurable->Configure());
    ASSERT_GT(seen.rowHeight, 0);
    EXPECT_EQ(seen.width * 16, seen.height * 20) << seen.width << " x " << seen.height;
    // Most of a row's height, as at the template's own size (16 of 22 pixels).
    EXPECT_GT(seen.height * 2, seen.rowHeight) << seen.height << " of " << seen.rowHeight;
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
        plugins.Core().ArtistTitle().Set(1, 0);
        EXPECT_EQ(configurable->Configure(), key.closed) << key.key;
        EXPECT_EQ(plugins.Core().ArtistTitle().Get().source, 1);
        EXPECT_EQ(plugins.Core().ArtistTitle().Get().format, 0);
    }
    EXPECT_EQ(script.settingsRuns, 2);
}

// ---- Real input. The X server's test extension (through xdotool) moves the
// pointer, clicks and types as a user would; the dialog then settles so that
// the events arrive before the next step. The effects are checked through the
// fixture plug-ins' call counts and the decoder order the manager keeps.

bool Xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Clicks (`clicks` times) in the middle of a control, a tab (part of kIdTabs)
// or a row (part of kIdList).
bool ClickOn(IDialogAutomation* dialog, int id, int part = -1, int clicks = 1) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!dialog->ControlRect(id, part, &x, &y, &width, &height)) return false;
    const bool sent = Xdotool("mousemove --sync " + std::to_string(x + width / 2) + " " +
                              std::to_string(y + height / 2) + " click --repeat " + std::to_string(clicks) +
                              " --delay 80 1");
    dialog->Settle();
    return sent;
}

// Types a key combination ("ctrl+Tab", "space") into the focused window.
bool Type(IDialogAutomation* dialog, const std::string& keys) {
    const bool sent = Xdotool("key --clearmodifiers " + keys);
    dialog->Settle();
    return sent;
}

// Gives the dialog the keyboard focus, as a window manager does when it opens.
bool Activate(IDialogAutomation* dialog, const char* caption) {
    const bool sent =
        Xdotool(std::string("search --sync --onlyvisible --name '^") + caption + "$' windowfocus --sync");
    dialog->Settle();
    return sent;
}

int RowOf(IDialogAutomation* dialog, const std::string& name) {
    const Names rows = Rows(dialog);
    for (size_t row = 0; row < rows.size(); ++row)
        if (rows[row] == name) return static_cast<int>(row);
    return -1;
}

// Presses `keys` until `id` has the focus, at most `limit` times.
bool TabTo(IDialogAutomation* dialog, const std::string& keys, int id, int limit = 10) {
    for (int i = 0; i < limit && dialog->FocusedControl() != id; ++i) Type(dialog, keys);
    return dialog->FocusedControl() == id;
}

class WxRealInput : public WxDialogOnDisplay {
protected:
    void SetUp() override {
        WxDialogOnDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs xdotool (Debian package xdotool)";
    }
    // Runs `settings` as the user of the settings dialog; the artist/title
    // dialog, when opened, is left with Cancel.
    bool Configure(std::function<void(IDialogAutomation*)> settings) {
        settings_ = std::move(settings);
        setHook_(
            [](void* context, IDialogAutomation* dialog) {
                auto* self = static_cast<WxRealInput*>(context);
                if (dialog->TemplateId() == kSettingsTemplate) {
                    dialog->ScreenRect(&self->settingsRect_[0], &self->settingsRect_[1], &self->settingsRect_[2],
                                       &self->settingsRect_[3]);
                    self->settings_(dialog);
                } else {
                    ++self->artistTitleRuns_;
                    int r[4];
                    dialog->ScreenRect(&r[0], &r[1], &r[2], &r[3]);
                    const int* o = self->settingsRect_;
                    // Twice the distance between the two centres.
                    self->centreOffset_[0] = (2 * r[0] + r[2]) - (2 * o[0] + o[2]);
                    self->centreOffset_[1] = (2 * r[1] + r[3]) - (2 * o[1] + o[3]);
                    EXPECT_TRUE(ClickOn(dialog, kIdCancel));
                }
                // A dialog the input did not end is closed, so that the test goes on.
                if (dialog->IsOpen()) {
                    ADD_FAILURE() << "dialog " << dialog->TemplateId() << " is still open";
                    dialog->Click(kIdCancel);
                }
            },
            this);
        Ptr<IConfigurable> configurable = Query<IConfigurable>(plugins.manager);
        return configurable && configurable->Configure();
    }

    DialogPlugins plugins;
    int artistTitleRuns_ = 0;
    int settingsRect_[4] = {};
    int centreOffset_[2] = {-100, -100};

private:
    std::function<void(IDialogAutomation*)> settings_;
};

// Clicks reach the list and the buttons on every tab, also after the tabs were
// changed; the buttons follow the focused row and nothing else.
TEST_F(WxRealInput, MouseWorksOnEveryTabAndAfterTabChanges) {
    plugins.Start({"dialog_decoder_a", "dialog_decoder_b", "dialog_decoder_c", "dialog_encoder"});
    const Names initial = plugins.DecoderOrder();
    ASSERT_EQ(initial.size(), 3u);
    Names moved;
    const bool closed = Configure([&](IDialogAutomation* dialog) {
        EXPECT_EQ(dialog->CurrentTab(), 0);
        // Before any tab change.
        EXPECT_TRUE(ClickOn(dialog, kIdList, RowOf(dialog, "Decoder A")));
        EXPECT_TRUE(dialog->IsEnabled(kIdConfigure));
        EXPECT_TRUE(ClickOn(dialog, kIdAbout));

        EXPECT_TRUE(ClickOn(dialog, kIdTabs, 1));
        EXPECT_EQ(dialog->CurrentTab(), 1);
        EXPECT_EQ(Rows(dialog), (Names{"Encoder"}));
        EXPECT_FALSE(dialog->IsEnabled(kIdConfigure)) << "no row is focused on a new tab";
        EXPECT_FALSE(dialog->IsEnabled(kIdAbout));
        EXPECT_TRUE(ClickOn(dialog, kIdList, 0));
        EXPECT_TRUE(dialog->IsEnabled(kIdAbout)) << "a click on a row after a tab change";
        EXPECT_TRUE(ClickOn(dialog, kIdAbout));  // the encoder's

        EXPECT_TRUE(ClickOn(dialog, kIdTabs, 0));
        EXPECT_EQ(Rows(dialog), initial);
        EXPECT_FALSE(dialog->IsEnabled(kIdConfigure));
        EXPECT_FALSE(dialog->IsEnabled(kIdAbout));
        const int a = RowOf(dialog, "Decoder A");
        EXPECT_TRUE(ClickOn(dialog, kIdList, a));
        EXPECT_TRUE(ClickOn(dialog, kIdConfigure));
        EXPECT_TRUE(ClickOn(dialog, kIdAbout));
        // Down, then up again where there is room, so that A ends one row lower.
        EXPECT_TRUE(ClickOn(dialog, a == 2 ? kIdMoveUp : kIdMoveDown));
        if (a < 2) {
            EXPECT_TRUE(ClickOn(dialog, kIdMoveUp) && ClickOn(dialog, kIdMoveDown));
        }
        moved = Rows(dialog);
        // A double-click on a row configures its component.
        EXPECT_TRUE(ClickOn(dialog, kIdList, RowOf(dialog, "Decoder C"), 2));
        // Away from the middle of the screen, where the next dialog must not open.
        EXPECT_TRUE(Xdotool("search --onlyvisible --name '^Quelmar settings$' windowmove --sync 20 30"));
        dialog->Settle();
        dialog->ScreenRect(&settingsRect_[0], &settingsRect_[1], &settingsRect_[2], &settingsRect_[3]);
        EXPECT_TRUE(ClickOn(dialog, kIdArtistTitle));
        EXPECT_TRUE(ClickOn(dialog, kIdOk));
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(artistTitleRuns_, 1);
    // The artist/title dialog opens centred on the settings dialog.
    EXPECT_LE(std::abs(centreOffset_[0]), 3);
    EXPECT_LE(std::abs(centreOffset_[1]), 3);
    Names expected = initial;
    const size_t a = static_cast<size_t>(std::find(initial.begin(), initial.end(), "Decoder A") - initial.begin());
    std::swap(expected[a], expected[a == 2 ? 1 : a + 1]);
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(plugins.DecoderOrder(), expected);
    int configure = 0, about = 0;
    plugins.Calls("dialog_decoder_a", &configure, &about);
    EXPECT_EQ(configure, 1);
    EXPECT_EQ(about, 2);
    plugins.Calls("dialog_encoder", &configure, &about);
    EXPECT_EQ(about, 1);
    plugins.Calls("dialog_decoder_c", &configure, &about);
    EXPECT_EQ(configure, 1);
}

// Tab visits the visible controls only; Ctrl+Tab, Ctrl+Shift+Tab and
// Ctrl+PageDown/PageUp change kinds; the buttons work from the keyboard; Escape
// after leaving the Decoders tab keeps the order handed over then.
TEST_F(WxRealInput, KeyboardReachesEveryKindAndButton) {
    plugins.Start({"dialog_decoder_a", "dialog_decoder_c", "dialog_encoder"});
    const Names initial = plugins.DecoderOrder();
    ASSERT_EQ(initial.size(), 2u);
    std::vector<int> focused, tabs;
    const bool closed = Configure([&](IDialogAutomation* dialog) {
        EXPECT_TRUE(Activate(dialog, "Quelmar settings"));
        for (int i = 0; i < 8; ++i) {
            Type(dialog, "Tab");
            focused.push_back(dialog->FocusedControl());
        }
        for (const char* keys : {"ctrl+Tab", "ctrl+Tab", "ctrl+shift+Tab", "ctrl+Next", "ctrl+Prior", "ctrl+Prior"}) {
            Type(dialog, keys);
            tabs.push_back(dialog->CurrentTab());
        }
        EXPECT_EQ(Rows(dialog), initial);

        EXPECT_TRUE(TabTo(dialog, "Tab", kIdList));
        Type(dialog, "Home");  // the first row
        EXPECT_TRUE(dialog->IsEnabled(kIdMoveDown));
        EXPECT_TRUE(TabTo(dialog, "shift+Tab", kIdMoveDown));
        Type(dialog, "space");
        EXPECT_EQ(Rows(dialog), (Names{initial[1], initial[0]}));
        EXPECT_TRUE(TabTo(dialog, "shift+Tab", kIdConfigure));
        Type(dialog, "space");  // the moved row's component
        Type(dialog, "ctrl+Tab");  // leaving the Decoders tab hands the order over
        Type(dialog, "Escape");
    });
    EXPECT_FALSE(closed);
    for (int id : focused)
        EXPECT_TRUE(id == kIdOk || id == kIdArtistTitle || id == kIdList || id == kIdTabs)
            << "Tab stopped at " << id;
    EXPECT_NE(std::find(focused.begin(), focused.end(), kIdList), focused.end());
    EXPECT_NE(std::find(focused.begin(), focused.end(), kIdTabs), focused.end());
    EXPECT_EQ(tabs, (std::vector<int>{1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(plugins.DecoderOrder(), (Names{initial[1], initial[0]}));
    int configure = 0, about = 0;
    plugins.Calls(initial[0] == "Decoder A" ? "dialog_decoder_a" : "dialog_decoder_c", &configure, &about);
    EXPECT_EQ(configure, 1);
}

// Space on "Move Down", twice: the row goes down twice, the focus stays on the
// move buttons (on "Move Up" once the row is last), and the dialog stays open.
TEST_F(WxRealInput, MoveDownTwiceByKeyboard) {
    plugins.Start({"dialog_decoder_a", "dialog_decoder_b", "dialog_decoder_c"});
    const Names initial = plugins.DecoderOrder();
    ASSERT_EQ(initial.size(), 3u);
    Names once, twice;
    int focusOnce = 0, focusTwice = 0;
    bool open = false;
    const bool closed = Configure([&](IDialogAutomation* dialog) {
        EXPECT_TRUE(Activate(dialog, "Quelmar settings"));
        EXPECT_TRUE(TabTo(dialog, "Tab", kIdList));
        Type(dialog, "Home");  // the first row
        EXPECT_TRUE(TabTo(dialog, "shift+Tab", kIdMoveDown));
        Type(dialog, "space");
        once = Rows(dialog);
        focusOnce = dialog->FocusedControl();
        Type(dialog, "space");
        twice = Rows(dialog);
        focusTwice = dialog->FocusedControl();
        open = dialog->IsOpen();
        EXPECT_TRUE(Screenshot(dialog, script.shots + "/settings-dialog-after-moves.png"));
        if (open) EXPECT_TRUE(ClickOn(dialog, kIdOk));
    });
    EXPECT_TRUE(open) << "the second Space closed the dialog";
    EXPECT_TRUE(closed);
    EXPECT_EQ(once, (Names{initial[1], initial[0], initial[2]}));
    EXPECT_EQ(twice, (Names{initial[1], initial[2], initial[0]}));
    EXPECT_EQ(focusOnce, kIdMoveDown);
    EXPECT_EQ(focusTwice, kIdMoveUp);
    EXPECT_EQ(plugins.DecoderOrder(), twice);
}

// The message box that the manager offers to plug-ins opens a window of the
// dialog module: a user (another process here) sees it, presses Enter, and the
// call returns. Its screenshot lands beside the dialogs'.
TEST_F(WxRealInput, TheManagersMessageBoxShowsAWindow) {
    plugins.Start({});
    Ptr<IUnknown> service;
    ASSERT_TRUE(plugins.manager->QueryService(&IMessageBox::iid, service.Out()));
    Ptr<IMessageBox> box = Query<IMessageBox>(service);
    ASSERT_TRUE(box);
    const std::string shot = script.shots + "/about-box.png";
    std::filesystem::remove(shot);
    // The user waits for the box, takes its picture and presses Enter until it
    // is gone: on a loaded machine a first key can come before the box takes it.
    const std::string find = "xdotool search --onlyvisible --name '^About Decoder A$'";
    const std::string user =
        "(for i in $(seq 600); do w=$(" + find + " | head -n 1); [ -n \"$w\" ] && break; sleep 0.1; done; "
        "[ -n \"$w\" ] || exit 0; sleep 0.5; import -window \"$w\" '" + shot + "'; "
        "for i in $(seq 100); do " + find + " || break; xdotool windowfocus --sync \"$w\" key Return; sleep 0.3; done"
        ") >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(user.c_str()), 0);
    EXPECT_TRUE(box->Show("About Decoder A", "Decoder A 1.0\nDecodes the fixture's audio."));
    EXPECT_TRUE(std::filesystem::exists(shot));
}

}  // namespace
}  // namespace quelmar::test
