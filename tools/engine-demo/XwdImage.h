// A reader of X window dump files (xwd's output) in the TrueColor formats
// an X server's root window uses: ZPixmap, 24 or 32 bits a pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class XwdImage {
public:
    struct Rgb {
        int r, g, b;
    };

    // False with the reason in *error for a missing, truncated or
    // unsupported file.
    bool load(const char* path, std::string* error);
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The colour at (x, y) from the top left; false outside the image.
    bool pixel(long x, long y, Rgb* rgb) const;

private:
    std::vector<std::uint8_t> m_data;
    size_t m_imageOffset = 0;
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerPixel = 0;
    std::uint32_t m_bytesPerLine = 0;
    bool m_msbFirst = false;
    std::uint32_t m_masks[3] = {0, 0, 0};
};
