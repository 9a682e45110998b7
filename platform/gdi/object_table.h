// The drawing objects behind the handles the drawing calls hand out, and the table that owns
// them. A handle is a number that stands for one live object; it is never reused while the
// process lives, so a stale handle is simply not found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/base/windef.h"
#include "platform/gdi/surface.h"

namespace zelkar::gdi {

struct BitmapObject {
    std::unique_ptr<Surface> surface;
    bool isDibSection = false;
    // The 1 x 1 monochrome bitmap every new memory context holds: it may sit in any number of
    // contexts and is never deleted.
    bool isStock = false;
    // The memory context it is selected into, if any.
    HDC selectedInto = nullptr;
};

enum class DcKind {
    Screen,  // from GetDC or GetWindowDC: the virtual screen, which keeps no pixels
    Memory,  // from CreateCompatibleDC: draws into its selected bitmap
};

constexpr COLORREF kDefaultBkColor = RGB(255, 255, 255);

struct DeviceContext {
    DcKind kind = DcKind::Memory;
    // The format of the device: the display's for a screen context and for a memory context
    // made from one.
    PixelFormat format = PixelFormat::Bgrx32;
    HWND window = nullptr;
    HBITMAP bitmap = nullptr;
    COLORREF bkColor = kDefaultBkColor;
    int stretchMode = 1;  // BLACKONWHITE
};

class ObjectTable {
public:
    // The process's table. Every drawing call holds Lock() while it works with the objects.
    static ObjectTable& Instance();

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_mutex); }

    HDC AddDc(std::unique_ptr<DeviceContext> dc);
    HBITMAP AddBitmap(std::unique_ptr<BitmapObject> bitmap);

    // nullptr when the handle is not a live object of that kind.
    DeviceContext* FindDc(const void* handle);
    BitmapObject* FindBitmap(const void* handle);

    void RemoveDc(HDC dc);
    void RemoveBitmap(HBITMAP bitmap);

    HBITMAP StockBitmap() const { return m_stockBitmap; }

    // How many contexts and bitmaps are alive, the stock bitmap among them: what a caller that
    // gives back everything it made leaves unchanged.
    std::size_t LiveObjects() const { return m_dcs.size() + m_bitmaps.size(); }

    // The surface a context draws into; nullptr for a screen context.
    Surface* TargetOf(const DeviceContext& dc);

private:
    ObjectTable();

    std::uintptr_t NextHandle() { return m_nextHandle += 4; }

    std::mutex m_mutex;
    std::uintptr_t m_nextHandle = 0x2000;
    std::unordered_map<std::uintptr_t, std::unique_ptr<DeviceContext>> m_dcs;
    std::unordered_map<std::uintptr_t, std::unique_ptr<BitmapObject>> m_bitmaps;
    HBITMAP m_stockBitmap = nullptr;
};

}  // namespace zelkar::gdi
