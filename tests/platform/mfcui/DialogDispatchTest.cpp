// The class library's window classes on the real window layer, in this process: message tables
// and their chaining, the default dialog processing behind them, command routing to the
// application, modal and modeless dialogs, and the error box for exceptions raised by handlers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/mfc/Exceptions.h"
#include "platform/mfcui/CDialog.h"
#include "platform/mfcui/CWinApp.h"
#include "platform/mfcui/ExceptionReport.h"
#include "platform/user/user.h"
#include "tests/support/TempDir.h"

namespace {

// The dialog id that kDialogs maps to kProbeDialog; every dialog in these tests is created from
// it.
constexpr UINT kProbeDialogId = 500;
constexpr UINT kMsgThrow = WM_USER + 1;  // wParam: which exception
constexpr UINT kMsgWatch = WM_USER + 2;  // looks at the open box and ends it
constexpr char kAppName[] = "mfcui-probe";

// The single dialog template, a popup with a system menu and the caption "Probe". kResources is
// handed to the window layer before any dialog is created.
const DLGTEMPLATEDATA kProbeDialog = {
    WS_POPUP | WS_SYSMENU, 0, 0, 0, 40, 20, nullptr, nullptr, "Probe", 8, 0, 0, 1,
    "MS Shell Dlg",        {}};
const DIALOGRESOURCE kDialogs[] = {{kProbeDialogId, &kProbeDialog}};
const RESOURCETABLE kResources = {{}, {}, kDialogs};

// An application whose message table handles ID_HELP, so a command that no window handles can be
// seen reaching it.
class CProbeApp : public CWinApp {
public:
    CProbeApp() : CWinApp(kAppName) {}
    void OnHelpProbe() { ++m_nHelpCalls; }
    int m_nHelpCalls = 0;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeApp, CWinApp)
ON_COMMAND(ID_HELP, &CProbeApp::OnHelpProbe)
END_MESSAGE_MAP()

CProbeApp& ProbeApp() {
    // A function-local static, built on the first call and shared by every test. Tests therefore
    // call ProbeApp() before creating windows and compare against a count taken beforehand.
    static CProbeApp app;
    return app;
}

// Passed as the wParam of kMsgThrow to choose what RaiseOne throws.
enum class Raise : WPARAM { InvalidArg, Memory, BadAlloc, File };

// What a box looked like while it was open.
struct SeenBox {
    std::string caption;
    std::string text;
    UINT type = 0;
    HWND owner = nullptr;
};

// This base records its WM_PAINT and WM_SYSCOMMAND handlers in m_calls before passing on to
// CDialog. A derived table can then be seen either to shadow or to reach it.
class CProbeBase : public CDialog {
public:
    CProbeBase() : CDialog(kProbeDialogId) {}
    std::vector<std::string> m_calls;

protected:
    void OnPaint() {
        m_calls.push_back("base paint");
        CDialog::OnPaint();
    }
    void OnSysCommand(UINT nID, LPARAM lParam) {
        m_calls.push_back("base syscommand");
        CDialog::OnSysCommand(nID, lParam);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeBase, CDialog)
ON_WM_PAINT()
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

class CProbeDlg : public CProbeBase {
public:
    int m_nInitCalls = 0;
    int m_nCancelCalls = 0;
    bool m_bAfterThrow = false;
    std::optional<SeenBox> m_seenBox;

    // Intercepts the two private messages before any message table is consulted. RaiseOne always
    // throws, so setting m_bAfterThrow and returning 7 would only show that the exception did not
    // leave the handler.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kMsgThrow) {
            RaiseOne(static_cast<Raise>(wParam));
            m_bAfterThrow = true;
            return 7;
        }
        if (message == kMsgWatch) {
            m_seenBox = FindOpenBox();
            return 0;
        }
        return CProbeBase::WindowProc(message, wParam, lParam);
    }

protected:
    BOOL OnInitDialog() override {
        ++m_nInitCalls;
        return CProbeBase::OnInitDialog();
    }
    void OnCancel() override {
        ++m_nCancelCalls;
        CProbeBase::OnCancel();
    }
    // Records the call and forwards only SC_CLOSE. Any other command, like the one sent in the
    // chaining test, stops here and never reaches the base entry.
    void OnSysCommand(UINT nID, LPARAM lParam) {
        m_calls.push_back("derived syscommand");
        if (nID == SC_CLOSE) {
            CProbeBase::OnSysCommand(nID, lParam);
        }
    }
    // Returns cbData, so the result of a WM_COPYDATA send shows this handler ran.
    BOOL OnCopyData(CWnd* /*pWnd*/, COPYDATASTRUCT* pCopyDataStruct) {
        return static_cast<BOOL>(pCopyDataStruct->cbData);
    }

