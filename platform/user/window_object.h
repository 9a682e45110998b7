// What the layer keeps for one window of this process, and for one menu.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/user/user_types.h"

namespace zelkar::user {

struct MenuItem {
    UINT flags;  // MF_STRING or MF_SEPARATOR
    UINT id;
    std::string text;
};

struct MenuObject {
    HMENU handle = nullptr;
    HWND owner = nullptr;  // the window whose system menu this is
    std::vector<MenuItem> items;
};

// The font a dialog's template names; its controls draw their texts in it.
struct DialogFont {
    std::string face = "MS Shell Dlg";
    int pointSize = 8;
    int weight = 0;
    bool italic = false;
};

struct WindowObject {
    HWND handle = nullptr;
    std::string className;  // as the layer spells it: "#32770", "Static", "Button"
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT
        rect{};  // screen coordinates for top-level windows, parent client coordinates for children
    HWND parent = nullptr;  // children only
    HWND owner = nullptr;   // top-level windows only
    int id = 0;             // control identifier of a child
    HINSTANCE instance = nullptr;
    WNDPROC wndProc = nullptr;
    LONG_PTR userData = 0;
    bool iconic = false;
    bool destroying = false;  // DestroyWindow has begun: it is not run twice
    bool destroyed = false;
    HICON iconBig = nullptr;
    HICON iconSmall = nullptr;
    HICON image = nullptr;  // the picture of an SS_ICON static
    UINT systemIcon = 0;    // or the system's icon (an MB_ICON* type) of a message box's static
    std::vector<HWND> children;
    std::unique_ptr<MenuObject> systemMenu;

    // Dialogs.
    bool isDialog = false;
    DialogFont font;
    DLGPROC dlgProc = nullptr;
    LONG_PTR msgResult = 0;
    LONG_PTR dlgUser = 0;
    bool modal = false;
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;

    // Message boxes.
    bool isMessageBox = false;
    UINT boxType = 0;
    int messageAreaHeight = 0;  // pixels: the white area above the buttons

    bool IsChild() const { return (style & WS_CHILD) != 0; }
};

}  // namespace zelkar::user
