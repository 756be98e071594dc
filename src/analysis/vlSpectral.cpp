#include "vlSpectral.h"

#include "vlFFT.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

const int kHarmonicOffsets[kHarmonicCount] = {0, 12, 19, 24, 28, 31, 34, 36, 38, 40};

namespace {

// Sizes whose FFT tables powerSpectrum has already built (audio thread only).
bool gPowerSpectrumReady[32] = {};

// How many lags refinePeriod follows the plain difference's minimum away
// from the lag it was given.
constexpr int kRefineSteps = 3;

// A normalised difference at most this small marks a clear period.
constexpr float kClearPeriod = 0.1f;

// How much shallower than the deepest dip a dip at a fraction of its lag
// may be, after interpolation, and still count as the same period.
constexpr float kDepthMargin = 0.02f;

// Height of the parabola through v[i - 1], v[i], v[i + 1] at its vertex;
// *offset, when given, receives the vertex's offset from i (0 where the three
// points do not curve downwards, as at a peak they do).
inline float interpolatedPeak(const float* v, int i, float* offset = nullptr) {
  const float l = v[i - 1], c = v[i], r = v[i + 1];
  const float den = l - 2.0f * c + r;
  if (offset) *offset = 0.0f;
  if (!(den < 0.0f)) return c;
  const float d = (l - r) / (2.0f * den);
  if (offset) *offset = d;
  return c - 0.25f * (l - r) * d;
}

// The lag of the dip (a local peak of a negated normalised difference v)
// within two lags of position pos, strictly between minLag and maxLag, when
// the difference there is at most depth; -1 otherwise.
int dipNear(const float* v, float pos, int minLag, int maxLag, float depth) {
  int lag = int(pos + 0.5f);
  if (lag <= minLag + 1 || lag >= maxLag) return -1;
  while (lag - 1 > minLag + 1 && v[lag - 1] > v[lag]) --lag;
  while (lag + 1 < maxLag && v[lag + 1] > v[lag]) ++lag;
  if (std::fabs(float(lag) - pos) > 2.0f) return -1;  // a ripple of another dip
  if (!(v[lag] > v[lag - 1] && v[lag] > v[lag + 1]) || v[lag] < -depth) return -1;
  return lag;
}

// The deepest dip of the negated normalised difference v over the lags
// minLag .. lastLag (among equal values the largest lag), its value in
// *best; 0 unless it lies strictly between them.
int deepestDip(const float* v, int minLag, int lastLag, float* best) {
  *best = v[lastLag];
  int bestLag = 0;
  for (int t = lastLag; t >= minLag; --t) {
    if (v[t] > *best) {
      *best = v[t];
      bestLag = t;
    }
  }
  return bestLag <= minLag || bestLag >= lastLag ? 0 : bestLag;
}

// The shortest whole fraction bestLag / k (k >= 2) of a dip's lag that is a
// clear period whose interpolated height is at least least, with every
// multiple of it below bestLag a clear dip too: its lag, and k in
// *fraction; -1 when there is none.
int shortestClearFraction(const float* v, int bestLag, int minLag, float least, int* fraction) {
  for (int k = bestLag / (minLag + 2); k >= 2; --k) {
    const float period = float(bestLag) / float(k);
    const int lag = dipNear(v, period, minLag, bestLag, kClearPeriod);
    if (lag < 0 || interpolatedPeak(v, lag) < least) continue;
    bool consistent = true;
    for (int j = 2; j < k && consistent; ++j)
      consistent = dipNear(v, period * float(j), minLag, bestLag, kClearPeriod) >= 0;
    if (consistent) {
      *fraction = k;
      return lag;
    }
  }
  return -1;
}

// State of onsetDetect.
double gOnsetPreviousCentroid = 0.0;
bool gOnsetArmed = false;

}  // namespace