    DECLARE_MESSAGE_MAP()

private:
    // Every case throws, so no case falls through to the next.
    static void RaiseOne(Raise what) {
        switch (what) {
            case Raise::InvalidArg:
                AfxThrowInvalidArgException();
            case Raise::Memory:
                AfxThrowMemoryException();
            case Raise::BadAlloc:
                throw std::bad_alloc();
            case Raise::File:
                AfxThrowFileException(CFileException::fileNotFound, 2, "/no/such/file");
        }
    }

    // The box of this process that is open now, read back as another process would, then ended.
    static std::optional<SeenBox> FindOpenBox() {
        // Takes the first message box published by this process. Its text is read from the child
        // with id 0xFFFF, and then IDOK is sent to end the box, which lets the interrupted handler
        // go on.
        for (const auto& window : zelkar::user::ListPublishedWindows()) {
            if (window.pid != ::getpid() || !window.isMessageBox) {
                continue;
            }
            SeenBox box{window.title, {}, window.boxType, window.owner};
            for (const auto& child : window.children) {
                if (child.id == 0xFFFF) {
                    box.text = child.text;
                }
            }
            ::SendMessageA(window.handle, WM_COMMAND, IDOK, 0);
            return box;
        }
        return std::nullopt;
    }
};

BEGIN_MESSAGE_MAP(CProbeDlg, CProbeBase)
ON_WM_SYSCOMMAND()
ON_WM_COPYDATA()
END_MESSAGE_MAP()

class DialogDispatch : public testing::Test {
protected:
    // Resources must be set and the application built before Create can find the template.
    void SetUp() override {
        zelkar::user::SetProgramResources(&kResources);
        ProbeApp();
        ASSERT_TRUE(m_dlg.Create(kProbeDialogId));
        ASSERT_NE(m_dlg.m_hWnd, nullptr);
    }
    void TearDown() override {
        // A test may already have destroyed the window, so TearDown only destroys one that is
        // still attached.
        if (m_dlg.m_hWnd != nullptr) {
            m_dlg.DestroyWindow();
        }
    }
    // A synchronous send, so handlers have run when it returns.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageA(m_dlg.m_hWnd, message, wParam, lParam);
    }

    CProbeDlg m_dlg;
};

// Create must call OnInitDialog exactly once and map the handle to this object.
TEST_F(DialogDispatch, CreateRunsTheInitialisationOnceAndAttachesTheObject) {
    EXPECT_EQ(m_dlg.m_nInitCalls, 1);
    EXPECT_EQ(CWnd::FromHandlePermanent(m_dlg.m_hWnd), &m_dlg);
}

// The derived SYSCOMMAND entry shadows the base one and does not forward, so no "base syscommand"
// is recorded. WM_PAINT, absent from the derived table, is found in the base table.
TEST_F(DialogDispatch, TheMostDerivedTableHandlesFirstAndChainsToItsBase) {
    Send(WM_SYSCOMMAND, 0x0020);
    Send(WM_PAINT);
    EXPECT_EQ(m_dlg.m_calls, (std::vector<std::string>{"derived syscommand", "base paint"}));

    // dwData is 5 and cbData is 9, so a result of 9 is OnCopyData's own return value.
    COPYDATASTRUCT copyData{5, 9, const_cast<char*>("123456789")};
    EXPECT_EQ(Send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copyData)), 9);
}

// No table lists WM_SETTEXT, so default processing stores the text. GetWindowTextA then returns
// its 7 bytes.
TEST_F(DialogDispatch, MessagesNoTableListsGetTheDefaultProcessing) {
    m_dlg.SetWindowText("renamed");
    char text[32] = {};
    EXPECT_EQ(::GetWindowTextA(m_dlg.m_hWnd, text, sizeof text), 7);
    EXPECT_STREQ(text, "renamed");
}

