// Feeds arbitrary bytes to the recording-file decoder. Every input must
// either decode or fail with a message: no over-read, no crash, no huge
// allocation. Run with -close_fd_mask=1 to silence the decoder's messages;
// corpus/ holds valid recordings of every rate and the inputs that once
// failed here.
#include "vl_audiocodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int16_t* pcm = nullptr;
    uint32_t count = 0;
    int32_t rate = 0;
    if (vlAudioCodecDecodeToBuffer(data, size, &pcm, &count, &rate) == 0) {
        // Touch every sample so that a wrong count shows up as an over-read.
        int64_t sum = 0;
        for (uint32_t i = 0; i < count; ++i)
            sum += pcm[i];
        if (count > 0 && pcm == nullptr)
            std::abort();
        (void)sum;
    }
    std::free(pcm);
    return 0;
}
