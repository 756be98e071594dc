#pragma once

#include <cstdint>
#include <memory>

struct SpeexResamplerState_;

// Runs a block handler made for one sample rate (the engine's 44100 Hz) on a
// full-duplex device that runs at another: each device block's mono input is
// converted to the handler's rate, the handler runs on what that gives (a
// block of varying size: 235 or 236 frames for 256 at 48000 Hz), and its
// stereo output is converted back to exactly the device's frame count.
//
// The conversion is the speex resampler's (libspeexdsp) at quality 5: an
// exact rational ratio, so pitch and speed are kept to the sample; a
// windowed-sinc filter of about 0.9 ms each way; and a per-block call that
// neither allocates nor locks. The handler's output waits in a small FIFO
// that starts with kPrimingFrames of silence, so the output side always has
// the frames one device block needs: the two sides take and give the same
// number of handler frames over time, a frame or two apart in any one
// block.
//
// Threads: the constructor and destructor run on the main thread while no
// stream runs (they allocate everything); process runs on the audio thread
// and neither allocates, locks nor prints. The getters are for either
// thread once the stream has stopped, and for tests.
class VLDuplexConverter {
public:
    // A handler as the audio stream calls it: input holds frames mono
    // samples, output frames x 2 interleaved samples.
    using Handler = int (*)(const float* input, float* output, unsigned frames);

    // Device blocks longer than this are converted in slices of it.
    static constexpr int kSliceFrames = 4096;
    // Silence the output FIFO starts with (handler frames).
    static constexpr int kPrimingFrames = 8;
    static constexpr int kQuality = 5;

    // A converter between deviceRate and handlerRate (both above 0) that
    // hands blocks to handler. ok() is false when the resampler could not be
    // set up; process then outputs silence.
    VLDuplexConverter(int deviceRate, int handlerRate, Handler handler);
    ~VLDuplexConverter();
    VLDuplexConverter(const VLDuplexConverter&) = delete;
    VLDuplexConverter& operator=(const VLDuplexConverter&) = delete;

    bool ok() const { return in_ != nullptr && out_ != nullptr; }
    int deviceRate() const { return deviceRate_; }
    int handlerRate() const { return handlerRate_; }

    // Audio thread: one device block. input holds frames mono samples (null:
    // silence); output receives frames x 2 interleaved samples.
    void process(const float* input, float* output, unsigned long frames);

    // The delay the conversion adds to a round trip from the handler's
    // output back to its input (both resamplers' filters and the FIFO's
    // priming), in handler frames and in seconds.
    int roundTripDelayFrames() const { return delayFrames_; }
    double roundTripDelaySeconds() const { return static_cast<double>(delayFrames_) / handlerRate_; }

    // Diagnostics: device frames of output filled with silence because the
    // handler's frames ran short (none in steady running), handler blocks
    // run, and the most frames the output FIFO held after a handler block.
    int64_t underrunFrames() const { return underrunFrames_; }
    int64_t handlerBlocks() const { return handlerBlocks_; }
    int fifoHighWater() const { return fifoHighWater_; }

private:
    void processSlice(const float* input, float* output, int frames);

    int deviceRate_;
    int handlerRate_;
    Handler handler_;
    SpeexResamplerState_* in_ = nullptr;   // device → handler, mono
    SpeexResamplerState_* out_ = nullptr;  // handler → device, stereo
    int delayFrames_ = 0;
    // The handler's input for one slice, and its output waiting for the
    // device (interleaved stereo); capacities in frames.
    std::unique_ptr<float[]> handlerIn_;
    int handlerInCapacity_ = 0;
    std::unique_ptr<float[]> fifo_;
    int fifoCapacity_ = 0;
    int fifoFrames_ = 0;
    std::unique_ptr<float[]> silence_;
    int64_t underrunFrames_ = 0;
    int64_t handlerBlocks_ = 0;
    int fifoHighWater_ = 0;
};
