// Reads an uncompressed BMP file for tests, straight from its bytes (not through the drawing
// layer's records), so a test sees what any other reader of the file would see.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelkar::test {

struct Rgb {
    int r;
    int g;
    int b;
    bool operator==(const Rgb&) const = default;
};

class BmpFile {
public:
    // The file's header fields and pixel rows; nullopt when the file is missing or its headers
    // are not those of an uncompressed BMP whose rows all lie inside the file.
    static std::optional<BmpFile> Read(const std::string& path);

    std::uint32_t FileSize() const { return m_fileSize; }
    std::uint32_t BitsOffset() const { return m_bitsOffset; }
    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }  // as stored: positive means bottom-up
    int BitCount() const { return m_bitCount; }
    std::size_t ActualFileSize() const { return m_bytes.size(); }

    // The pixel at column x of row y, counted from the top of the picture. 24 and 32 bits per
    // pixel only.
    Rgb At(int x, int y) const;

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_fileSize = 0;
    std::uint32_t m_bitsOffset = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    int m_bitCount = 0;
    std::size_t m_stride = 0;
};

}  // namespace zelkar::test