void powerSpectrum(float* buf, int M, int flags) {
  if (M < 0 || M > 31) return;
  if (!gPowerSpectrumReady[M]) {
    fftInit(M);
    gPowerSpectrumReady[M] = true;
  }
  fftRealForward(buf, M, 1);
  const int n = 1 << M;
  if (n == 1) {
    buf[0] = buf[0] * buf[0];
  } else {
    const float nyquist = buf[1];
    buf[0] = buf[0] * buf[0];
    // Ascending k reads 2k and 2k + 1, which no earlier k has overwritten.
    for (int k = 1; k < n / 2; ++k) buf[k] = buf[2 * k] * buf[2 * k] + buf[2 * k + 1] * buf[2 * k + 1];
    buf[n / 2] = nyquist * nyquist;
    for (int k = 1; k < n / 2; ++k) buf[n - k] = buf[k];
  }
  if (flags & kPowerSpectrumLog)
    for (int i = 0; i < n; ++i) buf[i] = 5.0f * std::log10(buf[i]);
}

void inverseRealSpectrum(float* buf, int M) {
  if (M < 0 || M > 31) return;
  const int n = 1 << M;
  if (n >= 2) {
    const float nyquist = buf[n / 2];
    for (int i = n / 2 - 1; i >= 0; --i) {
      buf[2 * i] = buf[i];
      buf[2 * i + 1] = 0.0f;
    }
    buf[1] = nyquist;
  }
  fftRealInverse(buf, M, 1);
}

void autocorrelation(float* buf, int M) {
  if (M < 0 || M > 30) return;
  const int n = 1 << M;
  std::fill(buf + n, buf + 2 * n, 0.0f);
  powerSpectrum(buf, M + 1, 0);
  inverseRealSpectrum(buf, M + 1);
}

namespace {

// Steps shared by both estimators: turns acf into the negated normalised
// difference and chooses its lag. Returns the lag (0 when there is none) and
// the value there in *best.
int choosePitchLag(int n, float* acf, const float* frame, int sampleRate, float* best) {
  if (n < 3 || sampleRate <= 0) return 0;

  // Difference function d(t) = r(0) + (energy of frame[t ..]) - 2 r(t).
  const float r0 = acf[0];
  float energy = 0.0f;
  for (int i = 0; i < n; ++i) energy += frame[i] * frame[i];
  acf[0] = float((double(r0) + double(energy)) - 2.0 * double(acf[0]));
  for (int t = 1; t < n; ++t) {
    energy -= frame[t - 1] * frame[t - 1];
    acf[t] = float((double(r0) + double(energy)) - 2.0 * double(acf[t]));
  }

  // Negated cumulative-mean-normalised difference; the running mean starts at lag 2.
  acf[0] = acf[1] = 1.0f;
  double sum = 0.0;
  for (int t = 2; t < n; ++t) {
    sum += acf[t];
    acf[t] = float(-double(acf[t]) * t / sum);
  }

  // The deepest minimum wins (no absolute threshold); among equal values
  // the largest lag.
  const int minLag = int(std::round(float(sampleRate) / kPitchMaxHz));
  const int bestLag = deepestDip(acf, minLag, n - 1, best);
  if (bestLag == 0) return 0;

  // On the integer lag grid a short period's dip can fall between two lags
  // and look shallower than the dip at twice or three times the period
  // (bright tones above about 1 kHz). When a whole fraction of the deepest
  // lag is a clear period whose interpolated depth matches the deepest one,
  // and every multiple of it below the deepest lag is a clear dip too, that
  // shorter period is the pitch.
  int fraction = 0;
  const int lag = shortestClearFraction(acf, bestLag, minLag, interpolatedPeak(acf, bestLag) - kDepthMargin, &fraction);
  if (lag < 0) return bestLag;
  *best = acf[lag];
  return lag;
}

// The pitch f of the refined period, folded into the estimator's range, and
// the out-values; 0 (out-values untouched) when f is no pitch. acf holds
// valid lags up to lastLag.
float finishPitch(float f, int lastLag, const float* acf, int sampleRate, float best, float* confidence,
                  int expectedHz, float* atExpected) {
  if (!std::isfinite(f) || f <= 0.0f) return 0.0f;
  while (f > kPitchMaxHz) f /= 2.0f;
  while (f > 0.0f && f < kPitchMinHz) f *= 2.0f;

  if (confidence) *confidence = best;
  if (expectedHz > 0 && atExpected) {
    // The period of a very low expected frequency (a rest's 8 Hz gives lag
    // 5512 at 44100 Hz) lies past the valid lags: nothing to read there.
    const int lag = sampleRate / expectedHz;
    if (lag <= lastLag) *atExpected = acf[lag];
  }
  return f;
}

}  // namespace

