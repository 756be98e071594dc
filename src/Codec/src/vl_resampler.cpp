/*
 * Converts 16-bit PCM between sample rates one fixed-size block at a time, by linear interpolation
 * or by a windowed-sinc filter read from a table. vlResamplerCreate fixes the factor, block size
 * and history; vlResamplerProcess then places each block behind the last samples of the earlier
 * ones and runs a kernel over the joined buffer. A kernel steps a fixed-point time register
 * through the input and writes one output per step. The filter kernels add two table wings, one
 * running back and one forward from that time. The table is shared by all instances and is not
 * changed once built.
 */
#include "vl_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace {

// Fixed-point conventions: the time register counts input samples in units
// of 1/32768; the filter table is addressed with 7 interpolation bits.
constexpr int kTimeBits = 15;
constexpr int32_t kTimeOne = 1 << kTimeBits;
constexpr int32_t kTimeMask = kTimeOne - 1;
constexpr int kInterpBits = 7;
constexpr int32_t kInterpMask = (1 << kInterpBits) - 1;
constexpr int kProductBits = 14;  // coefficient x sample products are scaled down by 2^14

// Cut-off at 0.9 of the Nyquist frequency: zero crossings every 256 / 0.9 entries.
constexpr double kCutoff = 0.9;

// differences[i] is the step from entry i to the next, so a coefficient between two entries needs
// one multiplication.
struct FilterTable {
    int16_t entries[kResampleTableSize];
    int16_t differences[kResampleTableSize];

    FilterTable()
    {
        // One wing of a windowed sinc, peak 32767 at entry 0. A Blackman
        // window tapers the wing to exactly 0 at its end.
        for (int i = 0; i < kResampleTableSize; ++i) {
            const double x = kCutoff * double(i) / kResampleTablePerSample;
            // Entry 0 is set directly because the formula would divide zero by zero there.
            const double sinc = (i == 0) ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double w = double(i) / kResampleTableSize;
            const double window = 0.42 + 0.5 * std::cos(std::numbers::pi * w) + 0.08 * std::cos(2.0 * std::numbers::pi * w);
            entries[i] = int16_t(std::lround(32767.0 * sinc * window));
        }
        for (int i = 0; i + 1 < kResampleTableSize; ++i)
            differences[i] = int16_t(entries[i + 1] - entries[i]);
        // The last entry has no successor to differ from.
        differences[kResampleTableSize - 1] = 0;
    }
};

const FilterTable& filterTable()
{
    // Built on the first call; the language makes this initialisation run once even when threads
    // race for it.
    static const FilterTable table;
    return table;
}

// Rounded to the nearest sample: 882 samples from 44100 to 48000 Hz give 960.
int outputCount(double factor, int count)
{
    return int(double(count) * factor + 0.5);
}

// Input advance per output in 1/32768 samples. From 44100 to 48000 Hz it is 30105.6, rounded to
// 30106.
int32_t timeStep(double factor)
{
    return int32_t(double(kTimeOne) / factor + 0.5);
}

// Input index of the output at time t, kept inside the block so that rounding
// of the time step can never carry a read past the samples the caller holds.
int32_t inputIndex(int64_t t, int count)
{
    const int64_t i = t >> kTimeBits;
    return int32_t(std::min<int64_t>(i, std::max(count - 1, 0)));
}

} // namespace

const int16_t* resampleFilterTable()
{
    return filterTable().entries;
}

const int16_t* resampleFilterDifferences()
{
    return filterTable().differences;
}

// resampleRound, inlined into the kernels' loops.
static inline int roundShift(int32_t v, int shift)
{
    // Adding half before the shift rounds to nearest, with halves going up: at shift 15, 16384
    // gives 1 and -16384 gives 0. The sum is widened so that it cannot overflow, and shift must be
    // at least 1.
    const int64_t r = (int64_t(v) + (int64_t(1) << (shift - 1))) >> shift;
    return int(std::clamp<int64_t>(r, -32768, 32767));
}

int resampleRound(int32_t v, int shift)
{
    return roundShift(v, shift);
}

static int resampleRound64(int64_t v, int shift)
{
    const int64_t r = (v + (int64_t(1) << (shift - 1))) >> shift;
    return int(std::clamp<int64_t>(r, -32768, 32767));
}

int resampleHistoryLength(double factor, bool useTable)
{
    // Downsampling stretches the filter over more input samples, so the history grows with 1 /
    // factor: at factor 0.5 the table mode needs 66 samples.
    const double stretch = std::max(1.0, 1.0 / factor);
    return useTable ? int(33.0 * stretch) : int(0.5 * stretch);
}

