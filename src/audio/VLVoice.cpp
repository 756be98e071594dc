/*
 * Puts a voice in its free state, where position -1 or the null instrument alone satisfies isFree.
 */
#include "VLVoice.h"

#include <cstdio>

VLVoice::VLVoice()
{
    std::printf("[%s:%d] Constructor. Reset VL Voice instance\n", "VLVoice", __LINE__);
    reset();
}

void VLVoice::reset()
{
    instrument = nullptr;
    position = -1;
    remaining = -1;
    gain = 0.0;
    pitch = 0;
    started = -1;
}