double plainDifference(const float* frame, int n, int lag) {
  double sum = 0.0;
  for (int i = 0; i + lag < n; ++i) {
    const double d = double(frame[i]) - double(frame[i + lag]);
    sum += d * d;
  }
  return sum;
}

double refinePeriod(const float* frame, int n, int lag) {
  if (lag < 2 || lag > n - 2) return std::numeric_limits<double>::quiet_NaN();
  double l = plainDifference(frame, n, lag - 1);
  double c = plainDifference(frame, n, lag);
  double r = plainDifference(frame, n, lag + 1);
  // The normalisation that chose the lag can move the minimum of the plain
  // difference to a neighbouring lag: follow it a few steps.
  for (int step = 0; step < kRefineSteps; ++step) {
    if (l < c && l <= r && lag - 1 >= 2) {
      --lag;
      r = c;
      c = l;
      l = plainDifference(frame, n, lag - 1);
    } else if (r < c && r < l && lag + 1 <= n - 2) {
      ++lag;
      l = c;
      c = r;
      r = plainDifference(frame, n, lag + 1);
    } else {
      break;
    }
  }
  if (!std::isfinite(l) || !std::isfinite(c) || !std::isfinite(r))
    return std::numeric_limits<double>::quiet_NaN();
  const double den = l - 2.0 * c + r;
  if (!(den > 0.0)) return double(lag);  // flat: no curve to refine on
  const double d = std::clamp((l - r) / (2.0 * den), -1.0, 1.0);
  return double(lag) + d;
}

float estimatePitch(int n, float* acf, const float* frame, int sampleRate, float* confidence,
                    int expectedHz, float* atExpected) {
  float best = 0.0f;
  const int bestLag = choosePitchLag(n, acf, frame, sampleRate, &best);
  if (bestLag == 0) return 0.0f;
  // Parabolic refinement around the chosen lag. Both neighbours are at most
  // the peak, so the denominator is negative and |d| <= 0.5, unless a
  // neighbour is not a number (a frame holding inf or NaN): no pitch then.
  const float l = acf[bestLag - 1], c = best, r = acf[bestLag + 1];
  const float d = (l - r) / (2.0f * (l - 2.0f * c + r));
  return finishPitch(float(sampleRate) / (float(bestLag) + d), n - 1, acf, sampleRate, best, confidence, expectedHz,
                     atExpected);
}

namespace {

// The tuner listens for guitar strings: nothing below this (a guitar tuned
// down to C2 is at 65.4 Hz), which also bounds the lags it looks at.
constexpr float kTunerMinHz = 60.0f;

// How much shallower than the deepest dip of the unbiased normalised
// difference a dip at a whole fraction of its lag may be (after
// interpolation) and still count as the same period. Only the integer lag
// grid makes a short period's dip look shallower, so the margin is small:
// the odd harmonics of a low string leave a few hundredths or more at half
// its period.
constexpr float kTunerDepthMargin = 0.01f;

// A dip of the unbiased normalised difference at most this deep at a half
// or a third of the chosen lag makes the tuner ask whether the longer period
// is a note of its own.
constexpr float kShorterPeriodDip = 0.5f;

// The least share of a frame's energy at each harmonic a note is asked for
// (about -37 dB) for the note to count as sounding.
constexpr double kHarmonicShare = 2e-4;

// The unbiased normalised difference at the vertex of the parabola through
// the negated values v[i - 1], v[i], v[i + 1], not below 0.
float dipDepth(const float* v, int i) { return std::max(0.0f, -interpolatedPeak(v, i)); }

}  // namespace

