// The program's resources: strings, icons (and their drawing), templates by number, metrics.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/last_error.h"
#include "platform/user/user.h"
#include "tests/support/CanvasPixels.h"

namespace zelkar::test {
namespace {

// A square image filled with one colour, at 24 bits (blue, green, red bytes).
std::vector<BYTE> SolidBgr(int size, COLORREF colour) {
    // Pixels are laid out row after row, three bytes each, so size 48 gives 48 * 48 * 3 = 6912
    // bytes.
    std::vector<BYTE> bits;
    for (int i = 0; i < size * size; ++i) {
        // Blue goes first: RGB(200, 100, 50) is stored as 50, 100, 200, which is the Bgr value the
        // drawing test reads back.
        bits.insert(bits.end(), {GetBValue(colour), GetGValue(colour), GetRValue(colour)});
    }
    return bits;
}

// The three sizes are 48, 32 and 16 pixels, to match the width and height given for each image in
// kImages.
const std::vector<BYTE> kBig = SolidBgr(48, RGB(10, 20, 30));
const std::vector<BYTE> kMiddle = SolidBgr(32, RGB(200, 100, 50));
const std::vector<BYTE> kSmall = SolidBgr(16, RGB(1, 2, 3));
// 4 bits: left half palette entry 1, right half entry 2 (high nibble first).
const std::vector<BYTE> kMiddle4 = [] {
    // Each byte holds two pixels, so 16 bytes make one 32-pixel row.
    std::vector<BYTE> bits;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Byte columns 0 to 7 hold pixels 0 to 15, which use entry 1; byte columns 8 to 15
            // hold pixels 16 to 31, which use entry 2.
            bits.push_back(x < 8 ? 0x11 : 0x22);
        }
    }
    return bits;
}();
// Entry 1 is red and entry 2 is blue, so the left half of kMiddle4 should be drawn red (Bgr{0, 0,
// 255}) and the right half blue.
const COLORREF kPalette[] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)};

// Icon 128 has two 32 x 32 images, one at 4 bits and one at 24 bits. The one at index 2 must win
// on its bit count, not on its place in the list.
const ICONIMAGEDATA kImages[] = {
    {16, 16, 24, {}, kSmall},
    {32, 32, 4, kPalette, kMiddle4},
    {32, 32, 24, {}, kMiddle},
    {48, 48, 24, {}, kBig},
};
// Icon 129 has only the 4-bit image, so drawing it must go through the palette.
const ICONIMAGEDATA kPaletteOnly[] = {{32, 32, 4, kPalette, kMiddle4}};
// Number 130 is absent on purpose: the icon test asks for it and expects
// ERROR_RESOURCE_NAME_NOT_FOUND.
const ICONRESOURCE kIcons[] = {{128, kImages}, {129, kPaletteOnly}};
// String 102 is empty: loading it must return 0 and still write a terminating zero.
const STRINGRESOURCE kStrings[] = {{101, "&About Zelkar..."}, {102, ""}};
// The first item's text is an icon number (128), not a string. The published entry shows it as
// empty text.
const DLGITEMTEMPLATEDATA kAboutItems[] = {
    {WC_STATIC, -1, WS_CHILD | WS_VISIBLE | SS_ICON, 0, 14, 14, 21, 20, MAKEINTRESOURCEA(128)},
    {WC_STATIC, -1, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOPREFIX, 0, 42, 14, 114, 8,
     "Zelkar, Version 1.0"},
    {WC_BUTTON, IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 113, 41,
     50, 14, "OK"},
};
// In dialog units the size is 170 x 62. With x * 6 / 4 and y * 13 / 8 that is 255 x 100 pixels
// (100.75 truncated), which the paint test expects in rcPaint.
const DLGTEMPLATEDATA kAbout{
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,
    0,
    0,
    0,
    170,
    62,
    nullptr,
    nullptr,
    "About Zelkar",
    8,
    0,
    0,
    1,
    "MS Shell Dlg",
    kAboutItems};
// Number 100 is a dialog. Number 101 exists only as a string, so FindDialogTemplate(101) must
// return nullptr: each kind is looked up on its own.
const DIALOGRESOURCE kDialogs[] = {{100, &kAbout}};
const RESOURCETABLE kTable{kStrings, kIcons, kDialogs};

class Resources : public testing::Test {
protected:
    // Installs the table before each fixture test. TearDown clears it again, so tests outside the
    // fixture see no program resources.
    void SetUp() override { user::SetProgramResources(&kTable); }
    void TearDown() override { user::SetProgramResources(nullptr); }
};

