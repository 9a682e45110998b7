// The sizes of a device-independent bitmap of the BMP format, from its bit count and size.
#pragma once

#include "platform/base/windef.h"

// Colour-table entries: 2, 16 or 256 for 1, 4 or 8 bits per pixel, none otherwise.
constexpr DWORD DibPaletteCount(int iBitCount) {
    switch (iBitCount) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

// The bit count a header stores: 15 bits per pixel are stored as 16 (5-5-5).
constexpr int DibStoredBitCount(int iBitCount) {
    return iBitCount == 15 ? 16 : iBitCount;
}

// Bytes per pixel row, rounded up to a multiple of 4.
constexpr DWORD DibRowStride(int iBitCount, LONG lWidth) {
    const DWORD dwBytes = (static_cast<DWORD>(iBitCount) * static_cast<DWORD>(lWidth) + 7) / 8;
    return (dwBytes + 3) / 4 * 4;
}

// The bytes of all pixel rows. A negative height (rows stored top-down) counts by its size.
constexpr DWORD DibImageSize(int iBitCount, LONG lWidth, LONG lHeight) {
    const DWORD dwRows =
        lHeight < 0 ? 0u - static_cast<DWORD>(lHeight) : static_cast<DWORD>(lHeight);
    return DibRowStride(iBitCount, lWidth) * dwRows;
}

static_assert(DibRowStride(1, 100) == 16 && DibRowStride(4, 100) == 52 &&
              DibRowStride(8, 100) == 100 && DibRowStride(16, 100) == 200 &&
              DibRowStride(24, 100) == 300 && DibRowStride(32, 100) == 400 &&
              DibRowStride(24, 101) == 304);
