// The built zelkar on an X server of the test's own (Xvfb): the About box and the error box are
// real windows that a person sees and answers with the mouse or the keyboard, while the helper
// goes on serving; the request window never appears; a server that goes away, never answers or
// stops answering leaves the helper serving; the display's depth follows the screen's.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/Resources.h"
#include "app/ZelkarIcon.h"
#include "platform/user/box_layout.h"
#include "platform/x11/screen.h"
#include "tests/support/BmpFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/x11/DisplayStandIns.h"
#include "tests/support/x11/XServer.h"
#include "tests/tools/support/WaitUntil.h"
#include "tests/tools/support/ZelkarHelper.h"

namespace zelkar::test {
namespace {

// The video every thumbnail request below uses. A request for it that exits with 0 and leaves a
// file shows that the helper is serving.
const std::string kVideo = std::string(ZELKAR_FIXTURE_VIDEOS) + "/seconds_10.mp4";
constexpr char kAboutTitle[] = "About Zelkar";
constexpr char kBoxCaption[] = "zelkar";  // the executable's name
// The message the helper gives for a request text with no separator. With no screen, the helper
// writes this message to standard error.
constexpr char kImproperArgument[] = "Encountered an improper argument.";

// Pixels on the screen or within a capture. A centre rounds down: for example, x 10 and width 5
// give 12.
struct Rect {
    int x, y, width, height;
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
};

// A template's rectangle in pixels, with the base units of the template's font.
Rect FromDialogUnits(const x11::BaseUnits& units, int x, int y, int cx, int cy) {
    // Each value is multiplied before it is divided, so only the result is truncated. A horizontal
    // unit is a quarter of the base width and a vertical unit an eighth of the base height. With
    // units of 6 x 13, cx 50 gives 75 and cy 14 gives 182 / 8 = 22.
    return Rect{x * units.x / 4, y * units.y / 8, cx * units.x / 4, cy * units.y / 8};
}

// The template's own font is measured with MeasureBaseUnits: the rounded average width of the 52
// letters, and the font's height.
x11::BaseUnits BaseUnitsOf(const DLGTEMPLATEDATA& dialog) {
    return x11::MeasureBaseUnits(
        x11::Font{dialog.typeFace, dialog.pointSize, dialog.weight, dialog.italic != 0});
}

// The icon's 32 x 32 picture of the most colours, as 0x00RRGGBB.
std::vector<std::uint32_t> IconPixels32() {
    // The first of the deepest 32-pixel images wins. If there is none, the result is empty, and
    // the size check where this is used fails.
    const ICONIMAGEDATA* best = nullptr;
    for (const ICONIMAGEDATA& image : ZelkarIconImages()) {
        if (image.width == 32 && (best == nullptr || image.bitCount > best->bitCount)) {
            best = &image;
        }
    }
    return best != nullptr ? user::IconImagePixels(*best) : std::vector<std::uint32_t>{};
}

void KeepScreenshot(const ScreenImage& image, const std::string& name) {
    // The directory is created if it is missing, so each answered box leaves a picture behind.
    std::filesystem::create_directories(ZELKAR_TEST_SCREENSHOTS);
    image.SavePng(std::string(ZELKAR_TEST_SCREENSHOTS) + "/" + name + ".png");
}

enum class Answer { Click, Enter, Escape };

struct AnswerCase {
    const char* name;
    Answer answer;
};

// Each test gets its own Xvfb server, a client on it, a data directory, and a helper whose DISPLAY
// is that server. Members are destroyed in reverse order, so the helper goes before the data
// directory and the server.
class ZelkarOnDisplay : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Started()) << "Xvfb did not start";
        m_client = std::make_unique<XClient>(m_server.Display());
        ASSERT_TRUE(m_client->Connected());
        // Watching starts before the helper runs, so that a window mapped during start-up is
        // counted by MapsSeen.
        m_client->WatchMaps();  // from before the helper starts
        HelperOptions options{m_data.Path(), {}, {}, false, {}};
        options.environment["DISPLAY"] = m_server.Display();
        m_helper = std::make_unique<ZelkarHelper>(options);
        ASSERT_TRUE(m_helper->Started()) << m_helper->Process().Stderr();
    }

    // A request for a thumbnail, served in full.
    void ExpectServed(const std::string& name) {
        const std::string output = m_data / name;
        EXPECT_EQ(m_helper->Request({kVideo, output}).exitCode, 0);
        EXPECT_TRUE(std::filesystem::exists(output));
    }

    // Plays the person's answer on the box and sees the box go.
    void AnswerBox(const XWindowInfo& box, Answer answer, const Rect& okButton) {
        // The click lands on the OK button's centre: the box's position plus the button's offset
        // within the box.
        if (answer == Answer::Click) {
            m_client->Click(box.x + okButton.CentreX(), box.y + okButton.CentreY());
        } else {
            // The box takes the keyboard when it appears.
            ASSERT_TRUE(WaitUntil([&] { return m_client->InputFocus() == box.id; }));
            m_client->PressKey(answer == Answer::Enter ? kKeysymReturn : kKeysymEscape);
        }
        EXPECT_TRUE(m_client->WaitUntilGone(box.id, kPatience));
    }

    XvfbServer m_server;
    std::unique_ptr<XClient> m_client;
    TempDir m_data;
    std::unique_ptr<ZelkarHelper> m_helper;
};