TEST_F(DialogDispatch, CommandsNoWindowTableHandlesGoToTheApplication) {
    // The application is shared, so the count is compared with its value before the send.
    const int before = ProbeApp().m_nHelpCalls;
    Send(WM_COMMAND, ID_HELP);
    EXPECT_EQ(ProbeApp().m_nHelpCalls, before + 1);
}

// WM_CLOSE and SC_CLOSE (forwarded by the derived handler) both reach OnCancel. For a modeless
// dialog this hides the window but keeps it and its object attached. It is shown before each case
// so the hiding is observable.
TEST_F(DialogDispatch, ClosingAModelessDialogOnlyHidesIt) {
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
    };
    const Case cases[] = {{"WM_CLOSE", WM_CLOSE, 0}, {"SC_CLOSE", WM_SYSCOMMAND, SC_CLOSE}};
    int expectedCancels = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::ShowWindow(m_dlg.m_hWnd, SW_SHOW);
        Send(c.message, c.wParam);
        EXPECT_EQ(m_dlg.m_nCancelCalls, ++expectedCancels);
        EXPECT_TRUE(::IsWindow(m_dlg.m_hWnd));
        EXPECT_FALSE(::IsWindowVisible(m_dlg.m_hWnd));
        EXPECT_EQ(CWnd::FromHandlePermanent(m_dlg.m_hWnd), &m_dlg);
    }
}

