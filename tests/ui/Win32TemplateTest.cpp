// SPDX-License-Identifier: MIT
// The resources the native dialogs are built from, read back from the module as
// the system sees them: templates 6000 and 6004 control by control, and bitmap
// 6001.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/DialogView.h"

namespace quelmar::test {
namespace {

using namespace ui;

// One control as stored in the template. Position and size are in dialog units, which depend on
// the font, and not in pixels.
struct Control {
    int id;
    std::string className;  // in capitals
    std::string text;
    int x, y, width, height;
    DWORD style;
};

// Point size and font stay 0 and empty when the template does not carry DS_SETFONT.
struct Template {
    DWORD style = 0;
    int width = 0, height = 0;
    std::string caption;
    int pointSize = 0;
    std::string font;
    std::vector<Control> controls;
};

// Reads a zero-terminated UTF-16 text or a 0xFFFF-prefixed ordinal.
std::string ReadNameOrOrdinal(const WORD*& p) {
    // Moves `p` past what it read, so successive calls walk through the template. The words
    // 0xFFFF, 0x0080 give "#128", and a single zero word gives an empty text.
    if (*p == 0xFFFF) {
        const WORD ordinal = p[1];
        p += 2;
        return "#" + std::to_string(ordinal);
    }
    // Keeps the low byte of each UTF-16 unit, which is enough for the ASCII texts compared here.
    std::string text;
    while (*p) text += static_cast<char>(*p++ & 0xFF);
    ++p;
    return text;
}

// A predefined class may be stored by ordinal or by name, in any case.
std::string ClassName(std::string name) {
    static const char* const predefined[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
    // The position in the table is the ordinal less 0x80, so the order of the names matters:
    // "#128" is BUTTON, "#129" EDIT and "#133" COMBOBOX.
    for (int i = 0; i < 6; ++i)
        if (name == "#" + std::to_string(0x80 + i)) return predefined[i];
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return name;
}

const WORD* AlignDword(const WORD* p) {
    // Rounds the address up to a multiple of four: one ending in 6 becomes 8, and one already at 8
    // stays there.
    return reinterpret_cast<const WORD*>((reinterpret_cast<UINT_PTR>(p) + 3) & ~UINT_PTR(3));
}

HMODULE OwnModule() {
    HMODULE self = nullptr;
    // Finds the module that contains this function's own code. The reference count is left alone,
    // so the handle must not be freed.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnModule), &self);
    return self;
}

// Walks the packed template from the resource: fixed header, three texts, optional font, then the
// controls. Each part begins where the last one ended, so the reads must keep this order. Returns
// false when the resource is missing or in the extended form.
bool LoadTemplate(int id, Template* out) {
    HRSRC found = FindResourceA(OwnModule(), MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_DIALOG));
    if (!found) return false;
    const auto* header = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(OwnModule(), found)));
    // An extended template begins with the words 1 and 0xFFFF; read as a plain header, the second
    // one lands in the high half of `style`.
    if (!header || HIWORD(header->style) == 0xFFFF) return false;  // the extended form is not used
    out->style = header->style;
    out->width = header->cx;
    out->height = header->cy;
    const WORD* p = reinterpret_cast<const WORD*>(header + 1);
    ReadNameOrOrdinal(p);  // menu
    ReadNameOrOrdinal(p);  // class
    out->caption = ReadNameOrOrdinal(p);
    // The size and font name are present just with this style. Reading them without it would
    // consume the start of the first control.
    if (header->style & DS_SETFONT) {
        out->pointSize = *p++;
        out->font = ReadNameOrOrdinal(p);
    }
    for (int i = 0; i < header->cdit; ++i) {
        // Each control begins on a four-byte boundary, while the texts before it may end on any
        // word.
        p = AlignDword(p);
        const auto* item = reinterpret_cast<const DLGITEMTEMPLATE*>(p);
        Control control;
        // The id is stored as an unsigned word; going through short turns 0xFFFF into the -1 used
        // for static labels.
        control.id = static_cast<short>(item->id);
        control.x = item->x;
        control.y = item->y;
        control.width = item->cx;
        control.height = item->cy;
        control.style = item->style;
        p = reinterpret_cast<const WORD*>(item + 1);
        control.className = ClassName(ReadNameOrOrdinal(p));
        control.text = ReadNameOrOrdinal(p);
        const WORD extra = *p++;
        p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);
        out->controls.push_back(control);
    }
    return true;
}

