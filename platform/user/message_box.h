// Message boxes.
//
// ZELKAR_BOXES=wait: the box is a real window of the layer (class WC_DIALOG, owned by `hWnd`,
// title = caption, visible), published like any top-level window with its type (see
// published_windows.h: boxType). Its children, readable with WM_GETTEXT from any process:
//   - a "Static" with identifier 0xFFFF holding the text;
//   - one "Button" per button of the type, identifiers IDOK / IDCANCEL, texts "OK" / "Cancel",
//     the first one the default button (BS_DEFPUSHBUTTON).
// Its modal loop keeps delivering sent and posted messages to every window of the thread. The
// box ends on WM_COMMAND with one of its button identifiers (that is the result), on WM_CLOSE
// (IDCANCEL when it has a Cancel button, else IDOK), or on a click of a button (BM_CLICK sent to
// it). A WM_QUIT taken by its loop ends it with IDCANCEL / IDOK likewise and is posted again.
//
// Otherwise (the default: no one can see a box here) the box is answered at once with its
// default button and only writes one line to standard error:
//   "<caption>: <text>\n"
// A null caption is "Error"; a null text is "".
#pragma once

#include "platform/user/user_types.h"

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
