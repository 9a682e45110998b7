// Windows and dialogs of this process: creation from templates, the published entry, the
// default dialog processing, modal loops, the dialog procedure hook, subclassing and menus.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/kernel/last_error.h"
#include "platform/user/user.h"
#include "tests/support/TempDir.h"

namespace zelkar::test {
namespace {

// The id of the static text item, used to look it up with GetDlgItem.
constexpr int kTextId = 10;
// A private message. RecordingProc answers it with 77 through DWLP_MSGRESULT.
constexpr UINT kAskAnswer = WM_USER + 1;

// The OK item gives its class as lowercase "button", yet the published entry shows "Button". IDOK
// is the first item with WS_TABSTOP, so it gets the first focus.
const DLGITEMTEMPLATEDATA kItems[] = {
    {WC_STATIC, kTextId, WS_VISIBLE | SS_LEFT, 0, 4, 8, 40, 8, "Label"},
    {"button", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 20, 30, 50, 14, "OK"},
    {WC_BUTTON, IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 80, 30, 50, 14, "Cancel"},
};

// Position 8, 16 and size 160 x 60 in dialog units. These become 12, 26 and 240 x 97 pixels (60 *
// 13 / 8 = 97.5, truncated).
DLGTEMPLATEDATA Template(const char* caption, DWORD style, DWORD exStyle = 0) {
    return DLGTEMPLATEDATA{style,   exStyle,        8,       16, 160, 60,
                           nullptr, nullptr,        caption, 8,  0,   0,
                           1,       "MS Shell Dlg", kItems};
}

struct InitRecord {
    HWND focus = nullptr;
    LPARAM param = 0;
    bool visibleDuringInit = true;
    int inits = 0;
};
// A global, because the dialog procedure is a plain function with no state of its own. Each test
// that reads it resets it first.
InitRecord g_init;

INT_PTR RecordingProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // In WM_INITDIALOG, wParam is the control chosen to get the focus.
        g_init.focus = reinterpret_cast<HWND>(wParam);
        g_init.param = lParam;
        g_init.visibleDuringInit = IsWindowVisible(hDlg) != FALSE;
        ++g_init.inits;
        return TRUE;
    }
    if (message == kAskAnswer) {
        // The procedure returns TRUE, and SendMessageA returns the 77 stored here instead.
        SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, 77);
        return TRUE;
    }
    if (message == WM_QUERYDRAGICON) {
        return 0x1234;  // a result of its own, returned as it is
    }
    return FALSE;
}

std::string TextOf(HWND hWnd) {
    // The buffer is zero-filled, so a failed GetWindowTextA yields an empty string.
    char text[128] = {};
    GetWindowTextA(hWnd, text, sizeof text);
    return text;
}