TEST_F(ZelkarOnDisplay, TheAboutBoxShowsItsTemplateCentredUntilOkWhileTheHelperServes) {
    // Once a request has been served, start-up is over, so any request window mapped at start-up
    // would already be counted.
    ExpectServed("first.bmp");  // start-up is over
    EXPECT_EQ(m_client->MapsSeen(), 0) << "the request window must never be mapped";

    const DLGTEMPLATEDATA& about = AboutBoxTemplate();
    const x11::BaseUnits units = BaseUnitsOf(about);
    const auto& items = about.items;
    // OK is the About template's fourth item. Its pixel rectangle is worked out once and used for
    // both answers.
    const Rect okButton = FromDialogUnits(units, items[3].x, items[3].y, items[3].cx, items[3].cy);
    for (const AnswerCase& c :
         {AnswerCase{"click", Answer::Click}, AnswerCase{"enter", Answer::Enter}}) {
        SCOPED_TRACE(c.name);
        // The tool sends its request to the helper's window, named by its text, and stays running
        // until the box is answered.
        auto sender =
            StartRequestTool({"--window", m_helper->WindowText(), "--syscommand", "0x0010"});
        const auto box = m_client->WaitForMapped(kAboutTitle, kPatience);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->wmName, kAboutTitle);
        EXPECT_EQ(box->pid, static_cast<std::uint32_t>(m_helper->Process().Pid()));
        // The box's size must be the template's cx and cy in pixels, converted with the same base
        // units.
        const Rect size = FromDialogUnits(units, 0, 0, about.cx, about.cy);
        EXPECT_EQ(box->width, size.width);
        EXPECT_EQ(box->height, size.height);
        // The screen is taken to be 1024 x 768; the tolerance of 1 covers sizes that halve with a
        // remainder.
        EXPECT_NEAR(box->x + box->width / 2, 1024 / 2, 1);  // centred
        EXPECT_NEAR(box->y + box->height / 2, 768 / 2, 1);

        const ScreenImage shot = m_client->Capture(box->x, box->y, box->width, box->height);
        ASSERT_EQ(shot.width, box->width);
        KeepScreenshot(shot, std::string("about-") + c.name);
        // Items 1 and 2 are the two static texts. VariesWithin only shows that something was drawn
        // there, not what.
        for (const int text : {1, 2}) {
            const Rect rect = FromDialogUnits(units, items[text].x, items[text].y, items[text].cx,
                                              items[text].cy);
            EXPECT_TRUE(shot.VariesWithin(rect.x, rect.y, rect.width, rect.height))
                << "no text drawn in control " << text;
        }
        // Only the top-left 32 x 32 pixels of the icon control's rectangle are compared, pixel for
        // pixel, with the icon's image.
        const Rect icon = FromDialogUnits(units, items[0].x, items[0].y, items[0].cx, items[0].cy);
        const std::vector<std::uint32_t> iconPixels = IconPixels32();
        ASSERT_EQ(iconPixels.size(), 32u * 32u);
        int differing = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                differing += shot.At(icon.x + x, icon.y + y) != iconPixels[y * 32 + x] ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << "the icon's 32 x 32 picture at the icon control";
        EXPECT_TRUE(shot.VariesWithin(okButton.x, okButton.y, okButton.width, okButton.height));

        // Modal: the sender waits, and the box's loop serves requests meanwhile.
        ExpectServed(std::string("during-about-") + c.name + ".bmp");
        // Still running: the sender is blocked on the box while the helper serves another request.
        EXPECT_TRUE(sender->IsRunning());

        AnswerBox(*box, c.answer, okButton);
        EXPECT_EQ(sender->WaitExit(kPatience), 0);
        // The next round starts only when no window of the last box is left.
        EXPECT_TRUE(WaitUntil([&] { return m_helper->OtherWindows().empty(); }));
    }
    // Two maps: exactly one for each round's About box.
    EXPECT_EQ(m_client->MapsSeen(), 2) << "one map for each About box, none for anything else";
}

