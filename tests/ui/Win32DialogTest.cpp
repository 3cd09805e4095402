// The native settings dialog, opened through the manager's Configure and driven
// from a second thread with the messages its controls would send.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/Platform.h"
#include "ui/DialogFixtures.h"
#include "ui/DialogView.h"

namespace quelmar::test {
namespace {

using namespace ui;
using Names = std::vector<std::string>;

// The dialog, once its initialization is done (it is shown only afterwards).
HWND WaitForDialog(const char* caption) {
    for (int i = 0; i < 1000; ++i) {
        HWND found = FindWindowA("#32770", caption);
        if (found && IsWindowVisible(found)) return found;
        Sleep(10);
    }
    return nullptr;
}

bool WaitUntilGone(HWND window) {
    for (int i = 0; i < 1000 && IsWindow(window); ++i) Sleep(10);
    return !IsWindow(window);
}

std::string ItemText(HWND list, int row, int column) {
    char text[256] = {};
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

Names RowNames(HWND list) {
    Names names;
    const int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) names.push_back(ItemText(list, row, 0));
    return names;
}

// What the driving thread saw, checked on the test's thread.
struct Script {
    bool closeWithOk = true;
    bool visitArtistTitle = true;
    bool found = false;
    Names tabs;
    Names before, after;
    bool moveDownEnabled = false;
    bool noPluginsShown = true;
    std::string vendor, fileName;
    Names comboItems;
    bool artistTitleClosed = false;
    bool settingsDisabledMeanwhile = false;
};

void Click(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void Drive(void* context) {
    Script& s = *static_cast<Script*>(context);
    HWND settings = WaitForDialog("Quelmar settings");
    if (!settings) return;
    s.found = true;
    HWND list = GetDlgItem(settings, kIdList);
    HWND tabs = GetDlgItem(settings, kIdTabs);
    const int tabCount = static_cast<int>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < tabCount; ++i) {
        char text[64] = {};
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(tabs, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
        s.tabs.push_back(text);
    }
    s.noPluginsShown = IsWindowVisible(GetDlgItem(settings, kIdNoPlugins)) != FALSE;
    s.before = RowNames(list);
    s.vendor = ItemText(list, 0, 1);
    s.fileName = ItemText(list, 0, 2);

    // A click on the first row, then on "Move Down".
    LVITEMA state = {};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    s.moveDownEnabled = IsWindowEnabled(GetDlgItem(settings, kIdMoveDown)) != FALSE;
    SendMessageA(settings, WM_COMMAND, MAKEWPARAM(kIdMoveDown, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(settings, kIdMoveDown)));
    s.after = RowNames(list);

    // A click on the second tab.
    SendMessageA(tabs, TCM_SETCURSEL, 1, 0);
    NMHDR change = {tabs, static_cast<UINT_PTR>(kIdTabs), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageA(settings, WM_NOTIFY, kIdTabs, reinterpret_cast<LPARAM>(&change));

    if (s.visitArtistTitle) {
        Click(settings, kIdArtistTitle);
        if (HWND artistTitle = WaitForDialog("Get artist/title information")) {
            s.settingsDisabledMeanwhile = !IsWindowEnabled(settings);
            HWND combo = GetDlgItem(artistTitle, kIdFormatCombo);
            const int items = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < items; ++i) {
                char text[128] = {};
                SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                s.comboItems.push_back(text);
            }
            SendMessageA(GetDlgItem(artistTitle, kIdRadioFileName), BM_CLICK, 0, 0);
            SendMessageA(combo, CB_SETCURSEL, 1, 0);
            Click(artistTitle, kIdOk);
            s.artistTitleClosed = WaitUntilGone(artistTitle);
        }
    }
    Click(settings, s.closeWithOk ? kIdOk : kIdCancel);
}

// Wine without a display and without its null graphics driver creates no window.
bool CanCreateWindows() {
    HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!probe) return false;
    DestroyWindow(probe);
    return true;
}

#define SKIP_WITHOUT_WINDOWS()                                                                     \
    if (!CanCreateWindows())                                                                       \
    GTEST_SKIP() << "no window driver: run with a display, or set Wine's null graphics driver "    \
                    "(HKCU\\Software\\Wine\\Drivers Graphics=null)"

TEST(Win32Dialog, ConfigureShowsTheNativeDialogAndKeepsTheUsersChoices) {
    SKIP_WITHOUT_WINDOWS();
    DialogPlugins plugins;
    plugins.Start({"dialog_decoder_a", "dialog_decoder_b", "dialog_encoder"});
    plugins.Core().SetArtistTitleSettings(0, 0);
    const Names initial = plugins.DecoderOrder();
    ASSERT_EQ(initial.size(), 2u);

    Ptr<IConfigurable> configurable = Query<IConfigurable>(plugins.manager);
    ASSERT_TRUE(configurable);
    Script script;
    platform::Thread driver(Drive, &script);
    const bool closed = configurable->Configure();
    driver.Join();

    ASSERT_TRUE(script.found) << "the settings dialog did not appear";
    EXPECT_TRUE(closed);
    EXPECT_EQ(script.tabs, (Names{"Decoders", "Encoders"}));
    EXPECT_FALSE(script.noPluginsShown);
    EXPECT_EQ(script.before, initial);
    EXPECT_EQ(script.fileName, DialogPlugins::FileName(initial[0] == "Decoder A" ? "dialog_decoder_a"
                                                                                 : "dialog_decoder_b"));
    EXPECT_TRUE(script.moveDownEnabled);
    EXPECT_EQ(script.after, (Names{initial[1], initial[0]}));
    EXPECT_EQ(script.comboItems,
              (Names{"<ARTIST> <delimiter> <TITLE> . <ext>", "<TITLE> <delimiter> <ARTIST> . <ext>"}));
    EXPECT_TRUE(script.artistTitleClosed);
    EXPECT_TRUE(script.settingsDisabledMeanwhile);
    EXPECT_EQ(plugins.DecoderOrder(), script.after);
    EXPECT_EQ(plugins.Core().ArtistTitleSource(), 2);
    EXPECT_EQ(plugins.Core().ArtistTitleFormat(), 1);
}

TEST(Win32Dialog, EscapeLeavesTheArtistTitleValues) {
    SKIP_WITHOUT_WINDOWS();
    DialogPlugins plugins;
    plugins.Start({"dialog_decoder_a", "dialog_encoder"});
    plugins.Core().SetArtistTitleSettings(1, 0);
    Ptr<IConfigurable> configurable = Query<IConfigurable>(plugins.manager);
    Script script;
    script.closeWithOk = false;
    platform::Thread driver(Drive, &script);
    EXPECT_FALSE(configurable->Configure());
    driver.Join();
    ASSERT_TRUE(script.found);
    EXPECT_EQ(plugins.Core().ArtistTitleSource(), 1);
    EXPECT_EQ(plugins.Core().ArtistTitleFormat(), 0);
}

}  // namespace
}  // namespace quelmar::test
