/*
 * Keeps the display's pixel format. FollowScreenDepth stores the screen's format in an atomic, and
 * CurrentDisplayFormat reads it on every call. ZELKAR_DISPLAY_DEPTH overrides it when it names a
 * depth FormatForDepth accepts.
 */
#include "platform/gdi/display.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace zelkar::gdi {
namespace {

std::atomic<PixelFormat> g_screenFormat{PixelFormat::Bgrx32};

}  // namespace

void FollowScreenDepth(int rootDepth) {
    PixelFormat format = PixelFormat::Bgrx32;
    if (FormatForDepth(rootDepth == 24 ? 32 : rootDepth, format)) {
        g_screenFormat = format;
    }
}

PixelFormat CurrentDisplayFormat() {
    PixelFormat format = g_screenFormat;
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
    // Trailing text falls back to the stored format. For example, with "24x" stoi uses 2
    // characters and setting[2] is 'x'.
    if (setting[used] != '\0' || !FormatForDepth(depth, format)) {
        return g_screenFormat;
    }
    return format;
}

}  // namespace zelkar::gdi