TEST(Dialog, IsCreatedFromTemplateWithItsControlsThenInitialisedThenShown) {
    g_init = {};
    const DLGTEMPLATEDATA dialogTemplate = Template("Made", WS_POPUP | WS_CAPTION | WS_VISIBLE);
    const HWND hDlg =
        CreateDialogIndirectParamA(nullptr, &dialogTemplate, nullptr, RecordingProc, 99);
    ASSERT_NE(hDlg, nullptr);
    // WM_INITDIALOG must come exactly once.
    EXPECT_EQ(g_init.inits, 1);
    EXPECT_EQ(g_init.param, 99);
    EXPECT_FALSE(g_init.visibleDuringInit);  // WS_VISIBLE is applied after WM_INITDIALOG
    EXPECT_TRUE(IsWindowVisible(hDlg));
    EXPECT_EQ(g_init.focus, GetDlgItem(hDlg, IDOK));  // the first control with WS_TABSTOP

    EXPECT_EQ(TextOf(hDlg), "Made");
    EXPECT_EQ(TextOf(GetDlgItem(hDlg, kTextId)), "Label");
    EXPECT_EQ(TextOf(GetDlgItem(hDlg, IDCANCEL)), "Cancel");
    EXPECT_EQ(GetDlgItem(hDlg, 12345), nullptr);
    EXPECT_EQ(GetParent(GetDlgItem(hDlg, kTextId)), hDlg);
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(hDlg, IDOK)), IDOK);

    // Dialog units: x * 6 / 4, y * 13 / 8; children are placed in the dialog's client area.
    RECT rect{};
    // Traced: 8 * 6 / 4 = 12, 16 * 13 / 8 = 26, 160 * 6 / 4 = 240, and 60 * 13 / 8 = 97.
    ASSERT_TRUE(GetWindowRect(hDlg, &rect));
    EXPECT_EQ(rect.left, 12);
    EXPECT_EQ(rect.top, 26);
    EXPECT_EQ(rect.right, 12 + 240);
    EXPECT_EQ(rect.bottom, 26 + 97);
    ASSERT_TRUE(GetWindowRect(GetDlgItem(hDlg, IDOK), &rect));
    // The button's template place 20, 30 becomes 30, 48 pixels (48.75 truncated), offset by the
    // dialog's own 12, 26.
    EXPECT_EQ(rect.left, 12 + 30);
    EXPECT_EQ(rect.top, 26 + 48);
    // The client size matches the window size, 240 x 97, so WS_CAPTION adds no border here.
    ASSERT_TRUE(GetClientRect(hDlg, &rect));
    EXPECT_EQ(rect.right, 240);
    EXPECT_EQ(rect.bottom, 97);

    const auto entry = user::ReadPublishedWindow(hDlg);
    ASSERT_TRUE(entry.has_value());
    ASSERT_EQ(entry->children.size(), 3u);
    EXPECT_EQ(entry->children[1].className, "Button");  // the layer's own spelling
    EXPECT_EQ(entry->children[1].text, "OK");
    // Children are published in template order; the static comes first.
    EXPECT_EQ(entry->children[0].id, kTextId);

    EXPECT_TRUE(DestroyWindow(hDlg));
}

