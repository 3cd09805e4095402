// SPDX-License-Identifier: MIT
// The native settings dialog, opened through the manager's Configure and driven
// from a second thread with the messages its controls would send.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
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
    // Looks every 10 ms for at most 1000 rounds, so a dialog that never appears costs roughly ten
    // seconds and then gives null.
    for (int i = 0; i < 1000; ++i) {
        // "#32770" is the class Windows gives to dialog boxes, so another kind of window with the
        // same caption does not match.
        HWND found = FindWindowA("#32770", caption);
        if (found && IsWindowVisible(found)) return found;
        Sleep(10);
    }
    return nullptr;
}

// Waits up to about ten seconds and reports whether the handle has stopped naming a window. A
// handle that is already gone returns true at once.
bool WaitUntilGone(HWND window) {
    for (int i = 0; i < 1000 && IsWindow(window); ++i) Sleep(10);
    return !IsWindow(window);
}

// Reads one cell of a list view. The message carries a pointer to a local buffer, which works
// because the driving thread and the dialog live in the same process. Text beyond 255 characters
// is cut.
std::string ItemText(HWND list, int row, int column) {
    char text[256] = {};
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

// Collects column 0 from top to bottom. A list that is empty or already destroyed answers the
// count with 0 and so gives an empty vector.
Names RowNames(HWND list) {
    Names names;
    const int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) names.push_back(ItemText(list, row, 0));
    return names;
}

// What the driving thread saw, checked on the test's thread.
struct Script {
    // The first two fields are instructions, set before the driving thread starts. The rest are
    // results written by Drive without a lock, so the test may read them only after Join.
    bool closeWithOk = true;
    bool visitArtistTitle = true;
    bool found = false;
    Names tabs;
    Names before, after;
    bool moveDownEnabled = false;
    // Starts as true, the value the test rejects, so that a script which never got as far as
    // looking cannot pass.
    bool noPluginsShown = true;
    std::string vendor, fileName;
    Names comboItems;
    bool artistTitleClosed = false;
    bool settingsDisabledMeanwhile = false;
};

// Posted rather than sent: a sent WM_COMMAND returns only after its handler does, and a handler
// that runs another dialog would block the very thread that has to operate that dialog.
void Click(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Thread body that plays one fixed session: read the tabs and rows, move the first row down,
// switch tabs, optionally visit the artist/title dialog, then close. If the settings dialog never
// shows, it returns with `found` still false and the other results at their defaults.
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
    // The rows have to be read before the move below, since this is the order that `after` is
    // compared with.
    s.before = RowNames(list);
    s.vendor = ItemText(list, 0, 1);
    s.fileName = ItemText(list, 0, 2);

    // A click on the first row, then on "Move Down".
    LVITEMA state = {};
    // Only the bits named in stateMask are changed, so the same two flags go into both fields. The
    // list view tells its parent about the change, which lets the dialog update its buttons before
    // the next line looks at one.
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    s.moveDownEnabled = IsWindowEnabled(GetDlgItem(settings, kIdMoveDown)) != FALSE;
    // Sent, not posted, so the handler has finished by the time the rows are read again.
    SendMessageA(settings, WM_COMMAND, MAKEWPARAM(kIdMoveDown, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(settings, kIdMoveDown)));
    s.after = RowNames(list);

    // A click on the second tab.
    SendMessageA(tabs, TCM_SETCURSEL, 1, 0);
    // TCM_SETCURSEL changes the tab without notifying the parent. The TCN_SELCHANGE that a real
    // click would cause is therefore built by hand, after the selection is already the new one.
    NMHDR change = {tabs, static_cast<UINT_PTR>(kIdTabs), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageA(settings, WM_NOTIFY, kIdTabs, reinterpret_cast<LPARAM>(&change));

    if (s.visitArtistTitle) {
        Click(settings, kIdArtistTitle);
        if (HWND artistTitle = WaitForDialog("Get artist/title information")) {
            // Has to be read while the second dialog is open, as a modal dialog keeps its owner
            // disabled just for that time.
            s.settingsDisabledMeanwhile = !IsWindowEnabled(settings);
            HWND combo = GetDlgItem(artistTitle, kIdFormatCombo);
            const int items = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < items; ++i) {
                // CB_GETLBTEXT is given no buffer size, so the array must hold the longest entry
                // with its terminator; the formats expected here have 36 characters.
                char text[128] = {};
                SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                s.comboItems.push_back(text);
            }
            SendMessageA(GetDlgItem(artistTitle, kIdRadioFileName), BM_CLICK, 0, 0);
            // Setting the selection by message sends the dialog no CBN_SELCHANGE, so the choice
            // has to be picked up from the combo box itself when OK is handled.
            SendMessageA(combo, CB_SETCURSEL, 1, 0);
            Click(artistTitle, kIdOk);
            s.artistTitleClosed = WaitUntilGone(artistTitle);
        }
    }
    // Also reached when the artist/title dialog did not appear, because Configure on the test's
    // thread returns only once the settings dialog ends.
    Click(settings, s.closeWithOk ? kIdOk : kIdCancel);
}

