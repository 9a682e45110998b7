// Screen, window and memory device contexts, and the selection of bitmaps into them.
#include "platform/gdi/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/object_table.h"
#include "platform/kernel/last_error.h"

using zelkar::gdi::BitmapObject;
using zelkar::gdi::DcKind;
using zelkar::gdi::DeviceContext;
using zelkar::gdi::ObjectTable;

namespace {

// Each GetDC or GetWindowDC call makes a new context, which ReleaseDC must remove for the same
// window. The display format is fixed when the context is made. The table lock is taken only after
// the context is built.
HDC NewScreenDc(HWND window) {
    auto dc = std::make_unique<DeviceContext>();
    dc->kind = DcKind::Screen;
    dc->format = zelkar::gdi::CurrentDisplayFormat();
    dc->window = window;
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    return table.AddDc(std::move(dc));
}

}  // namespace

HWND GetDesktopWindow() {
    return zelkar::gdi::kDesktopWindow;
}

HDC GetDC(HWND hWnd) {
    return NewScreenDc(hWnd);
}

HDC GetWindowDC(HWND hWnd) {
    return NewScreenDc(hWnd);
}

// Only a screen context released for the window it was got for is removed. Anything else returns 0
// without setting the last error.
int ReleaseDC(HWND hWnd, HDC hDC) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    DeviceContext* dc = table.FindDc(hDC);
    if (dc == nullptr || dc->kind != DcKind::Screen || dc->window != hWnd) {
        return 0;
    }
    table.RemoveDc(hDC);
    return 1;
}

// A null model stands for the display. Every memory context made here starts out holding the stock
// bitmap, so its bitmap handle is never null.
HDC CreateCompatibleDC(HDC hdc) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    auto dc = std::make_unique<DeviceContext>();
    if (hdc == nullptr) {
        dc->format = zelkar::gdi::CurrentDisplayFormat();
    } else {
        const DeviceContext* model = table.FindDc(hdc);
        if (model == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        dc->format = model->format;
    }
    dc->bitmap = table.StockBitmap();
    return table.AddDc(std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    DeviceContext* dc = table.FindDc(hdc);
    // Screen contexts are refused here; they are given back through ReleaseDC.
    if (dc == nullptr || dc->kind != DcKind::Memory) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The bitmap still selected is let go, not deleted: it belongs to whoever created it.
    BitmapObject* bitmap = table.FindBitmap(dc->bitmap);
    // The stock bitmap never has selectedInto set (see SelectObject), so there is nothing to clear
    // for it.
    if (bitmap != nullptr && !bitmap->isStock) {
        bitmap->selectedInto = nullptr;
    }
    table.RemoveDc(hdc);
    return TRUE;
}

// Only BITSPIXEL and PLANES are answered. Other indexes and unknown handles give 0.
int GetDeviceCaps(HDC hdc, int index) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    const DeviceContext* dc = table.FindDc(hdc);
    if (dc == nullptr) {
        return 0;
    }
    switch (index) {
        case BITSPIXEL:
            return zelkar::gdi::DepthOf(dc->format);
        case PLANES:
            return 1;
        default:
            return 0;
    }
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    ObjectTable& table = ObjectTable::Instance();
    auto lock = table.Lock();
    DeviceContext* dc = table.FindDc(hdc);
    BitmapObject* bitmap = table.FindBitmap(h);
    if (dc == nullptr || bitmap == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A bitmap may be held by one memory context at a time, and selecting it again into that same
    // context is allowed. The stock bitmap is never marked, so any number of contexts can hold it.
    const bool heldElsewhere = bitmap->selectedInto != nullptr && bitmap->selectedInto != hdc;
    if (dc->kind != DcKind::Memory || heldElsewhere) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The previous bitmap is unmarked before the new one is marked. In the reverse order,
    // selecting the same bitmap again would leave it unmarked.
    HBITMAP previous = dc->bitmap;
    BitmapObject* previousObject = table.FindBitmap(previous);
    if (previousObject != nullptr && !previousObject->isStock) {
        previousObject->selectedInto = nullptr;
    }
    if (!bitmap->isStock) {
        bitmap->selectedInto = hdc;
    }
    dc->bitmap = static_cast<HBITMAP>(h);
    // The caller selects this handle back before deleting its own bitmap, because bitmaps.cpp's
    // DeleteObject refuses a bitmap that is still selected.
    return previous;
}
