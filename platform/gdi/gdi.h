// The drawing services of the platform layer: device contexts, bitmaps, solid fills, stretching
// and reading a bitmap's bits. The display is a virtual screen whose colour depth is 32 bits per
// pixel unless ZELKAR_DISPLAY_DEPTH says 1, 4, 8, 15, 16 or 24; it is read whenever a screen
// context is taken. Failures return what the calls return on failure and set the last error.
#pragma once

#include "platform/base/windef.h"
#include "platform/gdi/bitmap_records.h"

// Stretching modes. Every mode but HALFTONE copies the nearest source pixel; HALFTONE gives each
// destination pixel the area-weighted mean of the source pixels its footprint covers.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Raster operation: copy the source.
constexpr DWORD SRCCOPY = 0x00CC0020;

// ExtTextOutA options: ETO_OPAQUE fills the rectangle with the background colour.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// GetDeviceCaps indexes.
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;

// Contexts for the screen and for windows. A window context is a context of the display's format;
// GetDC(nullptr) and GetWindowDC(nullptr) give a context for the whole screen.
HDC GetDC(HWND hWnd);
HDC GetWindowDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);

// The desktop window: a fixed handle that needs no window system.
HWND GetDesktopWindow();

// Memory contexts. A new memory context holds the 1 x 1 monochrome stock bitmap; a null model
// means the screen.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);

int GetDeviceCaps(HDC hdc, int index);

// Bitmaps. A compatible bitmap has the format of the model context (for a memory context, of the
// bitmap selected into it) and starts black. A DIB section of 24 or 32 bits per pixel keeps its
// pixels in memory the caller can reach: rows padded to 4 bytes, top-down when biHeight < 0.
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                         HANDLE hSection, DWORD offset);

// Selects a bitmap into a memory context and returns the one it replaces. A bitmap is selected
// into at most one context: selecting it into a second fails with nullptr.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);

// Deleting an object that is selected into a context fails.
BOOL DeleteObject(HGDIOBJ ho);

// Fills `pv` with a BITMAP record; returns the bytes written, 0 on failure.
int GetObjectA(HANDLE h, int c, LPVOID pv);

// The pixels of a bitmap in its own format, top row first, each row bmWidthBytes long as
// GetObjectA reports it. GetBitmapBits copies at most `cb` bytes out, SetBitmapBits at most `cb`
// bytes in (the rest of the bitmap keeps its pixels); both return the bytes copied, 0 on failure.
LONG GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits);
LONG SetBitmapBits(HBITMAP hbm, DWORD cb, const void* pvBits);

int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);

// With ETO_OPAQUE and a rectangle: fills the rectangle with the background colour. Text is not
// drawn by this layer: a call with characters fails with ERROR_NOT_SUPPORTED.
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCSTR lpString, UINT c,
                 const INT* lpDx);

// Copies the source rectangle into the destination rectangle, scaled, clipped to the destination
// bitmap. Only SRCCOPY; the source rectangle must lie inside the source bitmap and both sizes must
// not be negative.
BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                int ySrc, int wSrc, int hSrc, DWORD rop);

// Converts scan lines of a bitmap that is not selected into any context to the header's bit count
// (1, 4, 8, 16 as 5-5-5, 24 or 32), bottom-up for a positive biHeight, and fills the colour table
// for 8 bits and fewer. The header's width and height must be the bitmap's. Returns the number of
// lines written, 0 on failure.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
              UINT usage);
