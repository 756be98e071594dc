/*
 * Keeps equal-sized items in one heap block used as a circle, with a write and a read position
 * that each return to the block's start on reaching its end. Create yields a zeroed ring without
 * storage, Start allocates the storage, Stop frees it and Destroy frees the ring itself. The two
 * positions coincide both when the ring is empty and when it is full, so the count is what tells
 * these states apart and must change together with the positions. Push and Pop move one item of
 * whatever size Start was given, while Write and Read move runs of 16-bit items in at most two
 * copies.
 */
#include "vl_ringbuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The text is joined to the prefix by literal concatenation, so msg has to be a string literal; it
// also becomes part of the printf format.
#define VL_FAIL(msg) std::printf("[%s:%d] " msg, __func__, __LINE__)

int vlCodecRingBufferCreate(vlCodecRingBuffer** ring)
{
    if (ring == nullptr) {
        VL_FAIL("ERROR. Pointer to ring buffer pointer is NULL.\n");
        return -1;
    }
    *ring = static_cast<vlCodecRingBuffer*>(std::calloc(1, sizeof(vlCodecRingBuffer)));
    if (*ring == nullptr) {
        VL_FAIL("ERROR. Could not create ring buffer instance.\n");
        return -1;
    }
    return 0;
}

// Also serves to restart a ring with other dimensions; whatever it held is dropped.
int vlCodecRingBufferStart(vlCodecRingBuffer* ring, uint16_t capacity, uint16_t itemSize)
{
    if (ring == nullptr) {
        VL_FAIL("ERROR. Pointer to ring buffer instance is NULL.\n");
        return -1;
    }
    // A ring without places could never hold a frame; refuse it rather than
    // hand out a zero-sized allocation.
    if (capacity == 0 || itemSize == 0) {
        VL_FAIL("ERROR. Could not allocate memory for ring buffer.\n");
        return -1;
    }
    // Widened before multiplying: 65535 x 65535 would overflow a 32-bit int.
    const size_t bytes = size_t(capacity) * size_t(itemSize);
    auto* storage = static_cast<uint8_t*>(std::calloc(1, bytes));
    if (storage == nullptr) {
        VL_FAIL("ERROR. Could not allocate memory for ring buffer.\n");
        return -1;
    }
    // Freed only after the new allocation succeeded, so a failed restart leaves the ring with its
    // old storage and contents.
    std::free(ring->storage);  // a restarted ring must not leak its old storage
    ring->storage = storage;
    ring->storageEnd = storage + bytes;
    ring->capacity = capacity;
    ring->count = 0;
    ring->itemSize = itemSize;
    ring->writePos = storage;
    ring->readPos = storage;
    return 0;
}

int vlCodecRingBufferItemPush(vlCodecRingBuffer* ring, const void* item)
{
    if (ring == nullptr) {
        VL_FAIL("ERROR. Pointer to ring buffer instance is NULL.\n");
        return -1;
    }
    // A ring that was never started, or was stopped, has no storage and is reported as full.
    if (ring->storage == nullptr || ring->count >= ring->capacity) {
        VL_FAIL("ERROR. Buffer is full \n");
        return -1;
    }
    std::memcpy(ring->writePos, item, size_t(ring->itemSize));
    ring->writePos += ring->itemSize;
    // The storage is a whole number of items long, so the position lands exactly on the end and an
    // item is never split across the wrap.
    if (ring->writePos >= ring->storageEnd)
        ring->writePos = ring->storage;
    ring->count++;
    return 0;
}

int vlCodecRingBufferItemPop(vlCodecRingBuffer* ring, void* item)
{
    if (ring == nullptr) {
        VL_FAIL("ERROR. Pointer to ring buffer instance is NULL.\n");
        return -1;
    }
    // The storage test precedes any copy, so a ring without storage is reported as empty.
    if (ring->storage == nullptr || ring->count == 0) {
        VL_FAIL("ERROR. Buffer is empty \n");
        return -1;
    }
    std::memcpy(item, ring->readPos, size_t(ring->itemSize));
    ring->readPos += ring->itemSize;
    if (ring->readPos >= ring->storageEnd)
        ring->readPos = ring->storage;
    ring->count--;
    return 0;
}

