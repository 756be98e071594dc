// vlResampler: converts blocks of mono 16-bit PCM from one sample rate to
// another by bandlimited interpolation in fixed point (digital resampling
// after J. O. Smith, with a windowed-sinc filter table).
//
// Two modes: linear interpolation between neighbouring samples, and filtering
// with the sinc table. An instance keeps the last samples of each block so
// that consecutive blocks join; every block must hold exactly the frame size.
// Unlike the other codec modules these functions return 0 on success and 1 on
// failure, without a message.
#pragma once

#include <cstdint>

struct vlResampler {
    double factor;          // output rate / input rate
    int32_t history;        // h, samples of history on each side
    int32_t frameSize;      // input samples per block
    int32_t channels;       // only 1 is supported
    int16_t* historyBuffer; // 2h saved samples, then the current block (frameSize + 2h)
    bool useTable;          // filter mode uses the sinc table
    bool filter;            // filter mode instead of linear mode
};

// Returns 0, or 1 when the out pointer is missing, a rate or the frame size
// is not positive, filter mode is asked for without the table, or memory runs
// out. With a channel count other than 1 no buffer is made and processing
// does nothing.
int vlResamplerCreate(bool filter, bool useTable, int channels, int inRate, int outRate,
                      int frameSize, vlResampler** resampler);
// Linear mode, one channel, 20 ms blocks (2 x inRate / 100 samples).
// Returns 1 when creation fails (the out pointer is then null).
int vlResamplerCreateLinear(vlResampler** resampler, int inRate, int outRate);
int vlResamplerStart(vlResampler* resampler);
int vlResamplerStop(vlResampler* resampler);
// Converts one block of frameSize samples into the integer part of
// frameSize x factor + 0.5 samples at out.
int vlResamplerProcess(vlResampler* resampler, const int16_t* in, int16_t* out, int ignored);
int vlResamplerDestroy(vlResampler** resampler);
int vlResamplerFrameSize(const vlResampler* resampler);

// Conversion kernels. x must be readable from x[-h] to x[count + h - 1]
// (h = 1 for the linear kernel, resampleHistoryLength for the filters); each
// returns the number of output samples, the integer part of count x factor + 0.5.
int resampleRound(int32_t v, int shift);
int resampleHistoryLength(double factor, bool useTable);
int resampleLinear(const int16_t* x, int16_t* out, double factor, int count);
int resampleDispatch(const int16_t* x, int16_t* out, double factor, int count, bool useTable,
                     bool interpolate);
int resampleUp(const int16_t* x, int16_t* out, double factor, int count, bool interpolate,
               int scale);
int resampleDown(const int16_t* x, int16_t* out, double factor, int count, bool interpolate,
                 int scale);
// One wing of the filter for the output at phase (0..32767) from sample x
// stepping by direction (-1 left wing, +1 right wing).
int32_t resampleFilterUp(const int16_t* x, int phase, int direction, bool interpolate);
int32_t resampleFilterDown(const int16_t* x, int phase, int direction, bool interpolate,
                           int step);

// The filter table: one wing of the low-pass impulse response (8192 entries,
// 256 per input sample) and the differences between neighbouring entries.
constexpr int kResampleTableSize = 8192;
constexpr int kResampleTablePerSample = 256;
constexpr int kResampleUpScale = 14746;
const int16_t* resampleFilterTable();
const int16_t* resampleFilterDifferences();