TEST(Dialog, PublishedEntryFollowsEveryChangeAndGoesWithTheWindow) {
    const DLGTEMPLATEDATA dialogTemplate = Template(
        "", WS_POPUP | WS_VISIBLE | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS, WS_EX_APPWINDOW);
    const HWND hDlg = CreateDialogIndirectParamA(nullptr, &dialogTemplate, nullptr, nullptr, 0);
    ASSERT_NE(hDlg, nullptr);
    auto entry = user::ReadPublishedWindow(hDlg);
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->visible);
    EXPECT_TRUE(entry->taskbarButton);
    EXPECT_EQ(entry->exStyle, WS_EX_APPWINDOW);

    MoveWindow(hDlg, 0, 0, 0, 0, TRUE);
    // ShowWindow returns whether the window was visible before the call.
    EXPECT_TRUE(ShowWindow(hDlg, SW_HIDE));  // it was visible
    // A comma, a percent sign and a newline must pass through the published entry and FindWindowA
    // unchanged.
    const std::string title = "Zelkar,%Wnd\nline two";
    SetWindowTextA(hDlg, title.c_str());
    entry = user::ReadPublishedWindow(hDlg);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->title, title);
    EXPECT_FALSE(entry->visible);
    // The taskbar button goes away with visibility, even though WS_EX_APPWINDOW is still set.
    EXPECT_FALSE(entry->taskbarButton);
    EXPECT_EQ(entry->rect.left, 0);
    EXPECT_EQ(entry->rect.top, 0);
    EXPECT_EQ(entry->rect.right, 0);
    EXPECT_EQ(entry->rect.bottom, 0);
    EXPECT_EQ(FindWindowA(nullptr, title.c_str()), hDlg);

    EXPECT_TRUE(DestroyWindow(hDlg));
    EXPECT_FALSE(IsWindow(hDlg));
    EXPECT_FALSE(user::ReadPublishedWindow(hDlg).has_value());
    EXPECT_EQ(FindWindowA(nullptr, title.c_str()), nullptr);
    SetLastError(0);
    // A destroyed handle gets 0 from SendMessageA, and the last error names the handle as invalid.
    EXPECT_EQ(SendMessageA(hDlg, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// staysVisible and iconic are the visibility and minimised state expected after the message is
// sent.
struct DefaultCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool staysVisible;
    bool iconic;
};

class ModelessDefaults : public testing::TestWithParam<DefaultCase> {};

// A modeless dialog without handlers of its own: closing only hides it, and it stays a window.
TEST_P(ModelessDefaults, DefaultProcessing) {
    const DefaultCase& c = GetParam();
    const DLGTEMPLATEDATA dialogTemplate = Template("Modeless", WS_POPUP | WS_VISIBLE | WS_SYSMENU);
    const HWND hDlg = CreateDialogIndirectParamA(nullptr, &dialogTemplate, nullptr, nullptr, 0);
    ASSERT_NE(hDlg, nullptr);
    // With no procedure, default processing answers each of these messages with 0.
    EXPECT_EQ(SendMessageA(hDlg, c.message, c.wParam, 0), 0);
    EXPECT_TRUE(IsWindow(hDlg));
    EXPECT_EQ(IsWindowVisible(hDlg) != FALSE, c.staysVisible);
    EXPECT_EQ(IsIconic(hDlg) != FALSE, c.iconic);
    EXPECT_EQ(user::ReadPublishedWindow(hDlg)->visible, c.staysVisible);
    DestroyWindow(hDlg);
}

// The SC_CLOSE | 0x2 case shows that the low bits of a system command are ignored. Minimising
// leaves the dialog visible but iconic, while 0x0020 and command 1000 change nothing.
INSTANTIATE_TEST_SUITE_P(
    Messages, ModelessDefaults,
    testing::Values(DefaultCase{"Close", WM_CLOSE, 0, false, false},
                    DefaultCase{"SystemClose", WM_SYSCOMMAND, SC_CLOSE, false, false},
                    DefaultCase{"SystemCloseLowBits", WM_SYSCOMMAND, SC_CLOSE | 0x2, false, false},
                    DefaultCase{"CancelCommand", WM_COMMAND, IDCANCEL, false, false},
                    DefaultCase{"OkCommand", WM_COMMAND, IDOK, false, false},
                    DefaultCase{"UnknownSystemCommand", WM_SYSCOMMAND, 0x0020, true, false},
                    DefaultCase{"OtherCommand", WM_COMMAND, 1000, true, false},
                    DefaultCase{"Minimise", WM_SYSCOMMAND, SC_MINIMIZE, true, true}),
    [](const testing::TestParamInfo<DefaultCase>& info) { return std::string(info.param.name); });

// atInit runs in WM_INITDIALOG to start the ending. expected is the value the modal loop must
// return. quitReposted says whether WM_QUIT is put back in the queue afterwards.
struct ModalCase {
    const char* name;
    void (*atInit)(HWND hDlg);
    INT_PTR expected;
    bool quitReposted;
};

// A global, because ModalProc is a plain function pointer and cannot capture the case.
ModalCase g_modal;

INT_PTR ModalProc(HWND hDlg, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        g_modal.atInit(hDlg);
        return TRUE;
    }
    return FALSE;
}

class ModalDialog : public testing::TestWithParam<ModalCase> {};

TEST_P(ModalDialog, LoopEndsWithTheResultAndTheDialogIsDestroyed) {
    g_modal = GetParam();
    const DLGTEMPLATEDATA dialogTemplate = Template("Modal Test", WS_POPUP | WS_CAPTION);
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &dialogTemplate, nullptr, ModalProc, 0),
              g_modal.expected);
    // By the time the modal call returns, the dialog must already be destroyed and gone from
    // lookup by title.
    EXPECT_EQ(FindWindowA(nullptr, "Modal Test"), nullptr);
    MSG message{};
    // Removes at most one message, so a WM_QUIT put back by the loop is found and does not leak
    // into later tests.
    const bool quit =
        PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != FALSE && message.message == WM_QUIT;
    EXPECT_EQ(quit, g_modal.quitReposted);
    if (quit) {
        EXPECT_EQ(message.wParam, 5u);
    }
}