// Reads x[i + 1] even when its weight is 0, so x must be readable up to x[count], one past the
// block.
int resampleLinear(const int16_t* x, int16_t* out, double factor, int count)
{
    const int32_t step = timeStep(factor);
    const int n = outputCount(factor, count);
    int64_t t = 0;
    for (int k = 0; k < n; ++k) {
        const int32_t i = inputIndex(t, count);
        const int32_t f = int32_t(t & kTimeMask);
        // The weights add up to 32768, so the sum stays within 2^30 in size. Samples 100 and 200
        // at f = 16384 give 150.
        const int32_t v = int32_t(x[i]) * (kTimeOne - f) + int32_t(x[i + 1]) * f;
        out[k] = int16_t(roundShift(v, kTimeBits));
        t += step;
    }
    return n;
}

// Sums one wing of the filter, moving one input sample and kResampleTablePerSample entries at a
// time. The top 8 bits of the 15-bit phase pick the first entry and the low 7 interpolate towards
// the next.
int32_t resampleFilterUp(const int16_t* x, int phase, int direction, bool interpolate)
{
    const int16_t* table = filterTable().entries;
    const int16_t* diff = filterTable().differences;
    int index = phase >> kInterpBits;
    const int32_t a = phase & kInterpMask;
    int end = kResampleTableSize;
    if (direction > 0) {
        // The right wing ends one entry early, and at phase 0 its first
        // coefficient belongs to the left wing's sample.
        end -= 1;
        if (phase == 0)
            index += kResampleTablePerSample;
    }
    int32_t sum = 0;
    for (; index < end; index += kResampleTablePerSample) {
        int32_t c = table[index];
        if (interpolate)
            c += (int32_t(diff[index]) * a) >> kInterpBits;
        const int32_t p = c * int32_t(*x);
        // Adding bit 13 back before the shift rounds to nearest: 8192 becomes 1, 8191 becomes 0.
        // Scaling each product keeps the running sum small.
        sum += (p + (p & (1 << (kProductBits - 1)))) >> kProductBits;
        x += direction;
    }
    return sum;
}

// Like resampleFilterUp, but with a variable stride. ho counts 1/128 table entries and step is its
// advance per input sample: a step of 16384 moves 128 entries, and phase 16384 then starts at
// entry 64.
int32_t resampleFilterDown(const int16_t* x, int phase, int direction, bool interpolate, int step)
{
    const int16_t* table = filterTable().entries;
    const int16_t* diff = filterTable().differences;
    int64_t ho = (int64_t(phase) * step) >> kTimeBits;
    int64_t end = kResampleTableSize;
    if (direction > 0) {
        end -= 1;
        if (phase == 0)
            ho += step;
    }
    int32_t sum = 0;
    for (; (ho >> kInterpBits) < end; ho += step) {
        const int index = int(ho >> kInterpBits);
        int32_t c = table[index];
        if (interpolate)
            c += (int32_t(diff[index]) * int32_t(ho & kInterpMask)) >> kInterpBits;
        const int32_t p = c * int32_t(*x);
        sum += (p + (p & (1 << (kProductBits - 1)))) >> kProductBits;
        x += direction;
    }
    return sum;
}

// x must be readable on both sides of the block as far as the wings reach.
int resampleUp(const int16_t* x, int16_t* out, double factor, int count, bool interpolate, int scale)
{
    const int32_t step = timeStep(factor);
    const int n = outputCount(factor, count);
    int64_t t = 0;
    for (int k = 0; k < n; ++k) {
        const int32_t i = inputIndex(t, count);
        const int phase = int(t & kTimeMask);
        int64_t v = resampleFilterUp(x + i, phase, -1, interpolate);
        // The forward wing starts at the next sample, at the remaining distance: phase 8192 on the
        // left pairs with 24576 here.
        v += resampleFilterUp(x + i + 1, int((-t) & kTimeMask), 1, interpolate);
        // With the shift by 13 below, this applies a gain of scale / 32768. The product with scale
        // is kept in 64 bits.
        v >>= 2;
        v *= scale;
        out[k] = int16_t(resampleRound64(v, 13));
        t += step;
    }
    return n;
}

int resampleDown(const int16_t* x, int16_t* out, double factor, int count, bool interpolate, int scale)
{
    const int32_t step = timeStep(factor);
    // At factor 0.5 this is 16384, half the full stride of 32768, so each wing covers twice as
    // many input samples.
    const int filterStep = int(std::min(256.0, factor * 256.0) * 128.0 + 0.5);
    const int n = outputCount(factor, count);
    int64_t t = 0;
    for (int k = 0; k < n; ++k) {
        const int32_t i = inputIndex(t, count);
        const int phase = int(t & kTimeMask);
        int64_t v = resampleFilterDown(x + i, phase, -1, interpolate, filterStep);
        v += resampleFilterDown(x + i + 1, int((-t) & kTimeMask), 1, interpolate, filterStep);
        v >>= 2;
        v *= scale;
        out[k] = int16_t(resampleRound64(v, 13));
        t += step;
    }
    return n;
}

