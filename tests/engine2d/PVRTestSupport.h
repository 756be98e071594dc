// PVR files made byte by byte for the texture tests (versions 2 and 3), and
// the CCZ and gzip wrappers around them (through zlib).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace engine2d::test {

// Version 2 pixel types and version 3 pixel-format codes.
inline constexpr std::uint32_t kPvr2BGRA8888 = 0x1A;
inline constexpr std::uint32_t kPvr2RGBA8888 = 0x12;
inline constexpr std::uint32_t kPvr2RGBA4444 = 0x10;
inline constexpr std::uint32_t kPvr2RGBA5551 = 0x11;
inline constexpr std::uint32_t kPvr2RGB565 = 0x13;
inline constexpr std::uint32_t kPvr2RGB888 = 0x15;
inline constexpr std::uint32_t kPvr2A8 = 0x1B;
inline constexpr std::uint32_t kPvr2I8 = 0x16;
inline constexpr std::uint32_t kPvr2AI88 = 0x17;
inline constexpr std::uint32_t kPvr2PVRTC2 = 0x18;
inline constexpr std::uint32_t kPvr2PVRTC4 = 0x19;

inline constexpr std::uint64_t kPvr3BGRA8888 = 0x0808080861726762ull;
inline constexpr std::uint64_t kPvr3RGBA8888 = 0x0808080861626772ull;
inline constexpr std::uint64_t kPvr3RGBA4444 = 0x0404040461626772ull;
inline constexpr std::uint64_t kPvr3RGBA5551 = 0x0105050561626772ull;
inline constexpr std::uint64_t kPvr3RGB565 = 0x0005060500626772ull;
inline constexpr std::uint64_t kPvr3RGB888 = 0x0008080800626772ull;
inline constexpr std::uint64_t kPvr3A8 = 0x0000000800000061ull;
inline constexpr std::uint64_t kPvr3L8 = 0x000000080000006Cull;
inline constexpr std::uint64_t kPvr3LA88 = 0x000008080000616Cull;

inline void putLE32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void putLE64(std::string& out, std::uint64_t value)
{
    putLE32(out, static_cast<std::uint32_t>(value));
    putLE32(out, static_cast<std::uint32_t>(value >> 32));
}

inline void putBE32(std::string& out, std::uint32_t value)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// count bytes of a pattern that differs with the seed (one seed per level,
// so a level read from the wrong offset shows).
inline std::string patternBytes(size_t count, unsigned seed)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((seed * 61 + i * 7 + (i >> 3)) & 0xFF);
    return bytes;
}

// The levels of a width x height image of bpp bits per pixel, halving down
// to 1 x 1 or until count levels, each a pattern of its own.
inline std::string levelChain(std::uint32_t width, std::uint32_t height, unsigned bpp, unsigned count)
{
    std::string bytes;
    for (unsigned level = 0; level < count; ++level) {
        bytes += patternBytes(size_t(width) * height * bpp / 8, level + 1);
        if (width == 1 && height == 1)
            break;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return bytes;
}

// A version 2 file: the 52-byte header with the given data length, then
// the pixels (which may be longer or shorter than that length).
inline std::string makePvrV2(std::uint32_t width, std::uint32_t height, std::uint32_t pixelType,
                             std::uint32_t dataLength, const std::string& pixels, std::uint32_t alphaMask = 0xFF)
{
    std::string file;
    putLE32(file, 52);         // header length
    putLE32(file, height);
    putLE32(file, width);
    putLE32(file, 0);          // mipmaps (not read)
    putLE32(file, pixelType);  // flags: the low byte is the type
    putLE32(file, dataLength);
    putLE32(file, 32);         // bits per pixel (not read)
    putLE32(file, 0xFF000000); // red mask
    putLE32(file, 0x00FF0000); // green mask
    putLE32(file, 0x0000FF00); // blue mask
    putLE32(file, alphaMask);
    file += "PVR!";
    putLE32(file, 1);          // surfaces
    return file + pixels;
}

// A version 3 file: the 52-byte header, the metadata, the pixels.
inline std::string makePvrV3(std::uint64_t pixelFormat, std::uint32_t width, std::uint32_t height,
                             std::uint32_t mipmaps, const std::string& metadata, const std::string& pixels,
                             std::uint32_t flags = 0)
{
    std::string file;
    putLE32(file, 0x03525650);
    putLE32(file, flags);
    putLE64(file, pixelFormat);
    putLE32(file, 0); // colour space
    putLE32(file, 0); // channel type
    putLE32(file, height);
    putLE32(file, width);
    putLE32(file, 1); // depth
    putLE32(file, 1); // surfaces
    putLE32(file, 1); // faces
    putLE32(file, mipmaps);
    putLE32(file, static_cast<std::uint32_t>(metadata.size()));
    return file + metadata + pixels;
}

// The bytes in a plain CCZ wrapper: "CCZ!", zlib, version 2, the length,
// one zlib stream.
inline std::string makeCcz(const std::string& payload)
{
    uLongf room = compressBound(static_cast<uLong>(payload.size()));
    std::string compressed(room, '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &room,
                  reinterpret_cast<const Bytef*>(payload.data()), static_cast<uLong>(payload.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2 failed");
    compressed.resize(room);
    std::string file = "CCZ!";
    file += std::string("\0\0\0\2\0\0\0\0", 8); // type 0, version 2, reserved
    putBE32(file, static_cast<std::uint32_t>(payload.size()));
    return file + compressed;
}

// The bytes as a gzip file.
inline std::string makeGzip(const std::string& payload)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&stream, static_cast<uLong>(payload.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data()));
    stream.avail_in = static_cast<uInt>(payload.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    out.resize(stream.total_out);
    return out;
}

} // namespace engine2d::test
