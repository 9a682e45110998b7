/*
 * Maps handles to the contexts and bitmaps they stand for, in two hash maps keyed by the handle's
 * numeric value. Each new object of either kind takes the next number from one shared counter, so
 * a context handle never equals a bitmap handle. None of these methods locks; callers hold Lock()
 * around them.
 */
#include "platform/gdi/object_table.h"

namespace zelkar::gdi {
namespace {

std::uintptr_t Key(const void* handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

template <typename Handle>
Handle ToHandle(std::uintptr_t key) {
    return reinterpret_cast<Handle>(key);
}

}  // namespace

ObjectTable& ObjectTable::Instance() {
    // Built on the first call. The constructor registers the stock bitmap, so it takes the first
    // handle, 0x2000 + 4 = 0x2004.
    static ObjectTable table;
    return table;
}

ObjectTable::ObjectTable() {
    auto stock = std::make_unique<BitmapObject>();
    stock->surface = Surface::Create(PixelFormat::Mono1, 1, 1, false);
    stock->isStock = true;
    m_stockBitmap = AddBitmap(std::move(stock));
}

HDC ObjectTable::AddDc(std::unique_ptr<DeviceContext> dc) {
    const std::uintptr_t key = NextHandle();
    m_dcs.emplace(key, std::move(dc));
    return ToHandle<HDC>(key);
}

HBITMAP ObjectTable::AddBitmap(std::unique_ptr<BitmapObject> bitmap) {
    const std::uintptr_t key = NextHandle();
    m_bitmaps.emplace(key, std::move(bitmap));
    return ToHandle<HBITMAP>(key);
}

DeviceContext* ObjectTable::FindDc(const void* handle) {
    auto found = m_dcs.find(Key(handle));
    return found == m_dcs.end() ? nullptr : found->second.get();
}

BitmapObject* ObjectTable::FindBitmap(const void* handle) {
    auto found = m_bitmaps.find(Key(handle));
    return found == m_bitmaps.end() ? nullptr : found->second.get();
}

void ObjectTable::RemoveDc(HDC dc) {
    m_dcs.erase(Key(dc));
}

void ObjectTable::RemoveBitmap(HBITMAP bitmap) {
    m_bitmaps.erase(Key(bitmap));
}

Surface* ObjectTable::TargetOf(const DeviceContext& dc) {
    // A screen context keeps no pixels. A memory context whose bitmap handle no longer finds a
    // live bitmap also yields nullptr.
    if (dc.kind != DcKind::Memory) {
        return nullptr;
    }
    BitmapObject* bitmap = FindBitmap(dc.bitmap);
    return bitmap == nullptr ? nullptr : bitmap->surface.get();
}

}  // namespace zelkar::gdi
