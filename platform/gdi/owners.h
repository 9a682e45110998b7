// Owners of drawing contexts, bitmaps and selections: each gives its object back on every way
// out of the scope that made it.
#pragma once

#include <memory>
#include <type_traits>

#include "platform/gdi/gdi.h"

namespace zelkar::gdi {

// A memory context from CreateCompatibleDC.
struct DcDeleter {
    void operator()(HDC hdc) const { DeleteDC(hdc); }
};
using UniqueDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

// A bitmap from CreateCompatibleBitmap, CreateDIBSection and the like; it must be selected
// nowhere when it goes.
struct BitmapDeleter {
    void operator()(HBITMAP hBitmap) const { DeleteObject(hBitmap); }
};
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// A context of a window (or of the screen) from GetDC or GetWindowDC, released to its window.
struct WindowDcReleaser {
    HWND hWnd = nullptr;
    void operator()(HDC hdc) const { ReleaseDC(hWnd, hdc); }
};
using WindowDc = std::unique_ptr<std::remove_pointer_t<HDC>, WindowDcReleaser>;

// Selects an object into a context and puts back the one it replaced when it goes (or at
// Restore), so that the object can be read or deleted afterwards.
class Selection {
public:
    Selection(HDC hdc, HGDIOBJ hObject) : m_hdc(hdc), m_hReplaced(SelectObject(hdc, hObject)) {}
    ~Selection() { Restore(); }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    void Restore() {
        if (m_hReplaced != nullptr) {
            SelectObject(m_hdc, m_hReplaced);
            m_hReplaced = nullptr;
        }
    }

private:
    HDC m_hdc;
    HGDIOBJ m_hReplaced;
};

}  // namespace zelkar::gdi
