/*
 * Loads a whole X window dump into memory and answers for the colour of single pixels. load checks
 * the big-endian header and records the geometry, the byte order and the channel masks; pixel then
 * finds the bytes of one point from these values and widens each channel to 8 bits. pixel checks
 * only the coordinates, because load has already compared the extent of the rows with the file's
 * size. Until a load succeeds the width and height are 0, so every point counts as outside.
 */
#include "XwdImage.h"

#include <bit>
#include <fstream>
#include <iterator>

namespace {

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The 8-bit value of a channel under its mask.
int channel(std::uint32_t value, std::uint32_t mask)
{
    // An empty mask would make max 0 and the division below a division by zero.
    if (!mask) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const std::uint32_t raw = (value & mask) >> shift;
    // Shifting a 32-bit value by 32 is undefined, so a full mask gets its maximum directly.
    const std::uint32_t max = bits >= 32 ? 0xffffffffu : ((1u << bits) - 1);
    // Adding max / 2 rounds to nearest: 16 in a 5-bit channel gives (4080 + 15) / 31 = 132.
    return static_cast<int>((static_cast<std::uint64_t>(raw) * 255 + max / 2) / max);
}

} // namespace

bool XwdImage::load(const char* path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open file";
        return false;
    }
    m_data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    constexpr size_t kHeaderFields = 25;
    if (m_data.size() < kHeaderFields * 4) {
        *error = "truncated header";
        return false;
    }
    std::uint32_t field[kHeaderFields];
    for (size_t i = 0; i < kHeaderFields; ++i) {
        field[i] = bigEndian32(&m_data[i * 4]);
    }
    const std::uint32_t headerSize = field[0];
    const std::uint32_t version = field[1];
    const std::uint32_t format = field[2];
    const std::uint32_t width = field[4];
    const std::uint32_t height = field[5];
    const std::uint32_t byteOrder = field[7];
    const std::uint32_t bitsPerPixel = field[11];
    const std::uint32_t bytesPerLine = field[12];
    const std::uint32_t colors = field[19];
    if (version != 7 || format != 2) {
        *error = "not a version 7 ZPixmap dump";
        return false;
    }
    if (bitsPerPixel != 24 && bitsPerPixel != 32) {
        *error = "unsupported pixel size";
        return false;
    }
    // The width limit is tested before the product, which therefore fits in 32 bits. Rows may be
    // longer than their pixels need.
    if (width == 0 || height == 0 || width > 65535 || height > 65535 || bytesPerLine < width * (bitsPerPixel / 8)) {
        *error = "bad image size";
        return false;
    }
    // The colour entries, 12 bytes each, lie between header and pixels. The sums are 64-bit so
    // that large header values cannot wrap past the size check.
    const std::uint64_t offset = std::uint64_t(headerSize) + std::uint64_t(colors) * 12;
    const std::uint64_t needed = offset + std::uint64_t(bytesPerLine) * height;
    if (headerSize < kHeaderFields * 4 || needed > m_data.size()) {
        *error = "truncated image";
        return false;
    }
    m_imageOffset = static_cast<size_t>(offset);
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    m_bytesPerPixel = static_cast<int>(bitsPerPixel / 8);
    m_bytesPerLine = bytesPerLine;
    m_msbFirst = byteOrder == 1;
    m_masks[0] = field[14];
    m_masks[1] = field[15];
    m_masks[2] = field[16];
    return true;
}

bool XwdImage::pixel(long x, long y, Rgb* rgb) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return false;
    }
    const std::uint8_t* p = &m_data[m_imageOffset + static_cast<size_t>(y) * m_bytesPerLine +
                                    static_cast<size_t>(x) * static_cast<size_t>(m_bytesPerPixel)];
    std::uint32_t value = 0;
    for (int i = 0; i < m_bytesPerPixel; ++i) {
        // Visits the most significant byte first: in a 4-byte pixel stored the other way round, i
        // = 0 reads p[3].
        const int at = m_msbFirst ? i : m_bytesPerPixel - 1 - i;
        value = (value << 8) | p[at];
    }
    *rgb = Rgb{channel(value, m_masks[0]), channel(value, m_masks[1]), channel(value, m_masks[2])};
    return true;
}
