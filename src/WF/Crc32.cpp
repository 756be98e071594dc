/*
 * Computes CRC-32 a byte at a time through a table built in the constructor.
 */
#include "Crc32.h"

Crc32::Crc32() : table{}, running(0xFFFFFFFFu)
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int k = 0; k < 8; ++k)
            r = (r & 1u) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        table[i] = r;
    }
}

uint32_t Crc32::update(const void* data, uint32_t length)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint32_t r = running;
    for (uint32_t i = 0; i < length; ++i)
        r = (r >> 8) ^ table[(bytes[i] ^ r) & 0xFFu];
    // The register is stored uninverted so the next piece can continue from it; only the result is
    // inverted.
    running = r;
    return ~r;
}

void Crc32::reset() { running = 0xFFFFFFFFu; }
