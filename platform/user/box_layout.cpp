// The message box's layout (box_layout.h). Every length is in dialog units of the box's font;
// the text's and the icon's pixel sizes are rounded up to whole units, so they keep all their
// pixels once the box's units become pixels again.
#include "platform/user/box_layout.h"

#include <algorithm>

namespace zelkar::user {
namespace {

constexpr int kMargin = 7;        // around the message area's contents, and the buttons' row
constexpr int kIconTextGap = 7;   // between the icon and the text
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 4;
constexpr int kBandPadding = 6;   // above and below the buttons in their band
constexpr int kSmallestTextWidth = 60;

short UnitsX(int pixels, const DialogBaseUnits& units) {
    return static_cast<short>((pixels * 4 + units.x - 1) / units.x);
}

short UnitsY(int pixels, const DialogBaseUnits& units) {
    return static_cast<short>((pixels * 8 + units.y - 1) / units.y);
}

}  // namespace

BoxLayout LayOutMessageBox(const DialogBaseUnits& units, bool hasIcon, int buttonCount,
                           int screenWidth, const std::function<SIZE(int wrapWidth)>& measure) {
    BoxLayout layout{};
    const short iconWidth = hasIcon ? UnitsX(kBoxIconSize, units) : short{0};
    const short iconHeight = hasIcon ? UnitsY(kBoxIconSize, units) : short{0};
    const int textLeft = kMargin + (hasIcon ? iconWidth + kIconTextGap : 0);

    // The text may make the box at most five eighths of the screen wide.
    const int widestBoxPixels = screenWidth * 5 / 8;
    const int wrapPixels = std::max(widestBoxPixels - (textLeft + kMargin) * units.x / 4,
                                    kSmallestTextWidth * units.x / 4);
    const SIZE text = measure(wrapPixels);
    const short textWidth = UnitsX(std::max<LONG>(text.cx, 1), units);
    const short textHeight = UnitsY(std::max<LONG>(text.cy, 1), units);

    const int contentHeight = std::max<int>(iconHeight, textHeight);
    layout.icon = UnitRect{kMargin, kMargin, iconWidth, iconHeight};
    layout.text = UnitRect{static_cast<short>(textLeft),
                           static_cast<short>(kMargin + (contentHeight - textHeight) / 2),
                           textWidth, textHeight};
    layout.messageAreaHeight = static_cast<short>(contentHeight + 2 * kMargin);

    const int count = std::max(buttonCount, 1);
    const int buttonsWidth = count * kButtonWidth + (count - 1) * kButtonGap;
    layout.width =
        static_cast<short>(std::max(textLeft + textWidth + kMargin, buttonsWidth + 2 * kMargin));
    layout.height =
        static_cast<short>(layout.messageAreaHeight + kButtonHeight + 2 * kBandPadding);
    int x = layout.width - kMargin - buttonsWidth;
    for (int i = 0; i < buttonCount; ++i) {
        layout.buttons.push_back(
            UnitRect{static_cast<short>(x),
                     static_cast<short>(layout.messageAreaHeight + kBandPadding),
                     static_cast<short>(kButtonWidth), static_cast<short>(kButtonHeight)});
        x += kButtonWidth + kButtonGap;
    }
    return layout;
}

}  // namespace zelkar::user