// WM_CLOSE and a click on Cancel both end with IDCANCEL. EndDialog during init ends before the
// loop with 42. PostQuitMessage(5) ends the loop with 0 and leaves WM_QUIT with code 5 for the
// caller.
INSTANTIATE_TEST_SUITE_P(
    Ends, ModalDialog,
    testing::Values(
        ModalCase{"PostedClose", [](HWND h) { PostMessageA(h, WM_CLOSE, 0, 0); }, IDCANCEL, false},
        ModalCase{"PostedOk", [](HWND h) { PostMessageA(h, WM_COMMAND, IDOK, 0); }, IDOK, false},
        ModalCase{"ClickOnCancel",
                  [](HWND h) { PostMessageA(GetDlgItem(h, IDCANCEL), BM_CLICK, 0, 0); }, IDCANCEL,
                  false},
        ModalCase{"EndDialogDuringInit", [](HWND h) { EndDialog(h, 42); }, 42, false},
        ModalCase{"QuitMessage", [](HWND) { PostQuitMessage(5); }, 0, true}),
    [](const testing::TestParamInfo<ModalCase>& info) { return std::string(info.param.name); });

TEST(Dialog, ProcedureResultsGoThroughMessageResultExceptTheirOwn) {
    const DLGTEMPLATEDATA dialogTemplate = Template("Results", WS_POPUP);
    const HWND hDlg =
        CreateDialogIndirectParamA(nullptr, &dialogTemplate, nullptr, RecordingProc, 0);
    ASSERT_NE(hDlg, nullptr);
    EXPECT_EQ(SendMessageA(hDlg, kAskAnswer, 0, 0), 77);
    // The procedure's own return value reaches the sender directly, instead of the DWLP_MSGRESULT
    // value.
    EXPECT_EQ(SendMessageA(hDlg, WM_QUERYDRAGICON, 0, 0), 0x1234);
    EXPECT_EQ(SendMessageA(hDlg, WM_USER + 50, 0, 0), 0);  // unhandled: default processing
    DestroyWindow(hDlg);
}

// Holds the procedure that Subclass replaced, so the messages it does not take can be passed on.
WNDPROC g_previous = nullptr;
LRESULT Subclass(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 2) {
        return 555;
    }
    return CallWindowProcA(g_previous, hWnd, message, wParam, lParam);
}

TEST(Dialog, SubclassedProcedureSeesEveryMessageAndPassesOnTheRest) {
    const DLGTEMPLATEDATA dialogTemplate = Template("Subclassed", WS_POPUP);
    const HWND hDlg =
        CreateDialogIndirectParamA(nullptr, &dialogTemplate, nullptr, RecordingProc, 0);
    ASSERT_NE(hDlg, nullptr);
    // SetWindowLongPtrA returns the procedure it replaced: the dialog's own window procedure,
    // which calls RecordingProc.
    g_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hDlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass)));
    ASSERT_NE(g_previous, nullptr);
    EXPECT_EQ(SendMessageA(hDlg, WM_USER + 2, 0, 0), 555);
    EXPECT_EQ(SendMessageA(hDlg, kAskAnswer, 0, 0), 77);  // through the dialog procedure
    // WM_GETTEXT is not taken by Subclass and still reaches the default processing.
    EXPECT_EQ(TextOf(hDlg), "Subclassed");
    DestroyWindow(hDlg);
}