TEST_F(ZelkarOnDisplay, TheErrorBoxIsAnsweredByAPersonAndOnlyThenTheRequesterReturns) {
    // The error box has no template, so its text, icon and OK rectangles are worked out with
    // LayOutMessageBox. It is given this font and a measurer of the same message text.
    const x11::Font boxFont{"MS Shell Dlg", 8, 0, false};
    const x11::BaseUnits fontUnits = x11::MeasureBaseUnits(boxFont);
    const user::DialogBaseUnits units{fontUnits.x, fontUnits.y};
    // The measurer gives LayOutMessageBox the message's pixel size at each wrap width it tries.
    const user::BoxLayout layout = user::LayOutMessageBox(units, true, 1, 1024, [&](int wrap) {
        const auto extent = x11::MeasureText(boxFont, kImproperArgument, wrap);
        return SIZE{extent.width, extent.height};
    });
    const auto toPixels = [&](const user::UnitRect& r) {
        return FromDialogUnits(fontUnits, r.x, r.y, r.cx, r.cy);
    };
    const Rect text = toPixels(layout.text);
    const Rect okButton = toPixels(layout.buttons[0]);

    for (const AnswerCase& c :
         {AnswerCase{"click", Answer::Click}, AnswerCase{"enter", Answer::Enter},
          AnswerCase{"escape", Answer::Escape}}) {
        SCOPED_TRACE(c.name);
        auto sender =
            StartRequestTool({"--window", m_helper->WindowText(), "--text", "no separator"});
        // The error box's caption is the executable's name.
        const auto box = m_client->WaitForMapped(kBoxCaption, kPatience);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->wmName, kBoxCaption);
        const ScreenImage shot = m_client->Capture(box->x, box->y, box->width, box->height);
        ASSERT_EQ(shot.width, box->width);
        KeepScreenshot(shot, std::string("error-") + c.name);
        EXPECT_TRUE(shot.VariesWithin(text.x, text.y, text.width, text.height));
        const Rect icon = toPixels(layout.icon);
        // Only the icon's own 32 x 32 pixels are checked, not the icon's whole unit rectangle.
        EXPECT_TRUE(shot.VariesWithin(icon.x, icon.y, 32, 32)) << "the stop icon";
        // A pixel 16 right of and 8 below the icon's corner is read as 0x00RRGGBB, so bits 16 to
        // 23 are its red, which must be above 0xA0.
        const std::uint32_t iconCentre = shot.At(icon.x + 16, icon.y + 8);
        EXPECT_GT((iconCentre >> 16) & 0xFF, 0xA0u) << "red, as a stop icon is";

        ExpectServed(std::string("during-error-") + c.name + ".bmp");
        EXPECT_TRUE(sender->IsRunning());

        AnswerBox(*box, c.answer, okButton);
        EXPECT_EQ(sender->WaitExit(kPatience), 0);
    }
    // Nothing is written to standard error, because every box was shown on the screen.
    EXPECT_EQ(m_helper->Quit(), 0);
    EXPECT_EQ(m_helper->Process().Stderr(), "") << "a box that was seen is not written out";
}

TEST_F(ZelkarOnDisplay, AServerThatGoesAwayAnswersTheOpenBoxAndLeavesTheHelperServing) {
    auto sender = StartRequestTool({"--window", m_helper->WindowText(), "--text", "*"});
    ASSERT_TRUE(m_client->WaitForMapped(kBoxCaption, kPatience).has_value());
    EXPECT_TRUE(sender->IsRunning());

    // The server is killed while the box is open, and the sender must still get exit code 0.
    m_client.reset();
    m_server.Kill();
    EXPECT_EQ(sender->WaitExit(kPatience), 0) << "the box ends as if answered";
    ExpectServed("after.bmp");
    // Later boxes are those of a helper without a screen: written out and answered at once.
    EXPECT_EQ(m_helper->Request({"--text", "no separator"}).exitCode, 0);
    EXPECT_TRUE(m_helper->Process().IsRunning());
    EXPECT_EQ(m_helper->Quit(), 0);
    EXPECT_EQ(m_helper->Process().Stderr(),
              std::string(kBoxCaption) + ": " + kImproperArgument + "\n");
}

