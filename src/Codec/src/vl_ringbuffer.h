// vlCodecRingBuffer: a fixed-capacity ring of equal-sized items that gathers
// PCM samples until a whole codec frame is present.
//
// Every function returns 0 on success and -1 on failure, printing the failure
// with the function's name and line (vlCodecRingBufferRead fails silently when
// too few items are stored). Not synchronised: one thread per ring.
#pragma once

#include <cstdint>

struct vlCodecRingBuffer {
    uint8_t* storage;      // capacity x itemSize bytes, owned
    uint8_t* storageEnd;   // storage + capacity x itemSize
    uint16_t capacity;     // number of items
    uint16_t count;        // items stored
    int32_t itemSize;      // bytes per item
    uint8_t* writePos;     // where the next item goes
    uint8_t* readPos;      // the oldest item
};

int vlCodecRingBufferCreate(vlCodecRingBuffer** ring);
int vlCodecRingBufferStart(vlCodecRingBuffer* ring, uint16_t capacity, uint16_t itemSize);
int vlCodecRingBufferItemPush(vlCodecRingBuffer* ring, const void* item);
int vlCodecRingBufferItemPop(vlCodecRingBuffer* ring, void* item);
// Write and Read move 16-bit items; they refuse a ring of another item size.
int vlCodecRingBufferWrite(vlCodecRingBuffer* ring, const int16_t* items, uint16_t n);
int vlCodecRingBufferRead(vlCodecRingBuffer* ring, int16_t* items, uint16_t n);
int vlCodecRingBufferFlush(vlCodecRingBuffer* ring);
int vlCodecRingBufferCurrentSizeGet(vlCodecRingBuffer* ring, uint16_t* size);
int vlCodecRingBufferStop(vlCodecRingBuffer* ring);
int vlCodecRingBufferDestroy(vlCodecRingBuffer** ring);
