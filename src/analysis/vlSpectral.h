// Spectral kernels run on every analysed frame: power spectra, the
// autocorrelation of a frame, a time-domain pitch estimator built on it, a
// note-salience profile from spectral peaks, and the onset features of the
// newest samples.
//
// All work in place or into caller-owned buffers and allocate nothing once
// the FFT tables of their size exist; they run on the audio thread. Build
// those tables before the audio starts (fftInit(M) for powerSpectrum and the
// onset features, fftInit(M + 1) for autocorrelation), or the first frame
// builds them on the audio thread. Sizes are the base-2 logarithm M of a
// transform length N = 2^M. Pitches are MIDI note numbers:
// n = (ln f - kNoteLogBase) / kNoteLogStep.
#pragma once

// ln(8.175798915643707 Hz), the frequency of note 0.
constexpr double kNoteLogBase = 2.1011784386926213;
// ln(2) / 12, one semitone in natural-log units.
constexpr double kNoteLogStep = 0.0577622650466621;

// The estimator's pitch range in Hz.
constexpr float kPitchMinHz = 20.0f;
constexpr float kPitchMaxHz = 2800.0f;

// Offsets, in semitones above a fundamental, of its first ten harmonics.
constexpr int kHarmonicCount = 10;
extern const int kHarmonicOffsets[kHarmonicCount];

// Bit 0 of powerSpectrum's flags: store 5 * log10 of each power.
constexpr int kPowerSpectrumLog = 1;

// Replaces the N samples in buf by their power spectrum: P[0] DC, P[k] for
// 1 <= k < N/2, P[N/2] Nyquist, and the mirror P[N - k] = P[k].
void powerSpectrum(float* buf, int M, int flags);
// buf holds N power values in that layout (room for 2N floats): runs the
// inverse real FFT of them with zero phase, leaving N reals at the front.
void inverseRealSpectrum(float* buf, int M);
// buf holds a frame of N samples and has room for 4N floats; afterwards
// buf[t] = sum_i x[i] x[i + t] for 0 <= t < N.
void autocorrelation(float* buf, int M);

// Cumulative-mean-normalised difference pitch estimator. acf holds the
// autocorrelation r[0 .. n) of frame on entry and is overwritten. Returns the
// pitch in Hz, or 0 when none was found (then confidence and atExpected are
// left untouched). The deepest dip of the normalised difference wins, except
// that a whole fraction of its lag which is itself a clear period (and whose
// multiples below it are too) is preferred: the dip of a short period can
// fall between two integer lags and look shallower than its multiples.
// confidence receives the negated normalised difference at the chosen lag (0
// is a perfect period, more negative is worse). When expectedHz > 0 and its
// period sampleRate / expectedHz is a valid lag (below n), atExpected
// receives the value at that lag; otherwise it is left untouched.
float estimatePitch(int n, float* acf, const float* frame, int sampleRate, float* confidence,
                    int expectedHz, float* atExpected);
// The tuner's estimator: the period of a guitar string, 60 Hz to 2800 Hz,
// read without bias. acf holds the autocorrelation r[0 .. n) of frame on
// entry and is overwritten. Returns the pitch in Hz, or 0 when none was found
// (then confidence and atExpected are left untouched).
//
// It differs from estimatePitch in three ways. The lag is chosen on the
// unbiased normalised difference (the plain difference over the energy of
// the two stretches it compares), which does not favour short periods: a low
// string whose second harmonic outweighs its fundamental is not read an
// octave high. A longer period that a shorter one divides is kept only when
// it is clearly deeper and it sounds at its fundamental and its second
// harmonic, or its third when the shorter period is half of it
// (harmonicShares): a tone with a quieter sound an octave or a twelfth below
// it (the body's thump at the pluck, another string), or played from a
// recorded loop of a few periods, repeats exactly only at the longer period,
// and is not read an octave or more low. And the period is refined on the
// plain difference function (refinePeriod), where estimatePitch's parabola
// on the normalised difference reads a pure tone sharp, by about 6 cents at
// 82 Hz falling to 1 cent at 440 Hz; this one reads it within a hundredth of
// a cent.
//
// confidence receives the negated unbiased normalised difference at the
// chosen lag (0 is a perfect period, -1 no relation); atExpected, when
// expectedHz > 0 and its period sampleRate / expectedHz is at most
// sampleRate / 60 + 2 lags, the value at that lag.
float estimatePitchPrecise(int n, float* acf, const float* frame, int sampleRate, float* confidence,
                           int expectedHz, float* atExpected);
// The shares of a frame's energy (sum of the squares of its n samples) at two
// frequencies: the power of the Hann-windowed frame there, scaled so that a
// sine at that frequency has a share of 1 and one far from it about 0.
// Both 0 when energy is not positive.
void harmonicShares(const float* frame, int n, double energy, int sampleRate, double hz1, double hz2, double* share1,
                    double* share2);
// The plain difference function of a frame of n samples at one lag:
// sum over i < n - lag of (frame[i] - frame[i + lag])^2.
double plainDifference(const float* frame, int n, int lag);
// The period, in samples, at the minimum of the plain difference function
// near lag: the lag moves to a neighbour whose difference is smaller (at
// most a few steps), then a parabola through the values at the three lags
// around it gives the fraction. Not a number when the frame holds values
// that are not finite or lag has no neighbours (below 2, above n - 2).
double refinePeriod(const float* frame, int n, int lag);

// Parabolic interpolation of the peak at index k of spectrum (size points per
// sampleRate): its frequency and height.
void parabolicPeak(const float* spectrum, int k, float* freq, float* value, float sampleRate, int size);
// Salience of every note low .. high - 1 from the peaks of spectrum (a 5*log10
// power spectrum of `size` bins); out has room for high - low + 1 floats.
void noteSalience(const float* spectrum, int size, int sampleRate, int low, int high, float* out);
// The salience of one note, with the octave above as fallback for low notes
// whose own salience is 0; at most 1.0, and 0 outside low .. high - 1.
double noteSalienceAt(const float* salience, int low, int high, int note);
// Share of the total salience (notes low .. high - 1, at most 128 of them)
// lying on the harmonics of the count given pitches.
double harmonicMatchRatio(const float* salience, int low, int high, int count, const int* pitches);
// Folds a note-salience profile of notes low .. high - 1 into 12 pitch
// classes (out[note % 12]) normalised by their total; all 0 for a silent profile.
void chromaProfile(const float* salience, int low, int high, float* out);

// Power spectrum of buf (left in buf) and sum_{i=N/2}^{N-1} P[i] * i / N.
double upperHalfCentroid(float* buf, int M);
// sqrt(sum_{i=N/2}^{N-1} buf[i]^2 / N).
double upperHalfRms(const float* buf, int M);
// Spectral-centroid onset test with hysteresis over the N samples in buf
// (windowed and replaced by their power spectrum). Keeps process-wide state.
bool onsetDetect(float* buf, int M);

void hannWindow(float* buf, int M);
// v[i] = (20 log10 v[i] + 100) / 100 for i = 0 .. N/2; returns N/2 + 1.
int normalizeDecibels(float* v, int M);
// v[from .. to) = 0; returns to.
int zeroFill(int* v, int from, int to);
// For i = 0 .. b - a - 1: out[i] = sum of v[i + h] over the harmonic offsets h
// (in order, while i + h <= b), at least 1e-6.
void harmonicTemplateSums(const float* v, int a, int b, float* out);