// A display that takes the connection and never sends its set-up counts as none: the helper is
// published, serves, and its boxes are those of a helper without a screen.
TEST(ZelkarSilentDisplay, ADisplayThatNeverAnswersLeavesTheHelperServingWithoutAScreen) {
    // SilentDisplay takes connections and never sends a set-up reply. Started succeeding shows
    // that the helper was published anyway.
    SilentDisplay display;
    ASSERT_TRUE(display.Started());
    TempDir data;
    HelperOptions options{data.Path(), {}, {}, false, {}};
    options.environment["DISPLAY"] = display.Display();
    ZelkarHelper helper(options);
    ASSERT_TRUE(helper.Started()) << "not published while the display says nothing";
    const std::string output = data / "out.bmp";
    EXPECT_EQ(helper.Request({kVideo, output}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(output));
    EXPECT_EQ(helper.Request({"--text", "no separator"}).exitCode, 0);
    EXPECT_EQ(helper.Quit(), 0);
    // With no screen, the box becomes the caption, a colon and a space, and the message, on a line
    // of standard error.
    EXPECT_EQ(helper.Process().Stderr(),
              std::string(kBoxCaption) + ": " + kImproperArgument + "\n");
}

// A server that stops answering while connected (here: it announces a new keyboard map, which
// the helper asks for, and the question is never answered) is dropped as one that went away;
// the helper serves on.
TEST(ZelkarSilentDisplay, AServerThatStopsAnsweringIsDroppedAndTheHelperServesOn) {
    XvfbServer server;
    ASSERT_TRUE(server.Started());
    // The helper reaches the server through the relay, while the test's client talks to the server
    // directly, so a freeze silences the server for the helper only.
    FreezableRelay relay(server.Display());
    ASSERT_TRUE(relay.Started());
    XClient client(server.Display());
    ASSERT_TRUE(client.Connected());
    TempDir data;
    HelperOptions options{data.Path(), {}, {}, false, {}};
    options.environment["DISPLAY"] = relay.Display();
    ZelkarHelper helper(options);
    ASSERT_TRUE(helper.Started()) << helper.Process().Stderr();
    EXPECT_EQ(helper.Request({kVideo, data / "before.bmp"}).exitCode, 0);

    relay.Freeze();
    // The helper asks for the announced map through the frozen relay and gets no answer. Every
    // request after this must still exit with 0.
    client.AnnounceKeyboardMapping();
    EXPECT_EQ(helper.Request({kVideo, data / "after.bmp"}).exitCode, 0);
    EXPECT_EQ(helper.Request({"--text", "no separator"}).exitCode, 0);
    EXPECT_EQ(helper.Request({kVideo, data / "last.bmp"}).exitCode, 0);
    EXPECT_EQ(helper.Quit(), 0);
}

TEST(ZelkarDisplayDepth, ThumbnailsTakeTheScreensDepthUnlessTheSettingSaysOtherwise) {
    struct Case {
        int screenDepth;
        std::optional<std::string> setting;
        int bitCount;
    };
    // With no setting, a 24-bit screen gives 32-bit thumbnails and the other depths give their
    // own. A ZELKAR_DISPLAY_DEPTH setting overrides the screen's depth.
    const Case cases[] = {
        {24, std::nullopt, 32},
        {16, std::nullopt, 16},
        {8, std::nullopt, 8},
        {16, "24", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "screen " << c.screenDepth << ", setting " << c.setting.value_or("none"));
        // Each case starts its own server at its depth, with its own helper and data directory.
        XvfbServer server(c.screenDepth);
        ASSERT_TRUE(server.Started());
        TempDir data;
        HelperOptions options{data.Path(), {}, {}, false, {}};
        options.environment["DISPLAY"] = server.Display();
        options.environment["ZELKAR_DISPLAY_DEPTH"] = c.setting;
        ZelkarHelper helper(options);
        ASSERT_TRUE(helper.Started());
        const std::string output = data / "out.bmp";
        EXPECT_EQ(helper.Request({kVideo, output}).exitCode, 0);
        const auto bmp = BmpFile::Read(output);
        ASSERT_TRUE(bmp.has_value());
        EXPECT_EQ(bmp->BitCount(), c.bitCount);
        EXPECT_EQ(helper.Quit(), 0);
    }
}

}  // namespace
}  // namespace zelkar::test