// What each control must have and must not have.
struct Expected {
    int id;
    const char* className;
    const char* text;
    int x, y, width, height;
    // Style bits that must be set and bits that must be clear. Bits named in neither are not
    // checked.
    DWORD required, forbidden;
};

void ExpectControls(const Template& t, const std::vector<Expected>& expected) {
    // Stops here on a different count, because the loop indexes both lists with the same number.
    // Controls are compared by position, so their order is part of the check.
    ASSERT_EQ(t.controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Control& c = t.controls[i];
        const Expected& e = expected[i];
        SCOPED_TRACE("control " + std::to_string(i) + " (" + e.text + ")");
        EXPECT_EQ(c.id, e.id);
        EXPECT_EQ(c.className, e.className);
        EXPECT_EQ(c.text, e.text);
        EXPECT_EQ(c.x, e.x);
        EXPECT_EQ(c.y, e.y);
        EXPECT_EQ(c.width, e.width);
        EXPECT_EQ(c.height, e.height);
        // Compares with the whole mask, so one missing bit is enough to fail, while a mask of 0
        // always passes.
        EXPECT_EQ(c.style & e.required, e.required) << std::hex << c.style;
        EXPECT_EQ(c.style & e.forbidden, 0u) << std::hex << c.style;
    }
}

constexpr DWORD kDialogStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
const char kButton[] = "BUTTON";
const char kStatic[] = "STATIC";
const char kComboBox[] = "COMBOBOX";

TEST(Win32Templates, SettingsDialogTemplate) {
    Template t;
    ASSERT_TRUE(LoadTemplate(kSettingsTemplate, &t));
    EXPECT_EQ(t.style & kDialogStyle, kDialogStyle);
    EXPECT_EQ(t.width, 381);
    EXPECT_EQ(t.height, 196);
    EXPECT_EQ(t.caption, "Quelmar settings");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.font, "MS Sans Serif");
    // The last two columns are the styles a control must have and must not have:
    // a shown control has WS_VISIBLE among the first, a hidden one among the second.
    const DWORD visible = WS_VISIBLE;
    // The order is also the Tab order. "Move Down" stands directly before the list, and the
    // keyboard tests rely on that when Shift+Tab leads from the list to the button.
    ExpectControls(t, {
        {kIdOk, kButton, "Close", 293, 177, 80, 14, BS_DEFPUSHBUTTON | visible, WS_DISABLED},
        {kIdConfigure, kButton, "Configure...", 8, 154, 80, 14, WS_DISABLED | visible, BS_DEFPUSHBUTTON},
        {kIdAbout, kButton, "About...", 90, 154, 80, 14, WS_DISABLED | visible, BS_DEFPUSHBUTTON},
        {kIdArtistTitle, kButton, "Artist/Title information source...", 8, 177, 162, 14, visible, WS_DISABLED},
        {kIdMoveUp, kButton, "Move Up", 211, 153, 80, 14, WS_DISABLED, visible},
        {kIdMoveDown, kButton, "Move Down", 293, 153, 80, 14, WS_DISABLED, visible},
        {kIdList, "SYSLISTVIEW32", "", 8, 20, 365, 129,
         LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_BORDER | visible, LVS_SORTASCENDING},
        {kIdTabs, "SYSTABCONTROL32", "", 3, 3, 375, 170, visible, WS_DISABLED},
        {kIdNoPlugins, kStatic, "No plugins are found", 75, 81, 231, 8, SS_CENTER, visible},
    });
}