TEST_F(Resources, StringsAreCopiedWithinTheBuffer) {
    // size is the buffer length passed to LoadStringA, including the terminating zero. copied is
    // the count it must return.
    struct Case {
        int size;
        int copied;
        const char* text;
    };
    // With size 6, five characters "&Abou" are copied plus the zero. With size 1, only the zero
    // fits and 0 is returned.
    for (const Case& c : {Case{64, 16, "&About Zelkar..."}, Case{6, 5, "&Abou"}, Case{1, 0, ""}}) {
        // The buffer starts as "untouched", so the case with size 1 shows that the buffer is still
        // overwritten with an empty string.
        char buffer[64] = "untouched";
        EXPECT_EQ(LoadStringA(nullptr, 101, buffer, c.size), c.copied) << c.size;
        EXPECT_STREQ(buffer, c.text) << c.size;
    }
    char buffer[8] = "same";
    // Clearing the last error first shows that the not-found error comes from this call.
    SetLastError(0);
    EXPECT_EQ(LoadStringA(nullptr, 0xE000, buffer, sizeof buffer), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(LoadStringA(nullptr, 102, buffer, sizeof buffer), 0);  // empty string
    EXPECT_STREQ(buffer, "");
}

TEST_F(Resources, IconsAreFoundByNumberOrNameAndTheRightImageIsChosen) {
    const HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(128));
    ASSERT_NE(icon, nullptr);
    // The name "#128" must give the same handle as the number 128, so one icon is loaded only
    // once.
    EXPECT_EQ(LoadIconA(nullptr, "#128"), icon);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(130)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // A name with a non-digit after '#' is not read as a number, and no icon is found.
    EXPECT_EQ(LoadIconA(nullptr, "#12x"), nullptr);

    // At 32 x 32 both kImages[1] (4 bits) and kImages[2] (24 bits) fit, and the higher bit count
    // wins.
    EXPECT_EQ(user::FindIconImage(icon, 32, 32), &kImages[2]);  // that size, most bits
    // No 20 x 20 image exists, so the nearest larger size, 32, is chosen, again at 24 bits.
    EXPECT_EQ(user::FindIconImage(icon, 20, 20), &kImages[2]);  // the nearest larger
    EXPECT_EQ(user::FindIconImage(icon, 64, 64), &kImages[3]);  // else the largest
    // A handle that LoadIconA never returned finds no image.
    EXPECT_EQ(user::FindIconImage(reinterpret_cast<HICON>(0x1234), 32, 32), nullptr);
}

// Draws the icon into a 40 x 40 black bitmap at 4, 4 and reads the pixels back.
BitmapPixels DrawnIcon(HICON icon) {
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP canvas = CreateCompatibleBitmap(screen, 40, 40);
    // The screen DC is needed only to make the compatible DC and bitmap, so it is released at
    // once.
    ReleaseDC(nullptr, screen);
    const HGDIOBJ previous = SelectObject(memory, canvas);
    EXPECT_TRUE(DrawIcon(memory, 4, 4, icon));
    // The previous object is selected back before DeleteDC, so the canvas is no longer in a DC
    // when it is read and deleted.
    SelectObject(memory, previous);
    DeleteDC(memory);
    BitmapPixels pixels(canvas);
    DeleteObject(canvas);
    return pixels;
}

TEST_F(Resources, DrawIconPaintsTheIconSizedImageAtThePlace) {
    const BitmapPixels pixels = DrawnIcon(LoadIconA(nullptr, MAKEINTRESOURCEA(128)));
    ASSERT_TRUE(pixels.Ok());
    // The icon is drawn at the 32-pixel icon size from the 24-bit 32 x 32 image. It covers pixels
    // 4 to 35 in each direction.
    EXPECT_EQ(pixels.At(4, 4), (Bgr{50, 100, 200}));
    EXPECT_EQ(pixels.At(35, 35), (Bgr{50, 100, 200}));
    // Just outside the icon (x 3, and x 36), the canvas stays black.
    EXPECT_EQ(pixels.At(3, 4), (Bgr{0, 0, 0}));
    EXPECT_EQ(pixels.At(36, 35), (Bgr{0, 0, 0}));

    const BitmapPixels paletted = DrawnIcon(LoadIconA(nullptr, MAKEINTRESOURCEA(129)));
    ASSERT_TRUE(paletted.Ok());
    // x 4 is the icon's pixel 0 and x 35 its pixel 31: the first and last pixels of the two
    // palette halves.
    EXPECT_EQ(paletted.At(4, 10), (Bgr{0, 0, 255}));   // left half: red
    EXPECT_EQ(paletted.At(35, 10), (Bgr{255, 0, 0}));  // right half: blue
}

TEST_F(Resources, DialogTemplateByNumberMakesTheAboutBox) {
    EXPECT_EQ(FindDialogTemplate(nullptr, MAKEINTRESOURCEA(100)), &kAbout);
    // 101 is a string number, not a dialog number, so no template is found.
    EXPECT_EQ(FindDialogTemplate(nullptr, MAKEINTRESOURCEA(101)), nullptr);
    const HWND hDlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(100), nullptr, nullptr, 0);
    ASSERT_NE(hDlg, nullptr);
    const auto entry = user::ReadPublishedWindow(hDlg);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->title, "About Zelkar");
    ASSERT_EQ(entry->children.size(), 3u);
    EXPECT_EQ(entry->children[0].text, "");  // an icon, not a text
    EXPECT_EQ(entry->children[1].text, "Zelkar, Version 1.0");
    EXPECT_EQ(entry->children[2].text, "OK");
    DestroyWindow(hDlg);
    // A missing template fails both ways: creation gives nullptr, and the modal call gives -1.
    EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(7), nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(7), nullptr, nullptr, 0), -1);
}

TEST_F(Resources, PaintContextCoversTheClientArea) {
    const HWND hDlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(100), nullptr, nullptr, 0);
    PAINTSTRUCT paint{};
    const HDC hdc = BeginPaint(hDlg, &paint);
    ASSERT_NE(hdc, nullptr);
    // 255 x 100 is the 170 x 62 dialog-unit size of the About box turned into pixels.
    EXPECT_EQ(paint.rcPaint.right, 255);
    EXPECT_EQ(paint.rcPaint.bottom, 100);
    EXPECT_TRUE(DrawIcon(hdc, 0, 0, LoadIconA(nullptr, MAKEINTRESOURCEA(128))));
    EXPECT_TRUE(EndPaint(hDlg, &paint));
    EXPECT_FALSE(EndPaint(hDlg, &paint));  // once only
    DestroyWindow(hDlg);
}

TEST(Metrics, IconAndScreenSizes) {
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    // A metric number the layer does not know gives 0.
    EXPECT_EQ(GetSystemMetrics(9999), 0);
}

}  // namespace
}  // namespace zelkar::test