void harmonicShares(const float* frame, int n, double energy, int sampleRate, double hz1, double hz2, double* share1,
                    double* share2) {
  *share1 = *share2 = 0.0;
  if (n < 2 || !(energy > 0.0) || sampleRate <= 0) return;
  // The Hann window 0.5 - 0.5 cos(2 pi i / n) by the cosine recurrence, and
  // one Goertzel recurrence per frequency.
  const double step = 2.0 * M_PI / n;
  const double twiceCosStep = 2.0 * std::cos(step);
  double cosPrevious = std::cos(-step), cosNow = 1.0;
  const double c1 = 2.0 * std::cos(2.0 * M_PI * hz1 / sampleRate);
  const double c2 = 2.0 * std::cos(2.0 * M_PI * hz2 / sampleRate);
  double a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0;
  for (int i = 0; i < n; ++i) {
    const double y = double(frame[i]) * (0.5 - 0.5 * cosNow);
    const double a0 = y + c1 * a1 - a2;
    a2 = a1;
    a1 = a0;
    const double b0 = y + c2 * b1 - b2;
    b2 = b1;
    b1 = b0;
    const double cosNext = twiceCosStep * cosNow - cosPrevious;
    cosPrevious = cosNow;
    cosNow = cosNext;
  }
  // A sine of amplitude A at the frequency gives a power of (A n / 4)^2
  // and carries an energy of A^2 n / 2.
  const double scale = 8.0 / (double(n) * energy);
  *share1 = (a1 * a1 + a2 * a2 - c1 * a1 * a2) * scale;
  *share2 = (b1 * b1 + b2 * b2 - c2 * b1 * b2) * scale;
}