TEST(Dialog, SystemMenuHasDefaultItemsAndTakesAppendedOnes) {
    const DLGTEMPLATEDATA withMenu = Template("Menu", WS_POPUP | WS_SYSMENU);
    const DLGTEMPLATEDATA withoutMenu = Template("No Menu", WS_POPUP);
    const HWND hDlg = CreateDialogIndirectParamA(nullptr, &withMenu, nullptr, nullptr, 0);
    const HWND plain = CreateDialogIndirectParamA(nullptr, &withoutMenu, nullptr, nullptr, 0);
    // Without WS_SYSMENU there is no system menu at all.
    EXPECT_EQ(GetSystemMenu(plain, FALSE), nullptr);

    const HMENU menu = GetSystemMenu(hDlg, FALSE);
    ASSERT_NE(menu, nullptr);
    // Repeated calls return the same menu, so the items added here are kept on the window.
    EXPECT_EQ(GetSystemMenu(hDlg, FALSE), menu);
    const int defaults = GetMenuItemCount(menu);
    EXPECT_EQ(GetMenuItemID(menu, defaults - 1), SC_CLOSE);
    EXPECT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(AppendMenuA(menu, MF_STRING, 0x0010, "&About Zelkar..."));
    EXPECT_EQ(GetMenuItemCount(menu), defaults + 2);
    // A separator has the id 0.
    EXPECT_EQ(GetMenuItemID(menu, defaults), 0u);
    char text[64] = {};
    // The return is the text length without the terminating zero: "&About Zelkar..." has 16
    // characters, counting the '&'.
    EXPECT_EQ(GetMenuStringA(menu, 0x0010, text, sizeof text, MF_BYCOMMAND), 16);
    EXPECT_STREQ(text, "&About Zelkar...");

    const auto entry = user::ReadPublishedWindow(hDlg);
    ASSERT_TRUE(entry.has_value());
    ASSERT_EQ(entry->systemMenu.size(), static_cast<std::size_t>(defaults + 2));
    // The published entry lists the system menu items too, with the separator's flags.
    EXPECT_EQ(entry->systemMenu[defaults].flags, MF_SEPARATOR);
    EXPECT_EQ(entry->systemMenu.back().id, 0x0010u);
    EXPECT_EQ(entry->systemMenu.back().text, "&About Zelkar...");

    EXPECT_EQ(GetSystemMenu(hDlg, TRUE), nullptr);  // back to the defaults
    EXPECT_EQ(GetMenuItemCount(menu), defaults);
    DestroyWindow(hDlg);
    DestroyWindow(plain);
    EXPECT_EQ(GetMenuItemCount(menu), -1);  // the menu went with its window
    // Once its window is gone, the menu handle takes no more items.
    EXPECT_FALSE(AppendMenuA(menu, MF_STRING, 1, "x"));
}

TEST(Window, OnlyTheLayersClassesCanBeCreated) {
    EXPECT_EQ(
        CreateWindowExA(0, "Edit", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    // Only the layer's own classes exist, so a class such as "Edit" is not found.
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    EXPECT_EQ(CreateWindowExA(0, WC_STATIC, "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);  // a child needs a parent
    // A window with WS_CHILD and no parent fails with ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// A top-level window that other processes could not find is not made: the creation fails
// with a last error and the reason in words, and succeeds again once the folder is usable.
TEST(Window, ThatCannotBePublishedIsNotCreatedAndTheFailureSaysWhy) {
    const HWND kept =
        CreateWindowExA(0, WC_DIALOG, "Kept", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                        nullptr);  // made while the session folder is usable
    ASSERT_NE(kept, nullptr);
    // The temporary folder stands in for XDG_RUNTIME_DIR. Windows are published in its "zelkar"
    // folder.
    TempDir runtime;
    ASSERT_EQ(::mkdir((runtime / "zelkar").c_str(), 0700), 0);
    // mkdir's mode is narrowed by the umask, while chmod sets 0750 exactly. This opens the folder
    // to the group whatever the umask is.
    ASSERT_EQ(::chmod((runtime / "zelkar").c_str(), 0750), 0);
    {
        // The environment variable is set only inside this block, so creation after the block uses
        // the usual folder again.
        ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path());
        EXPECT_EQ(CreateWindowExA(0, WC_DIALOG, "Lost", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        const auto failure = user::LastPublicationFailure();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->folder, runtime / "zelkar");
        EXPECT_EQ(failure->reason, "the folder is open to other users (mode 0750)");
        // A child is no window of its own to find: it is made.
        const HWND child = CreateWindowExA(0, WC_STATIC, "", WS_CHILD, 0, 0, 5, 5, kept, nullptr,
                                           nullptr, nullptr);
        // The child's parent was made before the folder changed, and a child needs no publication
        // of its own.
        EXPECT_NE(child, nullptr);
    }
    const HWND again = CreateWindowExA(0, WC_DIALOG, "Again", WS_POPUP, 0, 0, 10, 10, nullptr,
                                       nullptr, nullptr, nullptr);
    EXPECT_NE(again, nullptr);
    // A successful creation clears the failure recorded earlier.
    EXPECT_FALSE(user::LastPublicationFailure().has_value());
    DestroyWindow(again);
    DestroyWindow(kept);
}

}  // namespace
}  // namespace zelkar::test
