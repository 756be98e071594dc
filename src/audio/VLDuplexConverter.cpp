#include "VLDuplexConverter.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cstring>

VLDuplexConverter::VLDuplexConverter(int deviceRate, int handlerRate, Handler handler)
    : deviceRate_(deviceRate), handlerRate_(handlerRate), handler_(handler)
{
    if (deviceRate <= 0 || handlerRate <= 0)
        return;
    int error = RESAMPLER_ERR_SUCCESS;
    SpeexResamplerState* in = speex_resampler_init(1, static_cast<spx_uint32_t>(deviceRate),
                                                   static_cast<spx_uint32_t>(handlerRate), kQuality, &error);
    SpeexResamplerState* out = speex_resampler_init(2, static_cast<spx_uint32_t>(handlerRate),
                                                    static_cast<spx_uint32_t>(deviceRate), kQuality, &error);
    if (!in || !out) {
        if (in)
            speex_resampler_destroy(in);
        if (out)
            speex_resampler_destroy(out);
        return;
    }
    in_ = in;
    out_ = out;
    delayFrames_ = kPrimingFrames + speex_resampler_get_output_latency(in_) + speex_resampler_get_input_latency(out_);

    // One slice gives at most this many handler frames (the ratio rounded
    // up, and the resampler's own rounding); the FIFO holds them behind its
    // priming and what the output side left over.
    const int64_t sliceOut = (static_cast<int64_t>(kSliceFrames) * handlerRate + deviceRate - 1) / deviceRate;
    handlerInCapacity_ = static_cast<int>(sliceOut) + 16;
    fifoCapacity_ = handlerInCapacity_ + 4 * kPrimingFrames + 16;
    handlerIn_ = std::make_unique<float[]>(static_cast<size_t>(handlerInCapacity_));
    fifo_ = std::make_unique<float[]>(2 * static_cast<size_t>(fifoCapacity_));
    silence_ = std::make_unique<float[]>(kSliceFrames);
    std::fill(silence_.get(), silence_.get() + kSliceFrames, 0.0f);
    std::fill(fifo_.get(), fifo_.get() + 2 * fifoCapacity_, 0.0f);
    fifoFrames_ = kPrimingFrames;
}

VLDuplexConverter::~VLDuplexConverter()
{
    if (in_)
        speex_resampler_destroy(in_);
    if (out_)
        speex_resampler_destroy(out_);
}

void VLDuplexConverter::process(const float* input, float* output, unsigned long frames)
{
    if (!output)
        return;
    if (!ok()) {
        std::fill(output, output + 2 * frames, 0.0f);
        return;
    }
    for (unsigned long done = 0; done < frames;) {
        const int n = static_cast<int>(std::min<unsigned long>(kSliceFrames, frames - done));
        processSlice(input ? input + done : nullptr, output + 2 * done, n);
        done += static_cast<unsigned long>(n);
    }
}

void VLDuplexConverter::processSlice(const float* input, float* output, int frames)
{
    // The device's input at the handler's rate. The handler's input room
    // always takes a whole slice, so every device frame is used.
    spx_uint32_t inLength = static_cast<spx_uint32_t>(frames);
    spx_uint32_t handlerFrames = static_cast<spx_uint32_t>(handlerInCapacity_);
    speex_resampler_process_float(in_, 0, input ? input : silence_.get(), &inLength, handlerIn_.get(),
                                  &handlerFrames);

    // The handler writes straight behind what waits in the FIFO (cleared
    // first: a stream without a handler leaves its output as it finds it).
    const int room = fifoCapacity_ - fifoFrames_;
    const int blockFrames = std::min(static_cast<int>(handlerFrames), room);
    if (blockFrames > 0) {
        float* tail = fifo_.get() + 2 * fifoFrames_;
        std::fill(tail, tail + 2 * blockFrames, 0.0f);
        handler_(handlerIn_.get(), tail, static_cast<unsigned>(blockFrames));
        fifoFrames_ += blockFrames;
        ++handlerBlocks_;
        fifoHighWater_ = std::max(fifoHighWater_, fifoFrames_);
    }

    // Exactly the device's frames back out; the resampler takes from the
    // FIFO's head what they need and the rest moves to the front.
    spx_uint32_t fifoTaken = static_cast<spx_uint32_t>(fifoFrames_);
    spx_uint32_t produced = static_cast<spx_uint32_t>(frames);
    speex_resampler_process_interleaved_float(out_, fifo_.get(), &fifoTaken, output, &produced);
    if (static_cast<int>(produced) < frames) {
        std::fill(output + 2 * produced, output + 2 * frames, 0.0f);
        underrunFrames_ += frames - static_cast<int>(produced);
    }
    const int left = fifoFrames_ - static_cast<int>(fifoTaken);
    if (left > 0 && fifoTaken > 0)
        std::memmove(fifo_.get(), fifo_.get() + 2 * fifoTaken, 2 * static_cast<size_t>(left) * sizeof(float));
    fifoFrames_ = std::max(left, 0);
}
