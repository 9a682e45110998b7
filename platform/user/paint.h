// Painting: paint contexts, icons and system metrics.
//
// Windows of this layer have no surface on a screen. A paint context is a memory context of the
// display's format (platform/gdi) holding a bitmap of the window's client size (at least 1 x 1),
// so drawing into it is real drawing that nobody sees. WM_PAINT reaches a window only when it is
// sent to it: the layer does not generate it.
#pragma once

#include "platform/user/user_types.h"

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);

// Draws the icon's SM_CXICON x SM_CYICON picture with its top-left corner at x, y.
BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);

// SM_CXICON / SM_CYICON 32, SM_CXSMICON / SM_CYSMICON 16, SM_CXSCREEN / SM_CYSCREEN the virtual
// screen (1024 x 768); 0 for anything else.
int GetSystemMetrics(int nIndex);