// Takes all n items or none: every check comes before the first copy. A ring that was never
// started has item size 0 and is refused by the size check.
int vlCodecRingBufferWrite(vlCodecRingBuffer* ring, const int16_t* items, uint16_t n)
{
    if (ring == nullptr) {
        VL_FAIL("ERROR. Pointer to ring buffer instance is NULL.\n");
        return -1;
    }
    if (ring->itemSize != int32_t(sizeof(int16_t))) {
        // Stepping a 16-bit array with wider items would read past its end.
        VL_FAIL("ERROR. Ring buffer item size is not 16 bits.\n");
        return -1;
    }
    if (n > 0 && items == nullptr) {
        VL_FAIL("ERROR. Items to write are NULL.\n");
        return -1;
    }
    // Compared as int, so that the free space and n are plain signed numbers; a stopped ring has
    // capacity 0 and refuses any n above 0.
    if (int(ring->capacity) - int(ring->count) < int(n)) {
        VL_FAIL("ERROR. Not enough space in buffer for items. Increase buffer size\n");
        return -1;
    }
    if (n == 0)
        return 0;
    // Whole runs of items at once: up to the end of the storage, then from its start.
    const size_t bytes = size_t(n) * sizeof(int16_t);
    // Example with capacity 8 (16 bytes), the write position at byte 12 and n = 3: of the 6 bytes,
    // 4 go to the end and 2 to the start, leaving the write position at byte 2.
    const size_t first = std::min(bytes, size_t(ring->storageEnd - ring->writePos));
    std::memcpy(ring->writePos, items, first);
    std::memcpy(ring->storage, reinterpret_cast<const uint8_t*>(items) + first, bytes - first);
    // When the first run ends exactly at the storage end, the second is empty and the position
    // becomes the start of the storage, never its end.
    ring->writePos = first < size_t(ring->storageEnd - ring->writePos) ? ring->writePos + first
                                                                         : ring->storage + (bytes - first);
    ring->count = uint16_t(ring->count + n);
    return 0;
}

// Mirrors Write: it hands over the n oldest items in order, or leaves the ring untouched when
// fewer are stored.
int vlCodecRingBufferRead(vlCodecRingBuffer* ring, int16_t* items, uint16_t n)
{
    if (ring == nullptr) {
        VL_FAIL("ERROR. Pointer to ring buffer instance is NULL.\n");
        return -1;
    }
    if (ring->itemSize != int32_t(sizeof(int16_t))) {
        VL_FAIL("ERROR. Ring buffer item size is not 16 bits.\n");
        return -1;
    }
    if (ring->count < n)
        return -1;
    if (n > 0 && items == nullptr) {
        VL_FAIL("ERROR. Items to read into are NULL.\n");
        return -1;
    }
    if (n == 0)
        return 0;
    const size_t bytes = size_t(n) * sizeof(int16_t);
    // The same split as in Write: up to the storage end first, then the remainder from the start.
    // With no wrap the second copy has length 0.
    const size_t first = std::min(bytes, size_t(ring->storageEnd - ring->readPos));
    std::memcpy(items, ring->readPos, first);
    std::memcpy(reinterpret_cast<uint8_t*>(items) + first, ring->storage, bytes - first);
    ring->readPos = first < size_t(ring->storageEnd - ring->readPos) ? ring->readPos + first
                                                                       : ring->storage + (bytes - first);
    ring->count = uint16_t(ring->count - n);
    return 0;
}

// Empties the ring but keeps its storage and dimensions, so it can be filled again without another
// Start.
int vlCodecRingBufferFlush(vlCodecRingBuffer* ring)
{
    if (ring == nullptr) {
        VL_FAIL("ERROR. Pointer to ring buffer pointer is NULL.\n");
        return -1;
    }
    ring->count = 0;
    ring->writePos = ring->storage;
    ring->readPos = ring->storage;
    if (ring->storage != nullptr)
        std::memset(ring->storage, 0, size_t(ring->storageEnd - ring->storage));
    return 0;
}

int vlCodecRingBufferCurrentSizeGet(vlCodecRingBuffer* ring, uint16_t* size)
{
    if (ring == nullptr) {
        VL_FAIL("ERROR. Pointer to ring buffer pointer is NULL.\n");
        return -1;
    }
    if (size == nullptr) {
        VL_FAIL("ERROR. Pointer to size is NULL.\n");
        return -1;
    }
    *size = ring->count;
    return 0;
}

// Leaves the ring object alive for a later Start. Stopping it again only prints a warning and
// still returns 0.
int vlCodecRingBufferStop(vlCodecRingBuffer* ring)
{
    if (ring == nullptr) {
        VL_FAIL("ERROR. Pointer to ring buffer instance is NULL.\n");
        return -1;
    }
    if (ring->storage == nullptr) {
        VL_FAIL("WARNING. Ring buffer is NULL. Nothing to free.\n");
        return 0;
    }
    std::free(ring->storage);
    ring->storage = nullptr;
    ring->storageEnd = nullptr;
    ring->writePos = nullptr;
    ring->readPos = nullptr;
    ring->capacity = 0;
    ring->count = 0;
    return 0;
}

// Clears the caller's pointer, so a second call through it fails with -1 instead of freeing twice.
int vlCodecRingBufferDestroy(vlCodecRingBuffer** ring)
{
    if (ring == nullptr || *ring == nullptr) {
        VL_FAIL("ERROR. Pointer to ring buffer pointer is NULL.\n");
        return -1;
    }
    std::free((*ring)->storage);  // in case the ring was not stopped
    std::free(*ring);
    *ring = nullptr;
    return 0;
}