// Wine without a display and without its null graphics driver creates no window.
bool CanCreateWindows() {
    // Uses the predefined STATIC class, so nothing has to be registered, and leaves out
    // WS_VISIBLE, so the probe never shows on the screen.
    HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!probe) return false;
    DestroyWindow(probe);
    return true;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave just the helper and the test would go on.
#define SKIP_WITHOUT_WINDOWS()                                                                     \
    if (!CanCreateWindows())                                                                       \
    GTEST_SKIP() << "no window driver: run with a display, or set Wine's null graphics driver "    \
                    "(HKCU\\Software\\Wine\\Drivers Graphics=null)"

// Plays the whole script with OK at the end and compares three things: what the dialog showed,
// what the manager had before, and what it keeps afterwards.
TEST(Win32Dialog, ConfigureShowsTheNativeDialogAndKeepsTheUsersChoices) {
    SKIP_WITHOUT_WINDOWS();
    DialogPlugins plugins;
    plugins.Start({"dialog_decoder_a", "dialog_decoder_b", "dialog_encoder"});
    // Starts from source 0 and format 0, so that the 2 and 1 checked at the end show the choices
    // made in the dialog.
    plugins.Core().ArtistTitle().Set(0, 0);
    // The starting order is read instead of assumed. The checks below are written relative to it
    // and hold whichever decoder comes first.
    const Names initial = plugins.DecoderOrder();
    ASSERT_EQ(initial.size(), 2u);

    Ptr<IConfigurable> configurable = Query<IConfigurable>(plugins.manager);
    ASSERT_TRUE(configurable);
    Script script;
    // The thread has to be running before Configure, which blocks this one until the dialog ends.
    // Join must come before any look at `script`, both for its values and because the thread holds
    // a pointer to this local.
    platform::Thread driver(Drive, &script);
    const bool closed = configurable->Configure();
    driver.Join();

    // Fatal, because without a dialog the remaining fields hold just their defaults and would add
    // misleading failures.
    ASSERT_TRUE(script.found) << "the settings dialog did not appear";
    EXPECT_TRUE(closed);
    EXPECT_EQ(script.tabs, (Names{"Decoders", "Encoders"}));
    EXPECT_FALSE(script.noPluginsShown);
    EXPECT_EQ(script.before, initial);
    // Column 2 of the first row must belong to the decoder that came first: with an initial order
    // of Decoder B, Decoder A, the expected file is that of dialog_decoder_b.
    EXPECT_EQ(script.fileName, DialogPlugins::FileName(initial[0] == "Decoder A" ? "dialog_decoder_a"
                                                                                 : "dialog_decoder_b"));
    EXPECT_TRUE(script.moveDownEnabled);
    EXPECT_EQ(script.after, (Names{initial[1], initial[0]}));
    EXPECT_EQ(script.comboItems,
              (Names{"<ARTIST> <delimiter> <TITLE> . <ext>", "<TITLE> <delimiter> <ARTIST> . <ext>"}));
    EXPECT_TRUE(script.artistTitleClosed);
    EXPECT_TRUE(script.settingsDisabledMeanwhile);
    EXPECT_EQ(plugins.DecoderOrder(), script.after);
    EXPECT_EQ(plugins.Core().ArtistTitle().Get().source, 2);
    EXPECT_EQ(plugins.Core().ArtistTitle().Get().format, 1);
}

