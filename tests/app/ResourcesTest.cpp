// The program's resources as the window layer finds them.
#include "app/Resources.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "app/Resource.h"
#include "platform/user/user.h"

namespace {

// Installs the program's resource table before each test, so that the lookups below, which all
// pass a null module, have these resources to find.
class Resources : public testing::Test {
protected:
    void SetUp() override { zelkar::user::SetProgramResources(&ZelkarResources()); }
};

TEST_F(Resources, StringAndTemplatesAreFoundByTheirNumbers) {
    char text[64] = {};
    // 16 is the length of "&About Zelkar...", with its "&" counted and its terminating zero not.
    EXPECT_EQ(LoadStringA(nullptr, IDS_ABOUTBOX, text, sizeof text), 16);
    EXPECT_STREQ(text, "&About Zelkar...");
    // An id with no string in the table gives 0.
    EXPECT_EQ(LoadStringA(nullptr, 0xE000, text, sizeof text), 0) << "no display-name string";

    // The templates are compared by address, so the lookup must return the very object the
    // accessor returns.
    EXPECT_EQ(FindDialogTemplate(nullptr, MAKEINTRESOURCEA(IDD_ABOUTBOX)), &AboutBoxTemplate());
    EXPECT_EQ(FindDialogTemplate(nullptr, MAKEINTRESOURCEA(IDD_ZELKAR_DIALOG)),
              &RequestWindowTemplate());
}

TEST_F(Resources, EachTemplateHasItsHeaderAndTheShellFont) {
    struct Header {
        const char* what;
        const DLGTEMPLATEDATA& t;
        DWORD style;
        DWORD exStyle;
        short cx, cy;
        const char* caption;
        std::size_t controls;
    };
    // The styles are compared as whole numbers. The request window is 5 x 5 dialog units and has
    // no controls.
    const Header headers[] = {
        {"request window: a tiny visible popup", RequestWindowTemplate(), 0x90080048u, 0x00040000u,
         5, 5, "", 0},
        {"About box", AboutBoxTemplate(), 0x80C800C8u, 0u, 170, 62, "About Zelkar", 4},
    };
    for (const Header& h : headers) {
        SCOPED_TRACE(h.what);
        EXPECT_EQ(h.t.style, h.style);
        EXPECT_EQ(h.t.exStyle, h.exStyle);
        EXPECT_EQ(h.t.x, 0);
        EXPECT_EQ(h.t.y, 0);
        EXPECT_EQ(h.t.cx, h.cx);
        EXPECT_EQ(h.t.cy, h.cy);
        EXPECT_EQ(h.t.menu, nullptr);
        EXPECT_EQ(h.t.windowClass, nullptr);
        EXPECT_STREQ(h.t.caption, h.caption);
        // Weight 0 leaves the choice to the font layer: text_layout's DescriptionOf turns a weight
        // that is not positive into 400, and maps this face to its list of shell-font families.
        EXPECT_EQ(h.t.pointSize, 8);
        EXPECT_EQ(h.t.weight, 0);
        EXPECT_EQ(h.t.italic, 0);
        EXPECT_EQ(h.t.charSet, 1);
        EXPECT_STREQ(h.t.typeFace, "MS Shell Dlg");
        EXPECT_EQ(h.t.items.size(), h.controls);
    }
}

TEST_F(Resources, TheAboutBoxHasItsFourControlsInOrder) {
    const DLGTEMPLATEDATA& t = AboutBoxTemplate();
    // ASSERT rather than EXPECT, because the loop below reads four items and must not index past a
    // shorter vector.
    ASSERT_EQ(t.items.size(), 4u);

    struct Item {
        const char* windowClass;
        int id;
        DWORD style;
        short x, y, cx, cy;
    };
    // Positions and sizes are in dialog units. The three static controls all have id -1.
    const Item expected[] = {
        {"Static", -1, WS_CHILD | WS_VISIBLE | SS_ICON, 14, 14, 21, 20},
        {"Static", -1, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOPREFIX, 42, 14, 114, 8},
        {"Static", -1, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 42, 26, 114, 8},
        {"Button", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 113, 41,
         50, 14},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const DLGITEMTEMPLATEDATA& item = t.items[i];
        EXPECT_STREQ(item.windowClass, expected[i].windowClass);
        EXPECT_EQ(item.id, expected[i].id);
        EXPECT_EQ(item.style, expected[i].style);
        EXPECT_EQ(item.x, expected[i].x);
        EXPECT_EQ(item.y, expected[i].y);
        EXPECT_EQ(item.cx, expected[i].cx);
        EXPECT_EQ(item.cy, expected[i].cy);
    }
    // The icon control's text is the resource number IDR_MAINFRAME made into a pointer, so it is
    // compared as a pointer and not with STREQ. Item 2's text is not checked.
    EXPECT_EQ(t.items[0].text, MAKEINTRESOURCEA(IDR_MAINFRAME));
    EXPECT_STREQ(t.items[1].text, "Zelkar, Version 1.0");
    EXPECT_STREQ(t.items[3].text, "OK");
}

TEST_F(Resources, TheIconHasNineImagesThreeSizesAtThreeDepths) {
    HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(IDR_MAINFRAME));
    ASSERT_NE(icon, nullptr);

    std::set<std::pair<int, int>> seen;  // size, bit count
    // For each size, the 24-bit image must be chosen even though 4-bit and 8-bit images of that
    // size exist.
    for (const int size : {48, 32, 16}) {
        const ICONIMAGEDATA* image = zelkar::user::FindIconImage(icon, size, size);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, size);
        EXPECT_EQ(image->bitCount, 24) << "the deepest image of a size is preferred";
    }
    for (const ICONIMAGEDATA& image : ZelkarResources().icons[0].images) {
        seen.insert({image.width, image.bitCount});
        EXPECT_EQ(image.height, image.width);
        // Rows are packed to whole bytes with no padding. For example, 32 pixels at 4 bits give
        // (32 * 4 + 7) / 8 = 16 bytes a row, and 512 bytes in all.
        const std::size_t rowBytes =
            (static_cast<std::size_t>(image.width) * image.bitCount + 7) / 8;
        EXPECT_EQ(image.bits.size(), rowBytes * static_cast<std::size_t>(image.height));
        // Images of 8 bits or fewer carry a full palette (16 entries at 4 bits, 256 at 8); 24-bit
        // images carry none.
        if (image.bitCount <= 8) {
            EXPECT_EQ(image.palette.size(), std::size_t{1} << image.bitCount);
        } else {
            EXPECT_TRUE(image.palette.empty());
        }
    }
    // Collecting into a set makes the check independent of the order the images are stored in.
    const std::set<std::pair<int, int>> nine = {{48, 4},  {48, 8}, {48, 24}, {32, 4}, {32, 8},
                                                {32, 24}, {16, 4}, {16, 8},  {16, 24}};
    EXPECT_EQ(seen, nine);
    EXPECT_EQ(ZelkarResources().icons[0].id, IDR_MAINFRAME);
}

}  // namespace
