// The program's resource table and the calls that read it (resources.h).
#include "platform/user/resources.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/kernel/last_error.h"

namespace zelkar::user {
namespace {

// Points to the program's table, set by SetProgramResources. The table is not copied, so it must
// stay valid while in use. Until it is set, Table() serves an empty table.
std::atomic<const RESOURCETABLE*> g_table{nullptr};

// MAKEINTRESOURCEA(id) or "#id".
std::optional<UINT> ResourceId(LPCSTR name) {
    // A small integer cast to a pointer is the id itself. Otherwise the name must be "#" plus
    // decimal digits up to 0xFFFF: "#101" gives 101, while "#", "#1x" and "name" give nullopt.
    if (IS_INTRESOURCE(name)) {
        return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
    }
    if (name[0] != '#' || name[1] == '\0') {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long id = std::strtoul(name + 1, &end, 10);
    if (*end != '\0' || id > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<UINT>(id);
}

template <typename Resource>
const Resource* FindById(std::span<const Resource> resources, std::optional<UINT> id) {
    // A nullopt id, from a name that is not an id, fails the same way as an id that is not in the
    // table.
    if (id) {
        for (const Resource& resource : resources) {
            if (resource.id == *id) {
                return &resource;
            }
        }
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

const RESOURCETABLE& Table() {
    // The atomic is read on every call, so a table stored later is seen by the next lookup.
    static const RESOURCETABLE empty{};
    const RESOURCETABLE* table = g_table.load();
    return table != nullptr ? *table : empty;
}

// An icon's handle is a number, the first one's this and the next ones counting on from it:
// never an address, which a window that answers with its icon would otherwise tell any process
// that asks (and with it where the program was loaded).
constexpr ULONG_PTR kFirstIconHandle = 0x10000;

HICON HandleOfIcon(const ICONRESOURCE& resource) {
    // The handle is built from the icon's index in the table: the third icon gives 0x10000 + 2 =
    // 0x10002.
    const auto index = static_cast<ULONG_PTR>(&resource - Table().icons.data());
    return reinterpret_cast<HICON>(kFirstIconHandle + index);
}

const ICONRESOURCE* IconOfHandle(HICON icon) {
    const auto value = reinterpret_cast<ULONG_PTR>(icon);
    const std::span<const ICONRESOURCE> icons = Table().icons;
    // Values below 0x10000 or past the last icon, null included, name no icon of the current
    // table.
    if (value < kFirstIconHandle || value - kFirstIconHandle >= icons.size()) {
        return nullptr;
    }
    return &icons[value - kFirstIconHandle];
}

}  // namespace

void SetProgramResources(const RESOURCETABLE* table) {
    g_table.store(table);
}

// Prefers an exact size at its deepest bit count. Failing that, it takes the narrowest image at
// least as large in both dimensions, and failing that the widest image. For 16 x 16 with only 32
// and 48 images, the 32 image is chosen.
const ICONIMAGEDATA* FindIconImage(HICON icon, int cx, int cy) {
    const ICONRESOURCE* resource = IconOfHandle(icon);
    if (resource == nullptr || resource->images.empty()) {
        return nullptr;
    }
    const ICONIMAGEDATA* exact = nullptr;
    const ICONIMAGEDATA* larger = nullptr;
    const ICONIMAGEDATA* largest = nullptr;
    for (const ICONIMAGEDATA& image : resource->images) {
        if (image.width == cx && image.height == cy &&
            (exact == nullptr || image.bitCount > exact->bitCount)) {
            exact = &image;
        }
        if (image.width >= cx && image.height >= cy &&
            (larger == nullptr || image.width < larger->width ||
             (image.width == larger->width && image.bitCount > larger->bitCount))) {
            larger = &image;
        }
        if (largest == nullptr || image.width > largest->width ||
            (image.width == largest->width && image.bitCount > largest->bitCount)) {
            largest = &image;
        }
    }
    return exact != nullptr ? exact : (larger != nullptr ? larger : largest);
}

std::vector<std::uint32_t> IconImagePixels(const ICONIMAGEDATA& image) {
    // Only 4, 8 and 24 bits per pixel are decoded. Any other depth, or a size that is not
    // positive, yields an empty vector.
    const bool knownDepth = image.bitCount == 4 || image.bitCount == 8 || image.bitCount == 24;
    if (!knownDepth || image.width <= 0 || image.height <= 0) {
        return {};
    }
    // Rows are packed with no padding: a 4-bit image 5 pixels wide has (20 + 7) / 8 = 3 bytes per
    // row.
    const std::size_t sourceStride = (static_cast<std::size_t>(image.width) * image.bitCount + 7) / 8;
    // Too few bytes for all rows gives an empty result instead of reading past the data.
    if (image.bits.size() < sourceStride * static_cast<std::size_t>(image.height)) {
        return {};
    }
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        const BYTE* row = image.bits.data() + static_cast<std::size_t>(y) * sourceStride;
        for (int x = 0; x < image.width; ++x) {
            // 24-bit pixels are stored blue, green, red and come out as 0x00RRGGBB.
            if (image.bitCount == 24) {
                const BYTE* bgr = row + 3 * x;
                pixels.push_back(static_cast<std::uint32_t>(bgr[2]) << 16 |
                                 static_cast<std::uint32_t>(bgr[1]) << 8 | bgr[0]);
                continue;
            }
            // In 4-bit rows the even pixel is the high nibble: byte 0xAB gives index 0xA for x 0
            // and 0xB for x 1.
            const unsigned index = image.bitCount == 8
                                       ? row[x]
                                       : (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
            // An index past the end of the palette gives black.
            const COLORREF colour = index < image.palette.size() ? image.palette[index] : 0;
            pixels.push_back(static_cast<std::uint32_t>(GetRValue(colour)) << 16 |
                             static_cast<std::uint32_t>(GetGValue(colour)) << 8 |
                             GetBValue(colour));
        }
    }
    return pixels;
}

}  // namespace zelkar::user

using namespace zelkar::user;

int LoadStringA(HINSTANCE, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    // A missing string, null text, null buffer or a buffer length below 1 all return 0 with the
    // not-found error.
    const STRINGRESOURCE* resource = FindById(Table().strings, std::optional<UINT>(uID));
    if (resource == nullptr || resource->text == nullptr || lpBuffer == nullptr ||
        cchBufferMax <= 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Copies at most cchBufferMax - 1 characters and always terminates: "Hello" into a buffer of 4
    // gives "Hel" and returns 3.
    const std::size_t copied = std::min<std::size_t>(std::strlen(resource->text),
                                                     static_cast<std::size_t>(cchBufferMax) - 1);
    std::memcpy(lpBuffer, resource->text, copied);
    lpBuffer[copied] = '\0';
    return static_cast<int>(copied);
}

HICON LoadIconA(HINSTANCE, LPCSTR lpIconName) {
    const ICONRESOURCE* resource =
        lpIconName != nullptr ? FindById(Table().icons, ResourceId(lpIconName)) : nullptr;
    if (resource == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The handle is a number from HandleOfIcon, not a pointer into the table.
    return HandleOfIcon(*resource);
}

LPCDLGTEMPLATEDATA FindDialogTemplate(HINSTANCE, LPCSTR lpTemplateName) {
    const DIALOGRESOURCE* resource =
        lpTemplateName != nullptr ? FindById(Table().dialogs, ResourceId(lpTemplateName)) : nullptr;
    // A dialog entry without a template counts as not found.
    if (resource == nullptr || resource->dialog == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return resource->dialog;
}
