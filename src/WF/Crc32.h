#pragma once
// Standard CRC-32 (reflected polynomial 0xEDB88320, as in zlib and IEEE
// 802.3) over data fed in pieces. One object per thread at a time.

#include <cstdint>

class Crc32 {
public:
    Crc32();
    ~Crc32() = default;
    // Feeds bytes; returns the CRC-32 of everything fed since construction
    // or the last reset.
    uint32_t update(const void* data, uint32_t length);
    void reset();

private:
    uint32_t table[256];
    uint32_t running;
};