// Cancelling the settings dialog must also drop what was confirmed in the artist/title dialog
// opened from it.
TEST(Win32Dialog, EscapeLeavesTheArtistTitleValues) {
    SKIP_WITHOUT_WINDOWS();
    DialogPlugins plugins;
    plugins.Start({"dialog_decoder_a", "dialog_encoder"});
    plugins.Core().ArtistTitle().Set(1, 0);
    Ptr<IConfigurable> configurable = Query<IConfigurable>(plugins.manager);
    Script script;
    // The script still selects source 2 and format 1 and presses OK in the inner dialog. Because
    // the outer one then gets kIdCancel, the manager must be left with 1 and 0.
    script.closeWithOk = false;
    platform::Thread driver(Drive, &script);
    EXPECT_FALSE(configurable->Configure());
    driver.Join();
    ASSERT_TRUE(script.found);
    EXPECT_EQ(plugins.Core().ArtistTitle().Get().source, 1);
    EXPECT_EQ(plugins.Core().ArtistTitle().Get().format, 0);
}

// ---- Real input. SendInput puts mouse and key events into the system's input
// queue, from a second thread, as a user's hand would; each step then waits
// for what it must change (a tab, a row, a call into a fixture plug-in). The
// effects are checked through the fixtures' call counts and the decoder order
// the manager keeps.

// Waits until `done` holds, for a few seconds at most.
template <class Condition>
bool WaitFor(Condition done) {
    // 500 rounds of 10 ms make about five seconds. The condition runs repeatedly on the calling
    // thread, so it must not change anything; the last call after the loop catches a change made
    // during the final sleep.
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        Sleep(10);
    }
    return done();
}

