// Message boxes.
//
// On a screen (screen.h), or without one when ZELKAR_BOXES=wait: the box is a real window of the
// layer (class WC_DIALOG, owned by `hWnd`, title = caption, visible, centred on the screen), laid
// out as the platform lays out its boxes (box_layout.h), published like any top-level window with
// its type (see published_windows.h: boxType). Its children, readable with WM_GETTEXT from any
// process:
//   - for a stop, exclamation or information type, a "Static" SS_ICON with identifier 0x14;
//   - a "Static" with identifier 0xFFFF holding the text;
//   - one "Button" per button of the type, identifiers IDOK / IDCANCEL, texts "OK" / "Cancel",
//     the first one the default button (BS_DEFPUSHBUTTON).
// Its modal loop keeps delivering sent and posted messages to every window of the thread. The
// box ends on WM_COMMAND with one of its button identifiers (that is the result), on WM_CLOSE
// (IDCANCEL when it has a Cancel button, else IDOK), or on a click of a button (BM_CLICK sent to
// it). A WM_QUIT taken by its loop ends it with IDCANCEL / IDOK likewise and is posted again.
//
// On a screen, Enter answers with the default button and Escape with Cancel, or with OK when that
// is the only button. A screen that goes away ends the box with its default button.
//
// Otherwise (the default without a screen: no one can see a box), and whenever a box or a modal
// dialog is already open on the thread (one box at a time, see modal_loop.h), the box is answered
// at once with its default button and only writes one line to standard error:
//   "<caption>: <text>\n"
// A null caption is "Error"; a null text is "".
#pragma once

#include "platform/user/user_types.h"

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
