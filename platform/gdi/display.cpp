#include "platform/gdi/display.h"

#include <cstdlib>
#include <string>

namespace zelkar::gdi {

PixelFormat CurrentDisplayFormat() {
    PixelFormat format = PixelFormat::Bgrx32;
    const char* setting = std::getenv("ZELKAR_DISPLAY_DEPTH");
    if (setting == nullptr) {
        return format;
    }
    std::size_t used = 0;
    int depth = 0;
    try {
        depth = std::stoi(setting, &used);
    } catch (const std::exception&) {
        return format;
    }
    if (setting[used] != '\0' || !FormatForDepth(depth, format)) {
        return PixelFormat::Bgrx32;
    }
    return format;
}

}  // namespace zelkar::gdi
