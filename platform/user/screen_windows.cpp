// The layer's windows on the X screen (screen.h, screen_pump.h): each visible top-level window
// becomes a scene for platform/x11, and what a person does to it becomes the messages the
// platform's dialog manager would send.
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

#include "platform/gdi/display.h"
#include "platform/text/codepage.h"
#include "platform/user/message_queue.h"
#include "platform/user/resources.h"
#include "platform/user/screen.h"
#include "platform/user/screen_pump.h"
#include "platform/user/window.h"
#include "platform/user/window_registry.h"
#include "platform/x11/screen.h"

namespace zelkar::user {
namespace {

// The size ScreenSize reports when no X server is up.
constexpr SIZE kVirtualScreen{1024, 768};
// Used when there is no screen, or when the font measured to zero or less; also the basis of
// MeasureText's estimate without a screen.
constexpr DialogBaseUnits kPlatformBaseUnits{6, 13};
constexpr int kIconSize = 32;  // SM_CXICON: the size an SS_ICON static shows its icon at

// One shown window: the surface x11::Show returned (0 until then), and the child handles whose
// controls made its scene, in the same order, so a click's control index leads back to a window.
struct Shown {
    x11::SurfaceId surface = 0;
    std::vector<HWND> controls;  // the scene's controls, in order
};

// `process` lets StartScreen run again in a forked child, whose pid differs, and makes polling and
// serving do nothing in a process that did not connect itself; `up` turns false for good when
// LoseScreen runs.
struct ScreenState {
    pid_t process = 0;  // the process that tried to connect
    bool up = false;
    std::map<HWND, Shown> shown;
};

ScreenState& State() {
    static auto* state = new ScreenState;  // used until the process ends
    return *state;
}

x11::Font ToX11(const DialogFont& font) {
    return x11::Font{font.face, font.pointSize, font.weight, font.italic};
}

// Goes through UTF-16 in two passes per step: first a call with no buffer to learn the length,
// then the conversion. A failed sizing call (0 or less) gives an empty string.
std::string ToUtf8(const std::string& ansi) {
    if (ansi.empty()) {
        return {};
    }
    const int units =
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(std::max(units, 0)), u'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), units);
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

// Empty when the handle is not one of LoadIconA's or the image's pixels cannot be decoded. The
// image found may be larger than `size` (nearest larger, else largest), so callers that need an
// exact size check the width.
x11::Picture PictureOf(HICON icon, int size) {
    const ICONIMAGEDATA* image = FindIconImage(icon, size, size);
    if (image == nullptr) {
        return {};
    }
    std::vector<std::uint32_t> pixels = IconImagePixels(*image);
    if (pixels.empty()) {
        return {};
    }
    return x11::Picture{image->width, image->height, std::move(pixels)};
}

// MB_ICONSTOP and MB_ICONERROR equal MB_ICONHAND and so give Hand; any other value, 0 included,
// gives None.
x11::SystemIcon SystemIconOf(UINT type) {
    switch (type) {
        case MB_ICONHAND:
            return x11::SystemIcon::Hand;
        case MB_ICONEXCLAMATION:
            return x11::SystemIcon::Exclamation;
        case MB_ICONINFORMATION:
            return x11::SystemIcon::Asterisk;
        default:
            return x11::SystemIcon::None;
    }
}

// Hidden children give no control, so they are missing from both the scene and the handle list and
// the two stay aligned. Any child of the Button class is a button whatever its style; a static of
// type SS_ICON is an icon at 32 pixels; everything else is text.
std::optional<x11::Control> ControlOf(const WindowObject& child) {
    if ((child.style & WS_VISIBLE) == 0) {
        return std::nullopt;
    }
    x11::Control control;
    control.x = child.rect.left;
    control.y = child.rect.top;
    control.width = child.rect.right - child.rect.left;
    control.height = child.rect.bottom - child.rect.top;
    control.text = ToUtf8(child.text);
    if (child.className == WC_BUTTON) {
        control.kind = x11::Control::Kind::Button;
        control.isDefault = (child.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    } else if ((child.style & SS_TYPEMASK) == SS_ICON) {
        control.kind = x11::Control::Kind::Icon;
        control.systemIcon = SystemIconOf(child.systemIcon);
        control.picture = PictureOf(child.image, kIconSize);
    } else {
        control.kind = x11::Control::Kind::Text;
        control.prefix = (child.style & SS_NOPREFIX) == 0;
    }
    return control;
}

// Fills `controls` in step with scene.controls: entry i of one belongs to entry i of the other,
// which Deliver relies on. Only the first non-null of the big and small icon is used, and only
// pictures exactly 16, 32 or 48 wide are kept: an icon whose largest image is 32 gives no 48
// picture. Children no longer found are skipped.
x11::Scene SceneOf(const WindowObject& window, std::vector<HWND>& controls) {
    x11::Scene scene;
    scene.title = ToUtf8(window.text);
    scene.x = window.rect.left;
    scene.y = window.rect.top;
    scene.width = window.rect.right - window.rect.left;
    scene.height = window.rect.bottom - window.rect.top;
    scene.font = ToX11(window.font);
    scene.messageAreaHeight = window.messageAreaHeight;
    scene.topmost = (window.exStyle & WS_EX_TOPMOST) != 0;
    for (const HICON icon : {window.iconBig, window.iconSmall}) {
        if (icon != nullptr) {
            for (const int size : {16, 32, 48}) {
                x11::Picture picture = PictureOf(icon, size);
                if (picture.width == size) {
                    scene.icons.push_back(std::move(picture));
                }
            }
            break;
        }
    }
    controls.clear();
    for (const HWND childHandle : window.children) {
        const WindowPtr child = FindLocalWindow(childHandle);
        if (child == nullptr) {
            continue;
        }
        if (auto control = ControlOf(*child)) {
            scene.controls.push_back(std::move(*control));
            controls.push_back(childHandle);
        }
    }
    return scene;
}

// Only a live, visible, unminimised top-level window with positive width and height is shown; one
// that fails any test is removed by the next Synchronise.
bool WantsScreen(const WindowObject& window) {
    return !window.IsChild() && !window.destroyed && (window.style & WS_VISIBLE) != 0 &&
           !window.iconic && window.rect.right > window.rect.left &&
           window.rect.bottom > window.rect.top;
}

// Shows, updates and removes the screen's windows so that they match the layer's.
void Synchronise(ScreenState& state) {
    // Surviving entries are moved here; whatever is left in state.shown after the loop belongs to
    // windows no longer wanted.
    std::map<HWND, Shown> kept;
    for (const WindowPtr& window : AllLocalWindows()) {
        if (!WantsScreen(*window)) {
            continue;
        }
        Shown shown;
        const auto found = state.shown.find(window->handle);
        if (found != state.shown.end()) {
            shown = found->second;
            state.shown.erase(found);
        }
        const x11::Scene scene = SceneOf(*window, shown.controls);
        if (shown.surface == 0) {
            shown.surface = x11::Show(scene);
        } else {
            x11::Update(shown.surface, scene);
        }
        // A failed Show (0) keeps no entry, so the next pass tries Show again.
        if (shown.surface != 0) {
            kept[window->handle] = shown;
        }
    }
    for (const auto& [handle, gone] : state.shown) {
        x11::Remove(gone.surface);
    }
    state.shown = std::move(kept);
}

// BN_CLICKED in the high word, the identifier cut to 16 bits in the low one: id 2 gives
// 0x00000002.
WPARAM Clicked(int id) {
    return (static_cast<WPARAM>(BN_CLICKED) << 16) | static_cast<WORD>(id);
}

// The platform's dialog manager: Enter clicks the default push button (IDOK when there is none).
void PressEnter(HWND hDlg) {
    const WindowPtr dialog = FindLocalWindow(hDlg);
    if (dialog == nullptr) {
        return;
    }
    // The first child in order with the default push button style wins.
    for (const HWND childHandle : dialog->children) {
        const WindowPtr child = FindLocalWindow(childHandle);
        if (child != nullptr && child->className == WC_BUTTON &&
            (child->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            SendMessageA(hDlg, WM_COMMAND, Clicked(child->id),
                         reinterpret_cast<LPARAM>(childHandle));
            return;
        }
    }
    // lParam is whatever GetDlgItem gives, so IDOK is sent even when the dialog has no such
    // button.
    SendMessageA(hDlg, WM_COMMAND, Clicked(IDOK), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDOK)));
}

// Escape is the cancel command; a message box without a Cancel button takes it as its only one.
void PressEscape(HWND hDlg) {
    const WindowPtr dialog = FindLocalWindow(hDlg);
    if (dialog == nullptr) {
        return;
    }
    // A box of MB_OK has no IDCANCEL button, so Escape sends IDOK; an MB_OKCANCEL box, or any
    // dialog that is not a message box, gets IDCANCEL.
    const bool onlyOk = dialog->isMessageBox && GetDlgItem(hDlg, IDCANCEL) == nullptr;
    const int command = onlyOk ? IDOK : IDCANCEL;
    SendMessageA(hDlg, WM_COMMAND, Clicked(command),
                 reinterpret_cast<LPARAM>(GetDlgItem(hDlg, command)));
}

// Input for a surface no longer in `shown` is dropped.
void Deliver(const x11::Input& input, const std::map<HWND, Shown>& shown) {
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const auto& entry) {
        return entry.second.surface == input.surface;
    });
    if (found == shown.end()) {
        return;
    }
    // Copies: a procedure called below may pump and change what is shown.
    const HWND hWnd = found->first;
    const std::vector<HWND> controls = found->second.controls;
    switch (input.kind) {
        case x11::Input::Kind::Click: {
            // A negative or out-of-range index (a click on no control) is ignored; BM_CLICK makes
            // the button send WM_COMMAND to its parent.
            if (input.control >= 0 && static_cast<std::size_t>(input.control) < controls.size()) {
                SendMessageA(controls[static_cast<std::size_t>(input.control)], BM_CLICK, 0, 0);
            }
            break;
        }
        case x11::Input::Kind::Enter:
            PressEnter(hWnd);
            break;
        case x11::Input::Kind::Escape:
            PressEscape(hWnd);
            break;
        case x11::Input::Kind::Close:
            // DefWindowProcA turns SC_CLOSE into WM_CLOSE.
            SendMessageA(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
    }
}

// The server has gone: every dialog it showed is answered as by Enter, and from now on windows
// are the layer's own only.
void LoseScreen(ScreenState& state) {
    // Emptied and marked down before any PressEnter, which may pump and so reach ServeScreen
    // again: that call then finds no screen and no surfaces. Surfaces are not removed, the
    // connection being gone.
    const std::map<HWND, Shown> shown = std::move(state.shown);
    state.shown.clear();
    state.up = false;
    for (const auto& [hWnd, unused] : shown) {
        const WindowPtr window = FindLocalWindow(hWnd);
        // Only modal dialogs still running are answered; other windows simply stay the layer's
        // own.
        if (window != nullptr && window->isDialog && window->modal && !window->dialogEnded) {
            PressEnter(hWnd);
        }
    }
}

// -1 in a forked child or after the screen was lost, so the pump polls only its message socket.
int ScreenPollFd() {
    const ScreenState& state = State();
    return state.up && state.process == ::getpid() ? x11::ConnectionFd() : -1;
}

// Synchronises before reading events, so inputs are matched against current scenes and control
// lists. Losing the server returns true: LoseScreen may have ended a modal loop, so the caller
// must not wait.
bool ServeScreen() {
    ScreenState& state = State();
    if (!state.up || state.process != ::getpid()) {
        return false;
    }
    Synchronise(state);
    const std::vector<x11::Input> inputs = x11::ServeEvents();
    if (!x11::IsConnected()) {
        LoseScreen(state);
        return true;
    }
    for (const x11::Input& input : inputs) {
        Deliver(input, state.shown);
    }
    return !inputs.empty();
}

// Static, as AttachScreenPump requires the pump to outlive the process.
const ScreenPump kScreenPump{ScreenPollFd, ServeScreen};

}  // namespace

// Runs once per process: a forked child inherits the parent's pid here, so it drops the parent's
// surfaces and connects on its own. The pid is set before connecting, so a failed Connect is not
// retried; the pump is attached either way and then polls -1 and serves nothing.
void StartScreen() {
    ScreenState& state = State();
    if (state.process == ::getpid()) {
        return;
    }
    state.process = ::getpid();
    state.shown.clear();
    AttachScreenPump(&kScreenPump);
    state.up = x11::Connect();
    if (state.up) {
        gdi::FollowScreenDepth(x11::RootDepth());
    }
}

// Every size and measurement call goes through here, so the first of them connects.
bool ScreenIsUp() {
    StartScreen();
    return State().up;
}

SIZE ScreenSize() {
    if (!ScreenIsUp()) {
        return kVirtualScreen;
    }
    return SIZE{x11::ScreenWidth(), x11::ScreenHeight()};
}

DialogBaseUnits BaseUnitsOf(const DialogFont& font) {
    if (!ScreenIsUp()) {
        return kPlatformBaseUnits;
    }
    const x11::BaseUnits units = x11::MeasureBaseUnits(ToX11(font));
    if (units.x <= 0 || units.y <= 0) {
        return kPlatformBaseUnits;
    }
    return DialogBaseUnits{units.x, units.y};
}

SIZE MeasureText(const DialogFont& font, const std::string& text, int wrapWidth) {
    if (ScreenIsUp()) {
        const x11::TextExtent extent = x11::MeasureText(ToX11(font), ToUtf8(text), wrapWidth);
        return SIZE{extent.width, extent.height};
    }
    // Without a screen: each character an average one, each line of the text wrapped on its own.
    const DialogBaseUnits units = kPlatformBaseUnits;
    // Characters that fit a line, at least 1: a wrapWidth of 100 gives 16.
    const int perLine = std::max(wrapWidth / units.x, 1);
    LONG widest = 0;
    LONG lines = 0;
    std::size_t start = 0;
    // `<=` makes empty text, or text ending in a newline, count a last empty line: "" gives {0,
    // 13}. For "ab\ncdefghij" at width 30 (5 per line): "ab" is 12 wide and 1 line, "cdefghij" 30
    // wide and 2 lines, so {30, 39}.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const int length = static_cast<int>(end - start);
        widest = std::max<LONG>(widest, std::min(length, perLine) * units.x);
        lines += std::max(1, (length + perLine - 1) / perLine);
        start = end + 1;
    }
    return SIZE{widest, lines * units.y};
}

}  // namespace zelkar::user