float estimatePitchPrecise(int n, float* acf, const float* frame, int sampleRate, float* confidence,
                           int expectedHz, float* atExpected) {
  if (n < 8 || sampleRate <= 0) return 0.0f;
  const int minLag = int(std::round(float(sampleRate) / kPitchMaxHz));
  const int maxLag = std::min(n - 3, int(float(sampleRate) / kTunerMinHz) + 1);
  if (maxLag <= minLag + 2) return 0.0f;
  const double energy = acf[0];
  if (!(energy > 0.0)) return 0.0f;

  // Unbiased normalised difference q(t): the plain difference
  // sum_{i < n - t} (x[i] - x[i + t])^2 over the energy of the two stretches
  // it compares, 0 for a perfect period and about 1 for no relation. (The
  // judging's normalised difference also counts the energy of the last t
  // samples, which grows with the lag: it favours short periods, so a low
  // string whose second harmonic outweighs its fundamental reads an octave
  // high there.) acf receives -q, as choosePitchLag stores its difference.
  double head = energy, tail = energy;
  acf[0] = -0.0f;
  for (int t = 1; t <= maxLag + 1; ++t) {
    tail -= double(frame[t - 1]) * double(frame[t - 1]);
    head -= double(frame[n - t]) * double(frame[n - t]);
    const double both = head + tail;
    acf[t] = both > 0.0 ? -float(1.0 - 2.0 * double(acf[t]) / both) : -1.0f;
  }

  float best = 0.0f;
  int bestLag = deepestDip(acf, minLag, maxLag, &best);
  if (bestLag == 0) return 0.0f;

  // A shorter period that divides the chosen lag: its shortest whole
  // fraction that is a clear period, with every multiple of it below the lag
  // a clear dip too; failing that, a dip at half or a third of the lag. The
  // shorter period is the note when it is about as deep (on the integer lag
  // grid the dip of a short period can fall between two lags and look
  // shallower than at a multiple of it: bright tones above about 1 kHz), or
  // when the longer period is no note of its own. A tone repeats with a
  // quieter sound an octave or a twelfth below it (the thump of the guitar's
  // body at the pluck, another string) only at the longer period, and a tone
  // from a recorded loop of a few periods only at the loop's length: a
  // string of that longer period would sound its fundamental and its second
  // harmonic (its third when the shorter period is its second) besides the
  // harmonic the shorter period sounds.
  for (;;) {
    int fraction = 0;
    // (No height asked of the fraction's dip here: the depths are weighed below.)
    int shorter = shortestClearFraction(acf, bestLag, minLag, -std::numeric_limits<float>::infinity(), &fraction);
    for (int k = 2; k <= 3 && shorter < 0; ++k) {
      shorter = dipNear(acf, float(bestLag) / float(k), minLag, bestLag, kShorterPeriodDip);
      fraction = k;
    }
    if (shorter < 0) break;
    if (dipDepth(acf, shorter) > dipDepth(acf, bestLag) + kTunerDepthMargin) {
      // The harmonic `fraction` of the longer period is the shorter one's own
      // fundamental; ask for two others.
      // Rounding can carry the vertex of a lopsided dip (one side steep, the
      // other an ulp above the dip) a hair past half a lag.
      float offset = 0.0f;
      interpolatedPeak(acf, bestLag, &offset);
      const double hz = double(sampleRate) / (double(bestLag) + std::clamp(offset, -0.5f, 0.5f));
      double first = 0.0, other = 0.0;
      harmonicShares(frame, n, energy, sampleRate, hz, hz * (fraction == 2 ? 3.0 : 2.0), &first, &other);
      if (first >= kHarmonicShare && other >= kHarmonicShare) break;
      // Not a note: step down to its longest whole fraction that is a dip,
      // which is asked in turn.
      for (int k = 2; k < fraction; ++k) {
        const int lag = dipNear(acf, float(bestLag) / float(k), minLag, bestLag, kShorterPeriodDip);
        if (lag >= 0) {
          shorter = lag;
          break;
        }
      }
    }
    bestLag = shorter;
  }

  // The longest lag looked at (about sampleRate / kTunerMinHz, refined by a
  // few lags at most) keeps the pitch above kPitchMinHz: finishPitch folds it
  // downwards only.
  return finishPitch(float(double(sampleRate) / refinePeriod(frame, n, bestLag)), maxLag + 1, acf, sampleRate,
                     acf[bestLag], confidence, expectedHz, atExpected);
}

void parabolicPeak(const float* spectrum, int k, float* freq, float* value, float sampleRate, int size) {
  const float l = spectrum[k - 1], c = spectrum[k], r = spectrum[k + 1];
  const float d = (l - r) / (2.0f * (l - 2.0f * c + r));
  *freq = sampleRate / float(size) * (float(k) + d);
  *value = c - 0.25f * (l - r) * d;
}

void noteSalience(const float* spectrum, int size, int sampleRate, int low, int high, float* out) {
  if (high < low) return;
  std::fill(out, out + (high - low + 1), 0.0f);
  for (int k = 1; k + 1 < size; ++k) {
    if (!(spectrum[k] > spectrum[k - 1] && spectrum[k] > spectrum[k + 1])) continue;
    float f, v;
    parabolicPeak(spectrum, k, &f, &v, float(sampleRate), size);
    const float note = std::round(float((std::log(f) - kNoteLogBase) / kNoteLogStep));
    // A peak beside a silent bin (-inf) has no defined frequency; it is not a note.
    if (!std::isfinite(note)) continue;
    if (note < float(low)) continue;
    if (note >= float(high)) break;  // peaks come in rising frequency
    out[int(note) - low] += std::exp(v);
  }
  for (int i = 0; i < high - low; ++i) out[i] = std::sqrt(out[i]);
}