TEST(Win32Templates, ArtistTitleDialogTemplate) {
    Template t;
    ASSERT_TRUE(LoadTemplate(kArtistTitleTemplate, &t));
    EXPECT_EQ(t.style & kDialogStyle, kDialogStyle);
    EXPECT_EQ(t.width, 288);
    EXPECT_EQ(t.height, 106);
    EXPECT_EQ(t.caption, "Get artist/title information");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.font, "MS Sans Serif");
    // The first radio button has WS_GROUP and the next two must not, which makes the three one
    // group where selecting one clears the others.
    const DWORD radio = BS_AUTORADIOBUTTON | BS_MULTILINE;
    ExpectControls(t, {
        {kIdOk, kButton, "OK", 181, 88, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
        {kIdCancel, kButton, "Cancel", 234, 88, 50, 14, WS_TABSTOP, BS_DEFPUSHBUTTON},
        {kIdRadioCombined, kButton,
         "From the file information block (for example ID3 tag) if available, otherwise from file name (if "
         "the filename is formatted",
         5, 2, 281, 20, radio | WS_GROUP, WS_TABSTOP},
        {kIdRadioInfoBlock, kButton, "Always from the file information block", 5, 27, 176, 11, radio,
         WS_TABSTOP | WS_GROUP},
        {kIdRadioFileName, kButton, "Always from the file name", 5, 46, 179, 13, radio, WS_TABSTOP | WS_GROUP},
        {kIdFormatCombo, kComboBox, "", 126, 66, 159, 96, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, CBS_SORT},
        {-1, kStatic, "Expected filename format", 5, 68, 80, 8, WS_GROUP, 0},
        {-1, kStatic, "", 0, 83, 300, 1, SS_ETCHEDHORZ, 0},
    });
}

TEST(Win32Templates, KindPicturesAreFiveSixteenColourPictures) {
    // LR_CREATEDIBSECTION keeps the bitmap's own colour depth. Without it the picture would be
    // converted to the screen's format and the 4 bits per pixel could not be checked.
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(OwnModule(), MAKEINTRESOURCEA(kKindPictures), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_TRUE(bitmap);
    DIBSECTION dib = {};
    // GetObject fills a whole DIBSECTION only for a DIB section; for another bitmap it returns a
    // smaller size.
    ASSERT_EQ(GetObjectA(bitmap, sizeof dib, &dib), static_cast<int>(sizeof dib));
    EXPECT_EQ(dib.dsBm.bmWidth, 100);
    EXPECT_EQ(dib.dsBm.bmHeight, 16);
    EXPECT_EQ(dib.dsBmih.biBitCount, 4);
    // White, the transparent colour, fills the corners of every picture.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    // The strip is 100 pixels wide, so the five pictures are 20 wide and start at 0, 20, 40, 60
    // and 80. The top left pixel of each is sampled.
    for (int picture = 0; picture < 5; ++picture)
        EXPECT_EQ(GetPixel(dc, picture * 20, 0), RGB(255, 255, 255)) << picture;
    EXPECT_NE(GetPixel(dc, 10, 8), RGB(255, 255, 255));  // the decoder's disc and arrow
    // A bitmap cannot be deleted while it is selected into a device context, so the previous one
    // goes back in first.
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

// The shipped library carries the same resources as this test program.
TEST(Win32Templates, TheLibraryCarriesTheResources) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    ASSERT_GT(length, 0u);
    std::string library(path, length);
    // Replaces the program's file name and keeps the folder with its separator, so the library is
    // expected next to the test program.
    library = library.substr(0, library.find_last_of("\\/") + 1) + "quelmar.dll";
    // Loaded as data, the library runs none of its code, and its resources can still be looked up.
    HMODULE module = LoadLibraryExA(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(module) << library;
    EXPECT_TRUE(FindResourceA(module, MAKEINTRESOURCEA(kSettingsTemplate), reinterpret_cast<LPCSTR>(RT_DIALOG)));
    EXPECT_TRUE(FindResourceA(module, MAKEINTRESOURCEA(kArtistTitleTemplate), reinterpret_cast<LPCSTR>(RT_DIALOG)));
    EXPECT_TRUE(FindResourceA(module, MAKEINTRESOURCEA(kKindPictures), reinterpret_cast<LPCSTR>(RT_BITMAP)));
    EXPECT_TRUE(FindResourceA(module, MAKEINTRESOURCEA(kArtistTitleTemplate), MAKEINTRESOURCEA(240)));
    EXPECT_TRUE(FindResourceA(module, MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_VERSION)));
    FreeLibrary(module);
}

}  // namespace
}  // namespace quelmar::test
