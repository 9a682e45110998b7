/*
 * Checks the headers of a BMP file read whole into memory and reads its pixels from those bytes.
 * Read opens the file, rejects anything other than an uncompressed BMP with a 40-byte info header
 * whose rows fit inside the file, and records the header fields and the padded row stride. At then
 * uses the stride, the sign of the height and the bits per pixel to find one pixel's bytes.
 */
#include "tests/support/BmpFile.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/FileBytes.h"

namespace zelkar::test {

namespace {

// Read requires the info header's own size field to equal 40, so BMP files with other header sizes
// are rejected.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

// Little-endian read. The caller keeps at+3 inside the vector; Read's size check covers every
// offset used here.
std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

int U16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8);
}

}  // namespace

std::optional<BmpFile> BmpFile::Read(const std::string& path) {
    if (!std::filesystem::exists(path)) {
        return std::nullopt;
    }
    BmpFile file;
    file.m_bytes = ReadFileBytes(path);
    const auto& bytes = file.m_bytes;
    // The field at kFileHeaderSize+16 is the compression field, and it must be zero.
    if (bytes.size() < kFileHeaderSize + kInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M' ||
        U32(bytes, kFileHeaderSize) != kInfoHeaderSize ||
        U32(bytes, kFileHeaderSize + 16) != 0 /* uncompressed */) {
        return std::nullopt;
    }
    // The stored file size is kept as written and is not compared with the real length, which
    // ActualFileSize reports.
    file.m_fileSize = U32(bytes, 2);
    file.m_bitsOffset = U32(bytes, 10);
    file.m_width = static_cast<std::int32_t>(U32(bytes, kFileHeaderSize + 4));
    file.m_height = static_cast<std::int32_t>(U32(bytes, kFileHeaderSize + 8));
    file.m_bitCount = U16(bytes, kFileHeaderSize + 14);
    // A negative height is accepted because it means top-down rows. A zero height, a non-positive
    // width or zero bits per pixel is rejected.
    if (file.m_width <= 0 || file.m_height == 0 || file.m_bitCount == 0) {
        return std::nullopt;
    }
    const std::size_t rowBits = static_cast<std::size_t>(file.m_width) * file.m_bitCount;
    // Rows are padded to 4 bytes. For example, width 3 at 24 bits is 72 bits, and (72+31)/32*4 =
    // 12 bytes.
    file.m_stride = (rowBits + 31) / 32 * 4;
    const std::size_t rows = static_cast<std::size_t>(std::abs(file.m_height));
    // Every row must lie inside the file, counted from the bits offset.
    if (file.m_bitsOffset + file.m_stride * rows > bytes.size()) {
        return std::nullopt;
    }
    return file;
}

Rgb BmpFile::At(int x, int y) const {
    if (m_bitCount != 24 && m_bitCount != 32) {
        throw std::logic_error("BmpFile::At reads 24 and 32 bits per pixel only");
    }
    const int rows = std::abs(m_height);
    // A positive height means bottom-up storage. With height 4, picture row 0 is stored row 3.
    const int storedRow = m_height > 0 ? rows - 1 - y : y;
    const std::size_t at = m_bitsOffset + static_cast<std::size_t>(storedRow) * m_stride +
                           static_cast<std::size_t>(x) * static_cast<std::size_t>(m_bitCount / 8);
    // Pixels are stored blue, green, red. x and y are not range-checked.
    return Rgb{m_bytes[at + 2], m_bytes[at + 1], m_bytes[at]};
}

}  // namespace zelkar::test