// DestroyWindow clears m_hWnd and drops the handle from the permanent map.
TEST_F(DialogDispatch, DestroyingTheWindowDetachesTheObject) {
    const HWND hWnd = m_dlg.m_hWnd;
    EXPECT_TRUE(m_dlg.DestroyWindow());
    EXPECT_EQ(m_dlg.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
}

// The object goes out of scope while its window still exists. Later messages must then get default
// dialog processing with no object behind them.
TEST(DialogObject, AWindowThatOutlivesItsObjectKeepsTheDefaultDialogProcessing) {
    zelkar::user::SetProgramResources(&kResources);
    ProbeApp();
    HWND hWnd = nullptr;
    {
        CProbeDlg dlg;
        ASSERT_TRUE(dlg.Create(kProbeDialogId));
        hWnd = dlg.m_hWnd;
        ::ShowWindow(hWnd, SW_SHOW);
    }
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    ::SendMessageA(hWnd, WM_CLOSE, 0, 0);  // the dialog's own default: cancel, which hides it
    EXPECT_TRUE(::IsWindow(hWnd));
    EXPECT_FALSE(::IsWindowVisible(hWnd));
    ::DestroyWindow(hWnd);
}

// The memory case uses the exclamation icon and is system modal; the file case gets the stop icon.
TEST(ExceptionBoxType, MemoryIsSystemModalWithTheExclamationIconOthersTheStopIcon) {
    CMemoryException memory;
    CFileException file(CFileException::fileNotFound, 2, "x");
    EXPECT_EQ(AfxExceptionBoxType(&memory), MB_ICONEXCLAMATION | MB_SYSTEMMODAL | MB_OK);
    EXPECT_EQ(AfxExceptionBoxType(&file), MB_ICONSTOP | MB_OK);
}

struct RaiseCase {
    Raise raise;
    std::string text;
    UINT type;
};

// std::bad_alloc is reported exactly like the class library's memory exception. The file case is
// tested apart because its text carries the file name.
const RaiseCase kRaiseCases[] = {
    {Raise::InvalidArg, "Encountered an improper argument.", MB_ICONSTOP | MB_OK},
    {Raise::Memory, "Out of memory.", MB_ICONEXCLAMATION | MB_SYSTEMMODAL | MB_OK},
    {Raise::BadAlloc, "Out of memory.", MB_ICONEXCLAMATION | MB_SYSTEMMODAL | MB_OK},
};

// An exception escaping a handler is caught in dispatch. Its text goes to stderr as "mfcui-probe:
// <text>", and the send returns 0 instead of the handler's 7.
TEST_F(DialogDispatch, AnExceptionFromAHandlerBecomesAnErrorBoxAndTheResultZero) {
    for (const RaiseCase& c : kRaiseCases) {
        SCOPED_TRACE(c.text);
        m_dlg.m_bAfterThrow = false;
        testing::internal::CaptureStderr();
        const LRESULT result = Send(kMsgThrow, static_cast<WPARAM>(c.raise));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(m_dlg.m_bAfterThrow);
        EXPECT_EQ(err, std::string(kAppName) + ": " + c.text + "\n");
    }

    testing::internal::CaptureStderr();
    EXPECT_EQ(Send(kMsgThrow, static_cast<WPARAM>(Raise::File)), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // Only the application prefix and the file name are checked in the file exception's text.
    EXPECT_EQ(err.rfind(std::string(kAppName) + ": ", 0), 0u) << err;
    EXPECT_NE(err.find("/no/such/file"), std::string::npos) << err;
}

TEST_F(DialogDispatch, TheErrorBoxIsARealBoxOwnedByTheWindowUntilItIsEnded) {
    // With ZELKAR_BOXES set to "wait", the box stays open until something ends it, here
    // FindOpenBox.
    zelkar::test::ScopedEnv boxes("ZELKAR_BOXES", "wait");
    for (const RaiseCase& c : kRaiseCases) {
        SCOPED_TRACE(c.text);
        m_dlg.m_seenBox.reset();
        // Taken by the box's own loop, which runs while the handler's message is still open.
        ASSERT_TRUE(::PostMessageA(m_dlg.m_hWnd, kMsgWatch, 0, 0));
        // The send returns only after the watcher has read and ended the box.
        EXPECT_EQ(Send(kMsgThrow, static_cast<WPARAM>(c.raise)), 0);
        ASSERT_TRUE(m_dlg.m_seenBox.has_value());
        EXPECT_EQ(m_dlg.m_seenBox->caption, kAppName);
        EXPECT_EQ(m_dlg.m_seenBox->text, c.text);
        EXPECT_EQ(m_dlg.m_seenBox->type, c.type);
        // The box must be owned by the window whose handler raised the exception.
        EXPECT_EQ(m_dlg.m_seenBox->owner, m_dlg.m_hWnd);
    }
}

// A modal dialog that ends itself: its initialisation posts the command that ends it, which the
// modal loop takes, after a message that notes where the dialog stands on the screen.
class CModalProbe : public CDialog {
public:
    explicit CModalProbe(WPARAM nEndCommand)
        : CDialog(kProbeDialogId), m_nEndCommand(nEndCommand) {}
    HWND m_hWndSeen = nullptr;
    RECT m_rectSeen{};

    // Records the window's screen rectangle while the modal loop is running.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kMsgWatch) {
            GetWindowRect(&m_rectSeen);
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }

protected:
    BOOL OnInitDialog() override {
        // The two posts are taken in order, so the rectangle is recorded before the end command
        // closes the dialog.
        m_hWndSeen = m_hWnd;
        ::PostMessageA(m_hWnd, kMsgWatch, 0, 0);
        ::PostMessageA(m_hWnd, WM_COMMAND, m_nEndCommand, 0);
        return CDialog::OnInitDialog();
    }

private:
    WPARAM m_nEndCommand;
};

TEST(ModalDialog, RunsCentredUntilEndedReturnsTheResultAndIsGoneAfter) {
    zelkar::user::SetProgramResources(&kResources);
    ProbeApp();
    for (const WPARAM command : {static_cast<WPARAM>(IDOK), static_cast<WPARAM>(IDCANCEL)}) {
        SCOPED_TRACE(command);
        CModalProbe dlg(command);
        // DoModal returns the command that ended it, and afterwards both the window and m_hWnd are
        // gone.
        EXPECT_EQ(dlg.DoModal(), static_cast<INT_PTR>(command));
        ASSERT_NE(dlg.m_hWndSeen, nullptr);
        EXPECT_EQ(dlg.m_hWnd, nullptr);
        EXPECT_FALSE(::IsWindow(dlg.m_hWndSeen));

        const RECT& rect = dlg.m_rectSeen;
        EXPECT_GT(rect.right - rect.left, 0);
        // Centring shows up as left plus right equalling the screen width, within 1 pixel. For
        // example, a 200-wide dialog on a 1024-wide screen spans 412 to 612, and 412 + 612 = 1024.
        EXPECT_NEAR(rect.left + rect.right, ::GetSystemMetrics(SM_CXSCREEN), 1);
        EXPECT_NEAR(rect.top + rect.bottom, ::GetSystemMetrics(SM_CYSCREEN), 1);
    }
}

}  // namespace
