// SPDX-License-Identifier: MIT
// A host that runs wxWidgets itself and owns a window, opening the settings
// dialog from it on the virtual display of run-with-xvfb.sh: the dialog belongs
// to the host's window and opens centred on it. A program of its own, since the
// host's toolkit starts before any dialog and stays for the whole process.
#include <gtest/gtest.h>

#include <wx/wx.h>

#include <cstdlib>
#include <string>

#include "core/platform/Platform.h"
#include "ui/DialogFixtures.h"
#include "ui/DialogModule.h"

namespace quelmar::test {
namespace {

using namespace ui;

struct Seen {
    int rect[4] = {};
    bool shown = false;
};

// Lets the toolkit handle what is pending, for a moment.
void Settle() {
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(15);
    }
}

TEST(WxHost, TheSettingsDialogOpensCentredOnTheHostsWindow) {
    std::string marker;
    if (!platform::GetEnvironment("QUELMAR_TEST_XVFB", &marker))
        GTEST_SKIP() << "needs the virtual display of tests/ui/run-with-xvfb.sh (ctest runs it as ui_wx_host_xvfb)";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool (Debian package xdotool)";

    static int argc = 1;
    static char name[] = "test-host";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv));

    DialogPlugins plugins;
    plugins.Start({"dialog_decoder_a", "dialog_encoder"});

    // Off the middle of the screen, so that centring on the screen shows.
    auto* host = new wxFrame(nullptr, wxID_ANY, "Test host", wxPoint(30, 40), wxSize(700, 500));
    auto* button = new wxButton(host, wxID_ANY, "Settings");
    host->Show();
    Settle();
    // The window manager's part: the host's window gets the keyboard focus.
    EXPECT_EQ(std::system("xdotool search --sync --onlyvisible --name '^Test host$' windowfocus --sync "
                          ">/dev/null 2>&1"),
              0);
    button->SetFocus();
    Settle();
    const wxRect hostRect = host->GetScreenRect();

    platform::ModuleHandle module =
        platform::LoadModule(platform::JoinPath(platform::OwnModuleFolder(), kDialogModuleFile), nullptr);
    ASSERT_TRUE(module);
    auto setHook = reinterpret_cast<DialogTestHookEntry>(platform::FindSymbol(module, kDialogTestHookEntry));
    ASSERT_TRUE(setHook);
    Seen seen;
    setHook(
        [](void* context, IDialogAutomation* dialog) {
            auto& s = *static_cast<Seen*>(context);
            dialog->Settle();
            s.shown = true;
            dialog->ScreenRect(&s.rect[0], &s.rect[1], &s.rect[2], &s.rect[3]);
            dialog->Click(kIdCancel);
        },
        &seen);
    Ptr<IConfigurable> configurable = Query<IConfigurable>(plugins.manager);
    ASSERT_TRUE(configurable);
    EXPECT_FALSE(configurable->Configure());
    setHook(nullptr, nullptr);

    ASSERT_TRUE(seen.shown);
    // Twice the distance between the two centres, in the screen's pixels (the
    // toolkit's scale is 1 here).
    EXPECT_LE(std::abs((2 * seen.rect[0] + seen.rect[2]) - (2 * hostRect.x + hostRect.width)), 3)
        << seen.rect[0] << "+" << seen.rect[2] << " in " << hostRect.x << "+" << hostRect.width;
    EXPECT_LE(std::abs((2 * seen.rect[1] + seen.rect[3]) - (2 * hostRect.y + hostRect.height)), 3)
        << seen.rect[1] << "+" << seen.rect[3] << " in " << hostRect.y << "+" << hostRect.height;

    host->Destroy();
    Settle();
    plugins.Stop();
    // The toolkit stays up to the end of the process, as in a host.
}

}  // namespace
}  // namespace quelmar::test