double noteSalienceAt(const float* salience, int low, int high, int note) {
  if (note >= high || note < low) return 0.0;
  double v = salience[note - low];
  // The octave above stands in for a low note whose own peak was not seen,
  // when it lies inside the profile.
  if (v == 0.0 && note <= 48 && note + 12 < high) v = salience[note + 12 - low];
  return std::min(v, 1.0);
}

double harmonicMatchRatio(const float* salience, int low, int high, int count, const int* pitches) {
  constexpr int kMaxNotes = 128;
  high = std::min(high, low + kMaxNotes);
  bool marked[kMaxNotes] = {};
  for (int i = 0; i < count; ++i) {
    for (int h : kHarmonicOffsets) {
      const int note = pitches[i] + h;
      if (note >= high) break;
      if (note >= low) marked[note - low] = true;
    }
  }
  double matched = 0.0, total = 0.0;
  for (int note = low; note < high; ++note) {
    if (marked[note - low]) matched += salience[note - low];
    total += salience[note - low];
  }
  return matched / total;
}

void chromaProfile(const float* salience, int low, int high, float* out) {
  std::fill(out, out + 12, 0.0f);
  double total = 0.0;
  for (int note = low; note < high; ++note) {
    out[((note % 12) + 12) % 12] += salience[note - low];
    total += salience[note - low];
  }
  if (total > 0.0)
    for (int i = 0; i < 12; ++i) out[i] = float(out[i] / total);
}

double upperHalfCentroid(float* buf, int M) {
  powerSpectrum(buf, M, 0);
  const int n = 1 << M;
  double sum = 0.0;
  for (int i = n / 2; i < n; ++i) sum += double(buf[i]) * i;
  return sum / n;
}

double upperHalfRms(const float* buf, int M) {
  const int n = 1 << M;
  double sum = 0.0;
  for (int i = n / 2; i < n; ++i) sum += double(buf[i]) * buf[i];
  return std::sqrt(sum / n);
}

bool onsetDetect(float* buf, int M) {
  hannWindow(buf, M);
  powerSpectrum(buf, M, 0);
  const int n = 1 << M;
  double centroid = 0.0;
  for (int i = 0; i < n; ++i) centroid += double(buf[i]) * i;
  centroid /= n;
  const double rise = centroid - gOnsetPreviousCentroid;
  bool onset = false;
  if (rise > 0.00126428 && gOnsetArmed) {
    gOnsetArmed = false;
    std::printf("%.3f->%.3f\n", gOnsetPreviousCentroid, centroid);
    onset = true;
  } else if (rise < 0.00031607) {
    gOnsetArmed = true;
  }
  gOnsetPreviousCentroid = centroid;
  return onset;
}

void hannWindow(float* buf, int M) {
  const int n = 1 << M;
  if (n < 2) return;
  for (int i = 0; i < n; ++i) buf[i] *= float(0.5 * (1.0 - std::cos(2.0 * M_PI * i / (n - 1))));
}

int normalizeDecibels(float* v, int M) {
  const int n = 1 << M;
  for (int i = 0; i <= n / 2; ++i) v[i] = (20.0f * std::log10(v[i]) + 100.0f) / 100.0f;
  return n / 2 + 1;
}

int zeroFill(int* v, int from, int to) {
  for (int i = from; i < to; ++i) v[i] = 0;
  return to;
}

void harmonicTemplateSums(const float* v, int a, int b, float* out) {
  for (int i = 0; i < b - a; ++i) {
    float sum = 0.0f;
    for (int h : kHarmonicOffsets) {
      if (i + h > b) break;
      sum += v[i + h];
    }
    out[i] = std::max(sum, 1e-6f);
  }
}