void SendMouse(DWORD flags) {
    // With no movement flag and zero offsets, the event takes effect wherever the cursor is, which
    // is why ClickAt places the cursor first.
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

// Clicks (`clicks` times) in the middle of a rectangle given in screen pixels.
void ClickAt(const RECT& rect, int clicks = 1) {
    SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    // The clicks follow each other without a pause and at the same point, so two of them fall
    // within the system's double-click time and count as a double-click.
    for (int i = 0; i < clicks; ++i) {
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        SendMouse(MOUSEEVENTF_LEFTUP);
    }
}

RECT ScreenRect(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

// A tab's or a row's rectangle in screen pixels.
RECT PartRect(HWND control, UINT message, int part) {
    // The tab control and the list view both answer in the control's own client coordinates, so
    // one function serves TCM_GETITEMRECT and LVM_GETITEMRECT.
    RECT rect = {};
    // LVM_GETITEMRECT reads from `left` which part of the row is wanted before it overwrites the
    // rectangle. The label is asked for so that the middle of the result lies on the item's text.
    if (message == LVM_GETITEMRECT) rect.left = LVIR_LABEL;
    SendMessageA(control, message, part, reinterpret_cast<LPARAM>(&rect));
    // A RECT is treated as two points, hence the 2, and a null target means the screen. With the
    // client area at (100, 50), a rectangle from (2, 3) to (42, 19) becomes (102, 53) to (142,
    // 69).
    MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Presses the keys in order and lets them go in reverse.
void Keys(std::initializer_list<WORD> keys) {
    // For Ctrl, Shift, Tab this builds six events: Ctrl, Shift and Tab down, then Tab, Shift and
    // Ctrl up. They go out in one SendInput call, so that no other input can come between them and
    // no modifier stays pressed.
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *--it;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// GetFocus reports on the calling thread's own windows, and these tests ask from the driving
// thread. The focus is therefore looked up through the thread that owns the dialog.
HWND FocusOf(HWND dialog) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) ? info.hwndFocus : nullptr;
}

int CurrentTab(HWND dialog) { return static_cast<int>(SendDlgItemMessageA(dialog, kIdTabs, TCM_GETCURSEL, 0, 0)); }
// Searching from -1 includes row 0. The result is -1 when no row has the focus.
int FocusedRow(HWND dialog) {
    return static_cast<int>(SendDlgItemMessageA(dialog, kIdList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

// Gives the row's present position, or -1 when the name is not listed. Ask again after a move, as
// the index then belongs to another row.
int RowOf(HWND dialog, const std::string& name) {
    const Names rows = RowNames(GetDlgItem(dialog, kIdList));
    for (size_t row = 0; row < rows.size(); ++row)
        if (rows[row] == name) return static_cast<int>(row);
    return -1;
}

// Whether the static text `text` of the dialog is as wide as its text drawn in
// its font.
bool LabelFits(HWND dialog, const char* text) {
    // The label is looked up by its text because the templates give static labels the id -1, which
    // GetDlgItem cannot tell apart.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char shown[128] = {};
        GetWindowTextA(child, shown, sizeof shown);
        if (std::string(shown) != text) continue;
        HDC dc = GetDC(child);
        // A fresh device context has the system font selected, so the control's own font must go
        // in before measuring. The old one is put back before the context is released.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(child, WM_GETFONT, 0, 0)));
        SIZE size = {};
        GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
        SelectObject(dc, old);
        ReleaseDC(child, dc);
        RECT client = {};
        GetClientRect(child, &client);
        // A client rectangle starts at 0, so `right` is its width.
        return client.right >= size.cx;
    }
    // A missing label counts as not fitting, so a changed text fails the test instead of passing
    // unnoticed.
    return false;
}

// Fixture for the tests with real input. Each test starts its plug-ins, hands Configure a function
// that plays the user, and checks the results after Configure has returned.
class Win32RealInput : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running, so the tests of this fixture need no
    // check of their own.
    void SetUp() override {
        if (!CanCreateWindows())
            GTEST_SKIP() << "no window driver: run with a display, or set Wine's null graphics driver";
    }

    // Runs `user` on a second thread against the settings dialog while the
    // test's thread runs Configure; true when the dialog ended with Close.
    template <class User>
    bool Configure(User user) {
        // The thread takes a plain function and one pointer, so its lambda cannot capture
        // anything; this struct carries the user's function in and `found` back out. It may live
        // on the stack because Join comes before the return.
        struct Run {
            User* user;
            bool found;
        } run = {&user, false};
        platform::Thread driver(
            [](void* context) {
                auto& r = *static_cast<Run*>(context);
                HWND settings = WaitForDialog("Quelmar settings");
                if (!settings) return;
                r.found = true;
                // Injected keys go to the window in the foreground, so the user's function must
                // not start before the dialog is there.
                SetForegroundWindow(settings);
                WaitFor([&] { return GetForegroundWindow() == settings; });
                (*r.user)(settings);
                // A dialog the input did not end is closed, so that the test goes on.
                if (IsWindow(settings) && !WaitUntilGone(settings)) {
                    ADD_FAILURE() << "the settings dialog is still open";
                    PostMessageA(settings, WM_COMMAND, IDCANCEL, 0);
                }
            },
            &run);
        Ptr<IConfigurable> configurable = Query<IConfigurable>(plugins.manager);
        // When the manager offers no IConfigurable, `closed` is false, no dialog opens, and the
        // driving thread gives up after its wait of about ten seconds, which then fails the check
        // on `found`.
        const bool closed = configurable && configurable->Configure();
        driver.Join();
        EXPECT_TRUE(run.found) << "the settings dialog did not appear";
        return closed;
    }

    int ConfigureCalls(const char* fixture) {
        int configure = 0, about = 0;
        plugins.Calls(fixture, &configure, &about);
        return configure;
    }
    int AboutCalls(const char* fixture) {
        int configure = 0, about = 0;
        plugins.Calls(fixture, &configure, &about);
        return about;
    }

    // Googletest builds a new fixture object for each test, so call counts and order do not carry
    // over between tests.
    DialogPlugins plugins;
};

TEST_F(Win32RealInput, MouseWorksOnEveryTabAndAfterTabChanges) {
    plugins.Start({"dialog_decoder_a", "dialog_decoder_b", "dialog_decoder_c", "dialog_encoder"});
    const Names initial = plugins.DecoderOrder();
    ASSERT_EQ(initial.size(), 3u);
    Names moved;
    // Filled in by the lambda on the driving thread and checked after Configure, whose Join
    // guarantees that the writing is over.
    RECT settingsRect = {}, artistTitleRect = {};
    bool labelFits = false;
    const bool closed = Configure([&](HWND dialog) {
        HWND tabs = GetDlgItem(dialog, kIdTabs);
        HWND list = GetDlgItem(dialog, kIdList);
        ClickAt(PartRect(tabs, TCM_GETITEMRECT, 1));
        EXPECT_TRUE(WaitFor([&] { return CurrentTab(dialog) == 1; }));
        // The new tab has no selected row yet, so there is nothing to configure. The click on row
        // 0 that follows is what enables the buttons.
        EXPECT_FALSE(Enabled(dialog, kIdConfigure));
        ClickAt(PartRect(list, LVM_GETITEMRECT, 0));
        EXPECT_TRUE(WaitFor([&] { return Enabled(dialog, kIdAbout); }));
        ClickAt(ScreenRect(GetDlgItem(dialog, kIdAbout)));
        EXPECT_TRUE(WaitFor([&] { return AboutCalls("dialog_encoder") == 1; }));

        ClickAt(PartRect(tabs, TCM_GETITEMRECT, 0));
        EXPECT_TRUE(WaitFor([&] { return CurrentTab(dialog) == 0; }));
        // A change of tab must drop the old selection; otherwise the buttons would still act on a
        // component that is no longer listed.
        EXPECT_FALSE(Enabled(dialog, kIdConfigure));
        EXPECT_FALSE(Enabled(dialog, kIdAbout));
        const int a = RowOf(dialog, "Decoder A");
        ClickAt(PartRect(list, LVM_GETITEMRECT, a));
        EXPECT_TRUE(WaitFor([&] { return FocusedRow(dialog) == a && Enabled(dialog, kIdConfigure); }));
        ClickAt(ScreenRect(GetDlgItem(dialog, kIdConfigure)));
        EXPECT_TRUE(WaitFor([&] { return ConfigureCalls("dialog_decoder_a") == 1; }));
        ClickAt(ScreenRect(GetDlgItem(dialog, kIdAbout)));
        EXPECT_TRUE(WaitFor([&] { return AboutCalls("dialog_decoder_a") == 1; }));
        // Picks a move that is possible from any of the three rows: row 0 goes down to 1, row 1
        // down to 2, and the last row, 2, goes up to 1. The button clicked below follows the same
        // choice.
        const int target = a == 2 ? 1 : a + 1;
        ClickAt(ScreenRect(GetDlgItem(dialog, a == 2 ? kIdMoveUp : kIdMoveDown)));
        EXPECT_TRUE(WaitFor([&] { return RowOf(dialog, "Decoder A") == target; }));
        moved = RowNames(list);
        // A double-click on a row configures its component.
        ClickAt(PartRect(list, LVM_GETITEMRECT, RowOf(dialog, "Decoder C")), 2);
        EXPECT_TRUE(WaitFor([&] { return ConfigureCalls("dialog_decoder_c") == 1; }));

        // Away from the middle of the screen, where the next dialog must not open.
        SetWindowPos(dialog, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Taken after the dialog was moved and before the second one opens, since the centring
        // check needs the position that the second dialog was placed against.
        settingsRect = ScreenRect(dialog);
        ClickAt(ScreenRect(GetDlgItem(dialog, kIdArtistTitle)));
        if (HWND artistTitle = WaitForDialog("Get artist/title information")) {
            artistTitleRect = ScreenRect(artistTitle);
            // Has to be measured while the dialog exists; the verdict is kept and checked later.
            labelFits = LabelFits(artistTitle, "Expected filename format");
            ClickAt(ScreenRect(GetDlgItem(artistTitle, kIdCancel)));
            EXPECT_TRUE(WaitUntilGone(artistTitle));
        } else {
            ADD_FAILURE() << "the artist/title dialog did not appear";
        }
        ClickAt(ScreenRect(GetDlgItem(dialog, kIdOk)));
        WaitUntilGone(dialog);
    });
    EXPECT_TRUE(closed);
    Names expected = initial;
    const size_t a = static_cast<size_t>(std::find(initial.begin(), initial.end(), "Decoder A") - initial.begin());
    // Repeats the move on the starting order. From Decoder B, Decoder A, Decoder C, `a` is 1, rows
    // 1 and 2 change places, and Decoder B, Decoder C, Decoder A is expected.
    std::swap(expected[a], expected[a == 2 ? 1 : a + 1]);
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(plugins.DecoderOrder(), expected);
    EXPECT_TRUE(labelFits) << "the label of the file name format is cut";
    // Centred on the settings dialog (twice the distance between the centres).
    EXPECT_LE(std::abs((artistTitleRect.left + artistTitleRect.right) - (settingsRect.left + settingsRect.right)), 3);
    // Sums of opposite edges avoid halving odd numbers. A limit of 3 on the doubled distance
    // allows the centres to be 1.5 pixels apart, which leaves room for rounding.
    EXPECT_LE(std::abs((artistTitleRect.top + artistTitleRect.bottom) - (settingsRect.top + settingsRect.bottom)), 3);
}

// Ctrl+Tab, Ctrl+Shift+Tab and Ctrl+PageDown/PageUp change kinds wherever the
// focus is; the list and the buttons work from the keyboard; Escape after
// leaving the Decoders tab keeps the order handed over then.
TEST_F(Win32RealInput, KeyboardReachesEveryKindAndButton) {
    plugins.Start({"dialog_decoder_a", "dialog_decoder_c", "dialog_encoder"});
    const Names initial = plugins.DecoderOrder();
    ASSERT_EQ(initial.size(), 2u);
    std::vector<int> tabs;
    const bool closed = Configure([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, kIdList);
        // Starting on tab 0 of two, these give 1, 0, 1, 0, 1, 0. The second and fourth step wrap
        // from the last tab to the first, the third and fifth from the first to the last. VK_NEXT
        // is Page Down and VK_PRIOR Page Up.
        const std::vector<std::vector<WORD>> switches = {{VK_CONTROL, VK_TAB},
                                                        {VK_CONTROL, VK_TAB},
                                                        {VK_CONTROL, VK_SHIFT, VK_TAB},
                                                        {VK_CONTROL, VK_NEXT},
                                                        {VK_CONTROL, VK_PRIOR},
                                                        {VK_CONTROL, VK_PRIOR}};
        for (const auto& keys : switches) {
            const int before = CurrentTab(dialog);
            // An initializer_list cannot be made from a vector at run time, so the two lengths in
            // use are written out.
            if (keys.size() == 2) Keys({keys[0], keys[1]});
            else Keys({keys[0], keys[1], keys[2]});
            WaitFor([&] { return CurrentTab(dialog) != before; });
            // A switch that did nothing is not reported here; it shows up as a repeated number in
            // the list compared at the end.
            tabs.push_back(CurrentTab(dialog));
        }
        EXPECT_EQ(RowNames(list), initial);
        // Tabs forward until the list has the focus. Waiting for each change keeps one press from
        // being judged by the focus before it, and the limit of 8 ends the loop if the list is
        // never reached.
        for (int i = 0; i < 8 && FocusOf(dialog) != list; ++i) {
            HWND before = FocusOf(dialog);
            Keys({VK_TAB});
            WaitFor([&] { return FocusOf(dialog) != before; });
        }
        EXPECT_EQ(FocusOf(dialog), list);
        Keys({VK_HOME});  // the first row
        // This wait matters for the next key: dialog navigation passes over disabled controls, so
        // Shift+Tab reaches "Move Down" only once a row is selected and the button is enabled.
        EXPECT_TRUE(WaitFor([&] { return Enabled(dialog, kIdMoveDown); }));
        Keys({VK_SHIFT, VK_TAB});  // back to "Move Down"
        EXPECT_TRUE(WaitFor([&] { return FocusOf(dialog) == GetDlgItem(dialog, kIdMoveDown); }));
        Keys({VK_SPACE});
        EXPECT_TRUE(WaitFor([&] { return RowNames(list) == Names{initial[1], initial[0]}; }));
        for (int i = 0; i < 8 && FocusOf(dialog) != GetDlgItem(dialog, kIdConfigure); ++i) {
            HWND before = FocusOf(dialog);
            Keys({VK_SHIFT, VK_TAB});
            WaitFor([&] { return FocusOf(dialog) != before; });
        }
        Keys({VK_SPACE});  // the moved row's component
        // The row that was first is still the selected one after its move, so it is that decoder's
        // count which must rise, not that of the row now on top.
        EXPECT_TRUE(WaitFor([&] {
            return ConfigureCalls(initial[0] == "Decoder A" ? "dialog_decoder_a" : "dialog_decoder_c") == 1;
        }));
        Keys({VK_CONTROL, VK_TAB});  // leaving the Decoders tab hands the order over
        EXPECT_TRUE(WaitFor([&] { return CurrentTab(dialog) == 1; }));
        Keys({VK_ESCAPE});
        WaitUntilGone(dialog);
    });
    // Escape makes Configure report false, yet the new order below must remain, because it was
    // handed over at the tab change.
    EXPECT_FALSE(closed);
    EXPECT_EQ(tabs, (std::vector<int>{1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(plugins.DecoderOrder(), (Names{initial[1], initial[0]}));
}

// Space on "Move Down", twice: the row goes down twice, the focus stays on the
// move buttons (on "Move Up" once the row is last), and the dialog stays open.
TEST_F(Win32RealInput, MoveDownTwiceByKeyboard) {
    plugins.Start({"dialog_decoder_a", "dialog_decoder_b", "dialog_decoder_c"});
    const Names initial = plugins.DecoderOrder();
    ASSERT_EQ(initial.size(), 3u);
    // With A, B, C at the start, the first Space gives B, A, C and the second B, C, A.
    const Names once{initial[1], initial[0], initial[2]};
    const Names twice{initial[1], initial[2], initial[0]};
    Names shown;
    // Kept for comparison after the dialog has gone; by then the handles serve as plain values and
    // no longer name windows.
    HWND focusOnce = nullptr, focusTwice = nullptr, moveDown = nullptr, moveUp = nullptr;
    bool open = false;
    const bool closed = Configure([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, kIdList);
        moveDown = GetDlgItem(dialog, kIdMoveDown);
        moveUp = GetDlgItem(dialog, kIdMoveUp);
        for (int i = 0; i < 8 && FocusOf(dialog) != list; ++i) {
            HWND before = FocusOf(dialog);
            Keys({VK_TAB});
            WaitFor([&] { return FocusOf(dialog) != before; });
        }
        Keys({VK_HOME});  // the first row
        EXPECT_TRUE(WaitFor([&] { return Enabled(dialog, kIdMoveDown); }));
        Keys({VK_SHIFT, VK_TAB});
        EXPECT_TRUE(WaitFor([&] { return FocusOf(dialog) == moveDown; }));
        Keys({VK_SPACE});
        EXPECT_TRUE(WaitFor([&] { return RowNames(list) == once; }));
        focusOnce = FocusOf(dialog);
        Keys({VK_SPACE});
        // Ends on either outcome, so a dialog closed by the second Space does not cost the full
        // wait. The rows then read as empty.
        WaitFor([&] { return !IsWindow(dialog) || RowNames(list) == twice; });
        shown = RowNames(list);
        // In the last place the row cannot go further down, so the focus is expected on "Move Up",
        // where the keyboard still has an effect.
        focusTwice = FocusOf(dialog);
        open = IsWindow(dialog) && IsWindowVisible(dialog);
        if (open) ClickAt(ScreenRect(GetDlgItem(dialog, kIdOk)));
        WaitUntilGone(dialog);
    });
    EXPECT_TRUE(open) << "the second Space closed the dialog";
    EXPECT_TRUE(closed);
    EXPECT_EQ(shown, twice);
    EXPECT_EQ(focusOnce, moveDown);
    EXPECT_EQ(focusTwice, moveUp);
    EXPECT_EQ(plugins.DecoderOrder(), twice);
}

// A host that owns a window opens the dialog from it: the dialog belongs to
// that window, is centred on it, and keeps it disabled while it runs.
TEST_F(Win32RealInput, OpensCentredOnTheHostsWindow) {
    plugins.Start({"dialog_decoder_a", "dialog_encoder"});
    // Off the middle of the screen, so that centring on the screen shows.
    HWND host = CreateWindowExA(0, "STATIC", "Test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 40, 700, 500,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(host);
    // Configure is given no window, so making the host the foreground and active window is how the
    // test offers it as owner. The host belongs to this thread, the same one that runs Configure.
    SetForegroundWindow(host);
    SetActiveWindow(host);
    const RECT hostRect = ScreenRect(host);
    RECT dialogRect = {};
    HWND owner = nullptr;
    bool hostDisabled = false;
    Configure([&](HWND dialog) {
        dialogRect = ScreenRect(dialog);
        owner = GetWindow(dialog, GW_OWNER);
        // Read while the dialog is still open, since the host must be usable again once Configure
        // returns.
        hostDisabled = !IsWindowEnabled(host);
        Keys({VK_ESCAPE});
        WaitUntilGone(dialog);
    });
    // Must be read before the host is destroyed, as a handle without a window counts as not
    // enabled.
    const bool hostEnabledAfter = IsWindowEnabled(host) != FALSE;
    DestroyWindow(host);
    EXPECT_EQ(owner, host);
    EXPECT_TRUE(hostDisabled);
    EXPECT_TRUE(hostEnabledAfter);
    // Twice the distance between the two centres.
    EXPECT_LE(std::abs((dialogRect.left + dialogRect.right) - (hostRect.left + hostRect.right)), 3)
        << dialogRect.left << " " << dialogRect.right << " in " << hostRect.left << " " << hostRect.right;
    EXPECT_LE(std::abs((dialogRect.top + dialogRect.bottom) - (hostRect.top + hostRect.bottom)), 3)
        << dialogRect.top << " " << dialogRect.bottom << " in " << hostRect.top << " " << hostRect.bottom;
}

}  // namespace
}  // namespace quelmar::test