int resampleDispatch(const int16_t* x, int16_t* out, double factor, int count, bool useTable,
                     bool interpolate)
{
    if (!useTable)
        return resampleLinear(x, out, factor, count);
    if (factor >= 1.0)
        return resampleUp(x, out, factor, count, interpolate, kResampleUpScale);
    // A stretched filter adds up about 1 / factor times as many coefficients, so the scale is
    // reduced by factor to keep the level.
    return resampleDown(x, out, factor, count, interpolate, int(factor * kResampleUpScale + 0.5));
}

// Returns 0 on success and 1 on failure, when a non-null resampler receives null.
int vlResamplerCreate(bool filter, bool useTable, int channels, int inRate, int outRate,
                      int frameSize, vlResampler** resampler)
{
    if (resampler == nullptr)
        return 1;
    *resampler = nullptr;
    if (inRate <= 0 || outRate <= 0 || frameSize <= 0)
        return 1;
    // Filter mode needs the table: without it the history would be too short
    // for the filter's reach.
    if (filter && !useTable)
        return 1;
    const double factor = double(outRate) / double(inRate);
    const int64_t history = filter ? resampleHistoryLength(factor, true) : 1;
    // Room for one block plus history on both sides: filtering 960 samples from 48000 to 8000 Hz
    // takes 198 of history, 1356 in all.
    const int64_t bufferSize = int64_t(frameSize) + 2 * history;
    // Keep the block and its output within what the kernels count in int.
    if (bufferSize > (int64_t(1) << 24) || double(frameSize) * factor > double(1 << 24))
        return 1;

    auto* r = static_cast<vlResampler*>(std::calloc(1, sizeof(vlResampler)));
    if (r == nullptr)
        return 1;
    r->factor = factor;
    r->history = int32_t(history);
    r->frameSize = frameSize;
    r->channels = channels;
    r->useTable = useTable;
    r->filter = filter;
    // Only a one-channel instance gets a buffer; without one vlResamplerProcess writes nothing.
    if (channels == 1) {
        r->historyBuffer = static_cast<int16_t*>(std::calloc(size_t(bufferSize), sizeof(int16_t)));
        if (r->historyBuffer == nullptr) {
            std::free(r);
            return 1;
        }
    }
    *resampler = r;
    return 0;
}

int vlResamplerCreateLinear(vlResampler** resampler, int inRate, int outRate)
{
    // Cleared here because the rate check below can return before vlResamplerCreate does it.
    if (resampler != nullptr)
        *resampler = nullptr;
    if (inRate <= 0)
        return 1;
    // The block is 20 ms of input, 960 samples at 48000 Hz. Rates below 50 round down to an empty
    // block, which vlResamplerCreate refuses.
    return vlResamplerCreate(false, true, 1, inRate, outRate, 2 * inRate / 100, resampler);
}

int vlResamplerStart(vlResampler*)
{
    return 0;
}

int vlResamplerStop(vlResampler*)
{
    return 0;
}

// The last argument is ignored: in must hold frameSize samples, and out needs room for the rounded
// frameSize * factor.
int vlResamplerProcess(vlResampler* r, const int16_t* in, int16_t* out, int)
{
    if (r == nullptr || r->historyBuffer == nullptr || in == nullptr || out == nullptr)
        return 0;
    const int h = r->history;
    int16_t* buffer = r->historyBuffer;
    std::memcpy(buffer + 2 * h, in, size_t(r->frameSize) * sizeof(int16_t));
    // Starting h samples before the new block gives the kernel h samples of context on each side,
    // at the price of delaying the output by h input samples. The first block sees zeros as its
    // history.
    if (r->filter)
        resampleDispatch(buffer + h, out, r->factor, r->frameSize, r->useTable, true);
    else
        resampleLinear(buffer + h, out, r->factor, r->frameSize);
    // The last 2h samples seen become the history of the next block.
    std::memmove(buffer, buffer + r->frameSize, size_t(2 * h) * sizeof(int16_t));
    return 0;
}

int vlResamplerDestroy(vlResampler** resampler)
{
    if (resampler == nullptr || *resampler == nullptr)
        return 0;
    std::free((*resampler)->historyBuffer);
    std::free(*resampler);
    *resampler = nullptr;
    return 0;
}

// The number of samples each vlResamplerProcess call consumes.
int vlResamplerFrameSize(const vlResampler* resampler)
{
    return resampler == nullptr ? 0 : resampler->frameSize;
}
