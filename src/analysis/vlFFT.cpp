// Radix-8 decimation-in-time FFT on bit-reversed input, with a real-input
// wrapper that runs a half-length complex transform and separates the
// spectra of the even and odd samples.
#include "vlFFT.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Every worker below is inlined into the four kernels, which are built twice
// on x86-64: for the baseline instruction set and for AVX2 (the three-operand
// encodings save register copies), chosen once at load time by the CPU.
// Neither build contracts multiplies and adds, so both give the same bits.
// The load-time choice runs before ThreadSanitizer's runtime is up (it crashes
// the program), and clang emits no plain symbol for the cloned kernels, so
// those builds keep the baseline kernels only.
#define VL_FFT_INLINE inline __attribute__((always_inline))
#if defined(__x86_64__) && !defined(VL_FFT_NO_CLONES) && !defined(__SANITIZE_THREAD__) && !defined(__clang__)
#define VL_FFT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VL_FFT_CLONES
#endif

namespace {

// Process-wide table caches: cosine tables by M, bit-reversal tables by floor(M/2).
float* gCosTables[32] = {};
uint16_t* gBitRevTables[16] = {};

constexpr float kSqrtHalf = 0.70710677f;

// Four floats processed together; the compiler maps the operations to the
// target's vector instructions (SSE2 on any x86-64), or to scalar code.
typedef float V4 __attribute__((vector_size(16)));

VL_FFT_INLINE V4 loadV4(const float* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

VL_FFT_INLINE void storeV4(float* p, V4 v) { std::memcpy(p, &v, sizeof v); }

// Four consecutive complex values at p as split real and imaginary parts.
VL_FFT_INLINE void loadComplex4(const float* p, V4& re, V4& im) {
  const V4 lo = loadV4(p), hi = loadV4(p + 4);
  re = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
  im = __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
}

VL_FFT_INLINE void storeComplex4(float* p, V4 re, V4 im) {
  storeV4(p, __builtin_shufflevector(re, im, 0, 4, 1, 5));
  storeV4(p + 4, __builtin_shufflevector(re, im, 2, 6, 3, 7));
}

VL_FFT_INLINE void complexProduct(V4 ar, V4 ai, V4 br, V4 bi, V4& outR, V4& outI) {
  outR = ar * br - ai * bi;
  outI = ar * bi + ai * br;
}

VL_FFT_INLINE V4 reverse(V4 v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }


// cos and sin of 2 pi idx / T_N, read from the quarter-wave table T of a
// transform of T_N = 4 * 2^qLog points; idx is in 0 .. T_N - 1.
VL_FFT_INLINE void twiddleAt(const float* T, unsigned qLog, unsigned idx, float& c, float& s) {
  const unsigned q = 1u << qLog;
  const unsigned r = idx & (q - 1);
  switch (idx >> qLog) {
    case 0: c = T[r]; s = T[q - r]; break;
    case 1: c = -T[q - r]; s = T[r]; break;
    case 2: c = -T[r]; s = -T[q - r]; break;
    default: c = T[q - r]; s = -T[r]; break;
  }
}

// Multiplies (re, im) by e^(-+i angle) given cos and sin of the angle: the
// forward transform turns clockwise, the inverse one counter-clockwise.
template <bool Inv, typename T>
VL_FFT_INLINE void rotate(T& re, T& im, T c, T s) {
  const T sn = Inv ? s : -s;
  const T r = re * c - im * sn;
  const T i = re * sn + im * c;
  re = r;
  im = i;
}

// Multiplies by -i (forward) or +i (inverse): the quarter-turn twiddle.
template <bool Inv, typename T>
VL_FFT_INLINE void quarterTurn(T& re, T& im) {
  const T t = re;
  if (Inv) {
    re = -im;
    im = t;
  } else {
    re = im;
    im = -t;
  }
}

// Eight-point DFT of re[0..7], im[0..7] in natural order, in place.
template <bool Inv, typename T>
VL_FFT_INLINE void butterfly8(T* re, T* im) {
  T b0r = re[0] + re[4], b0i = im[0] + im[4];
  T b1r = re[0] - re[4], b1i = im[0] - im[4];
  T b2r = re[2] + re[6], b2i = im[2] + im[6];
  T b3r = re[2] - re[6], b3i = im[2] - im[6];
  T b4r = re[1] + re[5], b4i = im[1] + im[5];
  T b5r = re[1] - re[5], b5i = im[1] - im[5];
  T b6r = re[3] + re[7], b6i = im[3] + im[7];
  T b7r = re[3] - re[7], b7i = im[3] - im[7];
  quarterTurn<Inv>(b3r, b3i);
  quarterTurn<Inv>(b7r, b7i);
  const T e0r = b0r + b2r, e0i = b0i + b2i;
  const T e2r = b0r - b2r, e2i = b0i - b2i;
  const T e1r = b1r + b3r, e1i = b1i + b3i;
  const T e3r = b1r - b3r, e3i = b1i - b3i;
  const T o0r = b4r + b6r, o0i = b4i + b6i;
  T o2r = b4r - b6r, o2i = b4i - b6i;
  const T o1r = b5r + b7r, o1i = b5i + b7i;
  const T o3r = b5r - b7r, o3i = b5i - b7i;
  T t1r, t1i, t3r, t3i;
  if (Inv) {
    t1r = (o1r - o1i) * kSqrtHalf;
    t1i = (o1r + o1i) * kSqrtHalf;
    t3r = (-o3r - o3i) * kSqrtHalf;
    t3i = (o3r - o3i) * kSqrtHalf;
  } else {
    t1r = (o1r + o1i) * kSqrtHalf;
    t1i = (o1i - o1r) * kSqrtHalf;
    t3r = (o3i - o3r) * kSqrtHalf;
    t3i = (-o3r - o3i) * kSqrtHalf;
  }
  quarterTurn<Inv>(o2r, o2i);
  re[0] = e0r + o0r; im[0] = e0i + o0i;
  re[4] = e0r - o0r; im[4] = e0i - o0i;
  re[1] = e1r + t1r; im[1] = e1i + t1i;
  re[5] = e1r - t1r; im[5] = e1i - t1i;
  re[2] = e2r + o2r; im[2] = e2i + o2i;
  re[6] = e2r - o2r; im[6] = e2i - o2i;
  re[3] = e3r + t3r; im[3] = e3i + t3i;
  re[7] = e3r - t3r; im[7] = e3i - t3i;
}

template <bool Inv>
VL_FFT_INLINE void smallKernel(float* x, int M, float scale) {
  if (M == 1) {
    const float ar = x[0], ai = x[1], br = x[2], bi = x[3];
    x[0] = (ar + br) * scale; x[1] = (ai + bi) * scale;
    x[2] = (ar - br) * scale; x[3] = (ai - bi) * scale;
  } else if (M == 2) {
    const float s0r = x[0] + x[4], s0i = x[1] + x[5];
    const float d0r = x[0] - x[4], d0i = x[1] - x[5];
    const float s1r = x[2] + x[6], s1i = x[3] + x[7];
    float d1r = x[2] - x[6], d1i = x[3] - x[7];
    quarterTurn<Inv>(d1r, d1i);
    x[0] = (s0r + s1r) * scale; x[1] = (s0i + s1i) * scale;
    x[4] = (s0r - s1r) * scale; x[5] = (s0i - s1i) * scale;
    x[2] = (d0r + d1r) * scale; x[3] = (d0i + d1i) * scale;
    x[6] = (d0r - d1r) * scale; x[7] = (d0i - d1i) * scale;
  } else if (M == 3) {
    float re[8], im[8];
    for (int k = 0; k < 8; ++k) {
      re[k] = x[2 * k] * scale;
      im[k] = x[2 * k + 1] * scale;
    }
    butterfly8<Inv>(re, im);
    for (int k = 0; k < 8; ++k) {
      x[2 * k] = re[k];
      x[2 * k + 1] = im[k];
    }
  }
}

// The radix-2 butterflies of the complex pairs (a0, b0) and (a1, b1), where
// A = (a0, a1) and B = (b0, b1): returns (a0 + b0, a0 - b0) and (a1 + b1, a1 - b1).
VL_FFT_INLINE void pairButterflies(V4 A, V4 B, float scale, V4& first, V4& second) {
  const V4 pm = {1.0f, 1.0f, -1.0f, -1.0f};
  first = (__builtin_shufflevector(A, B, 0, 1, 0, 1) + __builtin_shufflevector(A, B, 4, 5, 4, 5) * pm) * scale;
  second = (__builtin_shufflevector(A, B, 2, 3, 2, 3) + __builtin_shufflevector(A, B, 6, 7, 6, 7) * pm) * scale;
}

// Bit-reversal permutation fused with the first radix-2 stage (and the
// scale). Positions are visited in closed groups of eight: the pairs at
// i = 2m and i + N/2 and the pairs at their reversals. After the
// permutation the pair at i holds the inputs at rev(i) and rev(i) + N/2, and
// the pair at i + N/2 those at rev(i) + 1 and rev(i) + 1 + N/2.
VL_FFT_INLINE void firstPass(float* x, int M, const uint16_t* rev, float scale) {
  const unsigned n = 1u << M;
  const unsigned half = n / 2;
  // m = i / 2 runs over M - 2 bits: a high and a low part of b bits each,
  // with one middle bit between them when M is odd. Its reversal swaps the
  // reversed parts. Walking (high part x, reversed low part y) with y >= x
  // visits every pair of positions once, and no branch depends on the data.
  const unsigned b = unsigned(M / 2 - 1);
  const unsigned parts = 1u << b;
  const unsigned middles = (M & 1) ? 2 : 1;
  const unsigned highShift = (M & 1) ? b + 1 : b;
  for (unsigned hi = 0; hi < parts; ++hi) {
    for (unsigned mid = 0; mid < middles; ++mid) {
      const unsigned middle = mid << b;
      for (unsigned y = hi; y < parts; ++y) {
        const unsigned m = (hi << highShift) | middle | rev[y];
        const unsigned rm = (y << highShift) | middle | rev[hi];
        float* pi = x + 4 * m;      // complex i, i + 1
        float* ph = pi + 2 * half;  // complex i + N/2, i + N/2 + 1
        const V4 I = loadV4(pi), H = loadV4(ph);
        V4 first, second;
        if (y != hi) {
          float* pk = x + 4 * rm;  // complex rev(i), rev(i) + 1
          float* pkh = pk + 2 * half;
          const V4 K = loadV4(pk), KH = loadV4(pkh);
          pairButterflies(K, KH, scale, first, second);
          storeV4(pi, first);
          storeV4(ph, second);
          pairButterflies(I, H, scale, first, second);
          storeV4(pk, first);
          storeV4(pkh, second);
        } else {
          pairButterflies(I, H, scale, first, second);
          storeV4(pi, first);
          storeV4(ph, second);
        }
      }
    }
  }
}

struct Tables {
  const float* cosTable;
  unsigned tableLog;  // log2 of the cosine table's transform size
};

// The radix-2 stage with span 2 (blocks of 4 complex values): complex
// values 0 and 1 meet 2 and 3, the latter turned by a quarter.
template <bool Inv>
VL_FFT_INLINE void radix2Span2(float* x, unsigned len) {
  for (unsigned blk = 0; blk < len; blk += 4) {
    float* p = x + 2 * blk;
    const V4 a = loadV4(p), b = loadV4(p + 4), nb = -b;
    // b with its second value times -i (forward) or +i (inverse).
    const V4 t = Inv ? __builtin_shufflevector(b, nb, 0, 1, 7, 2) : __builtin_shufflevector(b, nb, 0, 1, 3, 6);
    storeV4(p, a + t);
    storeV4(p + 4, a - t);
  }
}

// Interleaved complex values times per-value multipliers (c, s): v * C + swap(v) * S
// with C = (c, c) and S = (-s, s) for each value.
VL_FFT_INLINE V4 multiplyInterleaved(V4 v, V4 C, V4 S) {
  return v * C + __builtin_shufflevector(v, v, 1, 0, 3, 2) * S;
}

// The radix-4 stage with span 2 (blocks of 8 complex values), two j at a time.
template <bool Inv>
VL_FFT_INLINE void radix4Span2(float* x, unsigned len) {
  const float h = kSqrtHalf;
  const float g = Inv ? -1.0f : 1.0f;  // e^(-+i ...): conjugate for the inverse
  // Twiddles e^(-+i pi r j / 4) for j = 0 (lanes 0, 1) and j = 1 (lanes 2, 3).
  const V4 c1 = {1, 1, h, h}, s1 = {0, 0, g * h, -g * h};
  const V4 c2 = {1, 1, 0, 0}, s2 = {0, 0, g, -g};
  const V4 c3 = {1, 1, -h, -h}, s3 = {0, 0, g * h, -g * h};
  const V4 turn = Inv ? V4{-1, 1, -1, 1} : V4{1, -1, 1, -1};
  for (unsigned blk = 0; blk < len; blk += 8) {
    float* p = x + 2 * blk;
    // Sub-transforms in bit-reversed block order 0, 2, 1, 3.
    const V4 a0 = loadV4(p);
    const V4 a1 = multiplyInterleaved(loadV4(p + 8), c1, s1);
    const V4 a2 = multiplyInterleaved(loadV4(p + 4), c2, s2);
    const V4 a3 = multiplyInterleaved(loadV4(p + 12), c3, s3);
    const V4 s0 = a0 + a2, d0 = a0 - a2, sum1 = a1 + a3, diff1 = a1 - a3;
    const V4 d1 = __builtin_shufflevector(diff1, diff1, 1, 0, 3, 2) * turn;
    storeV4(p, s0 + sum1);
    storeV4(p + 8, s0 - sum1);
    storeV4(p + 4, d0 + d1);
    storeV4(p + 12, d0 - d1);
  }
}

// One radix-8 stage over len complex values: joins groups of eight
// sub-transforms of h points each into transforms of 8h points.
template <bool Inv>
VL_FFT_INLINE void radix8Stage(float* x, unsigned len, unsigned h, const Tables& t) {
  static constexpr unsigned kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  unsigned logL = 3;
  while ((1u << logL) < 8 * h) ++logL;
  const unsigned shift = t.tableLog - logL;
  const unsigned qLog = t.tableLog - 2;
  const unsigned step = 8 * h;
  float c[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  float s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  float re[8], im[8];
  for (unsigned j = 0; j < h; ++j) {
    for (unsigned r = 1; r < 8 && j > 0; ++r) twiddleAt(t.cosTable, qLog, (r * j) << shift, c[r], s[r]);
    for (unsigned blk = 0; blk < len; blk += step) {
      float* p = x + 2 * (blk + j);
      for (unsigned r = 0; r < 8; ++r) {
        const float* q = p + 2 * kRev3[r] * h;
        re[r] = q[0];
        im[r] = q[1];
      }
      if (j > 0)
        for (unsigned r = 1; r < 8; ++r) rotate<Inv>(re[r], im[r], c[r], s[r]);
      butterfly8<Inv>(re, im);
      for (unsigned r = 0; r < 8; ++r) {
        float* q = p + 2 * r * h;
        q[0] = re[r];
        q[1] = im[r];
      }
    }
  }
}

// The radix-8 stage for spans of at least 4: four consecutive j at a time.
template <bool Inv>
VL_FFT_INLINE void radix8StageV4(float* x, unsigned len, unsigned h, const Tables& t) {
  unsigned logL = 3;
  while ((1u << logL) < 8 * h) ++logL;
  const unsigned shift = t.tableLog - logL;
  const unsigned quarter = 1u << (t.tableLog - 2);
  const float* T = t.cosTable;
  const size_t row = 2 * size_t(h);  // floats between the sub-transforms
  const unsigned step = 8 * h;
  for (unsigned j = 0; j < h; j += 4) {
    // Twiddles e^(i 2 pi r j / 8h): r = 1 and 2 lie in the first quadrant
    // (j < h) and are read from the table; the others are their products.
    float c1[4], s1[4], c2[4], s2[4];
    for (unsigned q = 0; q < 4; ++q) {
      const unsigned i1 = (j + q) << shift, i2 = i1 << 1;
      c1[q] = T[i1];
      s1[q] = T[quarter - i1];
      c2[q] = T[i2];
      s2[q] = T[quarter - i2];
    }
    V4 wr[8], wi[8];
    wr[1] = loadV4(c1); wi[1] = loadV4(s1);
    wr[2] = loadV4(c2); wi[2] = loadV4(s2);
    complexProduct(wr[1], wi[1], wr[2], wi[2], wr[3], wi[3]);
    complexProduct(wr[2], wi[2], wr[2], wi[2], wr[4], wi[4]);
    complexProduct(wr[1], wi[1], wr[4], wi[4], wr[5], wi[5]);
    complexProduct(wr[2], wi[2], wr[4], wi[4], wr[6], wi[6]);
    complexProduct(wr[3], wi[3], wr[4], wi[4], wr[7], wi[7]);
    for (unsigned blk = 0; blk < len; blk += step) {
      float* p = x + 2 * size_t(blk + j);
      V4 re[8], im[8];
      // Sub-transform r sits at block rev3(r): 0, 4, 2, 6, 1, 5, 3, 7.
      loadComplex4(p, re[0], im[0]);
      loadComplex4(p + 4 * row, re[1], im[1]);
      loadComplex4(p + 2 * row, re[2], im[2]);
      loadComplex4(p + 6 * row, re[3], im[3]);
      loadComplex4(p + 1 * row, re[4], im[4]);
      loadComplex4(p + 5 * row, re[5], im[5]);
      loadComplex4(p + 3 * row, re[6], im[6]);
      loadComplex4(p + 7 * row, re[7], im[7]);
      for (unsigned r = 1; r < 8; ++r) rotate<Inv>(re[r], im[r], wr[r], wi[r]);
      butterfly8<Inv>(re, im);
      storeComplex4(p, re[0], im[0]);
      storeComplex4(p + 1 * row, re[1], im[1]);
      storeComplex4(p + 2 * row, re[2], im[2]);
      storeComplex4(p + 3 * row, re[3], im[3]);
      storeComplex4(p + 4 * row, re[4], im[4]);
      storeComplex4(p + 5 * row, re[5], im[5]);
      storeComplex4(p + 6 * row, re[6], im[6]);
      storeComplex4(p + 7 * row, re[7], im[7]);
    }
  }
}

template <bool Inv>
VL_FFT_INLINE void radix8StageAny(float* x, unsigned len, unsigned h, const Tables& t) {
  if (h >= 4)
    radix8StageV4<Inv>(x, len, h, t);
  else
    radix8Stage<Inv>(x, len, h, t);
}

// Runs `stages` radix-8 stages starting at span h over 2^logLen complex
// values. Above 2^11 points the row is split into eight blocks that are
// finished one after another (each stays in cache), then joined by one final
// stage over the whole row; the split repeats inside each block. The blocks
// are walked in that order here without recursion, so that everything inlines.
template <bool Inv>
VL_FFT_INLINE void radix8Stages(float* x, unsigned logLen, unsigned stages, unsigned h, const Tables& t) {
  unsigned depth = 0, leafLog = logLen, leafStages = stages;
  while (leafLog > 11 && leafStages > 1) {
    leafLog -= 3;
    --leafStages;
    ++depth;
  }
  const size_t leafLen = size_t(1) << leafLog;
  const size_t leaves = size_t(1) << (3 * depth);
  for (size_t i = 0; i < leaves; ++i) {
    float* leaf = x + 2 * i * leafLen;
    unsigned span = h;
    for (unsigned s = 0; s < leafStages; ++s, span *= 8) radix8StageAny<Inv>(leaf, unsigned(leafLen), span, t);
    // Join every group of eight blocks that this leaf completes, innermost first.
    size_t done = i + 1, blockLen = leafLen;
    for (unsigned level = 0; level < depth && done % 8 == 0; ++level) {
      done /= 8;
      float* block = x + 2 * (done - 1) * blockLen * 8;
      radix8StageAny<Inv>(block, unsigned(blockLen * 8), unsigned(blockLen), t);
      blockLen *= 8;
    }
  }
}

// One complex row of 2^M points, scaled by `scale` in the first pass.
template <bool Inv>
VL_FFT_INLINE void complexRow(float* x, int M, const Tables& t, const uint16_t* rev, float scale) {
  if (M <= 0) return;
  if (M <= 3) {
    smallKernel<Inv>(x, M, scale);
    return;
  }
  const unsigned len = 1u << M;
  firstPass(x, M, rev, scale);
  const unsigned rest = unsigned(M) - 1;
  unsigned h = 2;
  if (rest % 3 == 1) {
    radix2Span2<Inv>(x, len);
    h = 4;
  } else if (rest % 3 == 2) {
    radix4Span2<Inv>(x, len);
    h = 8;
  }
  radix8Stages<Inv>(x, unsigned(M), rest / 3, h, t);
}

// The even/odd separation after the half-length transform of a real row
// (whose first pass halved the values).
VL_FFT_INLINE void realForwardFinish(float* x, int M, const float* T) {
  const unsigned n = 1u << M;
  const unsigned n2 = n / 2, q = n / 4;
  const float z0r = x[0], z0i = x[1];
  x[0] = 2.0f * (z0r + z0i);
  x[1] = 2.0f * (z0r - z0i);
  x[2 * q] = 2.0f * x[2 * q];
  x[2 * q + 1] = -2.0f * x[2 * q + 1];
  unsigned k = 1;
  // Four bins k .. k + 3 with their partners n2 - k - 3 .. n2 - k (lanes reversed).
  for (; k + 4 <= q; k += 4) {
    V4 zr, zi, wr, wi;
    loadComplex4(x + 2 * k, zr, zi);
    loadComplex4(x + 2 * (n2 - k - 3), wr, wi);
    wr = reverse(wr);
    wi = reverse(wi);
    const V4 c = loadV4(T + k), s = reverse(loadV4(T + q - k - 3));
    const V4 er = zr + wr, ei = zi - wi;
    const V4 dr = zr - wr, di = zi + wi;
    const V4 vr = c * dr + s * di, vi = c * di - s * dr;
    storeComplex4(x + 2 * k, er + vi, ei - vr);
    storeComplex4(x + 2 * (n2 - k - 3), reverse(er - vi), reverse(-(ei + vr)));
  }
  for (; k < q; ++k) {
    const unsigned k2 = n2 - k;
    const float zr = x[2 * k], zi = x[2 * k + 1], wr = x[2 * k2], wi = x[2 * k2 + 1];
    const float er = zr + wr, ei = zi - wi;
    const float dr = zr - wr, di = zi + wi;
    const float c = T[k], s = T[q - k];
    const float vr = c * dr + s * di, vi = c * di - s * dr;
    x[2 * k] = er + vi;
    x[2 * k + 1] = ei - vr;
    x[2 * k2] = er - vi;
    x[2 * k2 + 1] = -(ei + vr);
  }
}

// Recombines a packed real spectrum into twice the spectrum of the N/2
// complex values (even samples as real parts, odd ones as imaginary parts).
VL_FFT_INLINE void realInverseStart(float* x, int M, const float* T) {
  const unsigned n = 1u << M;
  const unsigned n2 = n / 2, q = n / 4;
  const float x0 = x[0], xn = x[1];
  x[0] = x0 + xn;
  x[1] = x0 - xn;
  x[2 * q] = 2.0f * x[2 * q];
  x[2 * q + 1] = -2.0f * x[2 * q + 1];
  unsigned k = 1;
  for (; k + 4 <= q; k += 4) {
    V4 pr, pi, mr, mi;
    loadComplex4(x + 2 * k, pr, pi);
    loadComplex4(x + 2 * (n2 - k - 3), mr, mi);
    mr = reverse(mr);
    mi = reverse(mi);
    const V4 c = loadV4(T + k), s = reverse(loadV4(T + q - k - 3));
    const V4 ar = pr + mr, ai = pi - mi;
    const V4 br = pr - mr, bi = pi + mi;
    const V4 vr = c * br - s * bi, vi = c * bi + s * br;
    storeComplex4(x + 2 * k, ar - vi, ai + vr);
    storeComplex4(x + 2 * (n2 - k - 3), reverse(ar + vi), reverse(vr - ai));
  }
  for (; k < q; ++k) {
    const unsigned k2 = n2 - k;
    const float pr = x[2 * k], pi = x[2 * k + 1], mr = x[2 * k2], mi = x[2 * k2 + 1];
    const float ar = pr + mr, ai = pi - mi;
    const float br = pr - mr, bi = pi + mi;
    const float c = T[k], s = T[q - k];
    const float vr = c * br - s * bi, vi = c * bi + s * br;
    x[2 * k] = ar - vi;
    x[2 * k + 1] = ai + vr;
    x[2 * k2] = ar + vi;
    x[2 * k2 + 1] = vr - ai;
  }
}

template <typename T>
T* allocTable(size_t count) {
  return static_cast<T*>(std::malloc(count * sizeof(T)));
}

}  // namespace

void fftCosineTable(int M, float* table) {
  const size_t n = size_t(1) << M;
  const size_t q = n / 4;
  table[0] = 1.0f;
  for (size_t i = 1; i < q; ++i) table[i] = float(std::cos(2.0 * M_PI * double(i) / double(n)));
  if (q > 0) table[q] = 0.0f;
}

void fftBitReverseTable(int M, uint16_t* table) {
  const int bits = M / 2 - 1;
  if (bits < 0) return;
  const unsigned count = 1u << bits;
  for (unsigned i = 0; i < count; ++i) {
    unsigned r = 0;
    for (int b = 0; b < bits; ++b)
      if (i & (1u << b)) r |= 1u << (bits - 1 - b);
    table[i] = uint16_t(r);
  }
}

int fftInit(int M) {
  if (M < 0 || M > 31) return 1;
  if (gCosTables[M]) return 0;
  int result = 0;
  const size_t n = size_t(1) << M;
  float* cosTable = allocTable<float>(n / 4 + 1);
  if (!cosTable) {
    result = 2;
  } else {
    fftCosineTable(M, cosTable);
    gCosTables[M] = cosTable;
  }
  if (M > 1 && !gBitRevTables[M / 2]) {
    uint16_t* rev = allocTable<uint16_t>(size_t(1) << (M / 2 - 1));
    if (!rev) {
      result = 2;
    } else {
      fftBitReverseTable(M, rev);
      gBitRevTables[M / 2] = rev;
    }
  }
  if (M > 2 && !gBitRevTables[(M - 1) / 2]) {
    uint16_t* rev = allocTable<uint16_t>(size_t(1) << ((M - 1) / 2 - 1));
    if (!rev) return 2;
    fftBitReverseTable(M - 1, rev);
    gBitRevTables[(M - 1) / 2] = rev;
  }
  return result;
}

void fftFree() {
  for (int i = 15; i >= 0; --i) {
    std::free(gBitRevTables[i]);
    gBitRevTables[i] = nullptr;
  }
  for (int i = 31; i >= 0; --i) {
    std::free(gCosTables[i]);
    gCosTables[i] = nullptr;
  }
}

// A transform whose tables are missing (their allocation failed) leaves the
// data untouched rather than reading through a null table.

VL_FFT_CLONES void fftForwardKernel(float* data, int M, int rows, const float* cosTable, const uint16_t* bitRev) {
  if (M < 0 || M > 31 || (M >= 4 && (!cosTable || !bitRev))) return;
  const Tables t{cosTable, unsigned(M)};
  const size_t rowLen = size_t(2) << M;
  for (int r = 0; r < rows; ++r) complexRow<false>(data + r * rowLen, M, t, bitRev, 1.0f);
}

VL_FFT_CLONES void fftInverseKernel(float* data, int M, int rows, const float* cosTable, const uint16_t* bitRev) {
  if (M < 0 || M > 31 || (M >= 4 && (!cosTable || !bitRev))) return;
  const Tables t{cosTable, unsigned(M)};
  const size_t rowLen = size_t(2) << M;
  const float scale = float(1.0 / double(size_t(1) << M));
  for (int r = 0; r < rows; ++r) complexRow<true>(data + r * rowLen, M, t, bitRev, scale);
}

VL_FFT_CLONES void fftRealForwardKernel(float* data, int M, int rows, const float* cosTable,
                          const uint16_t* bitRev) {
  if (M < 0 || M > 31 || (M >= 2 && !cosTable) || (M >= 5 && !bitRev)) return;
  const Tables t{cosTable, unsigned(M)};
  const size_t rowLen = size_t(1) << M;
  for (int r = 0; r < rows; ++r) {
    float* x = data + r * rowLen;
    if (M == 0) continue;
    if (M == 1) {
      const float a = x[0], b = x[1];
      x[0] = a + b;
      x[1] = a - b;
      continue;
    }
    complexRow<false>(x, M - 1, t, bitRev, 0.5f);
    realForwardFinish(x, M, cosTable);
  }
}

VL_FFT_CLONES void fftRealInverseKernel(float* data, int M, int rows, const float* cosTable,
                          const uint16_t* bitRev) {
  if (M < 0 || M > 31 || (M >= 2 && !cosTable) || (M >= 5 && !bitRev)) return;
  const Tables t{cosTable, unsigned(M)};
  const size_t rowLen = size_t(1) << M;
  const float scale = float(1.0 / double(rowLen));
  for (int r = 0; r < rows; ++r) {
    float* x = data + r * rowLen;
    if (M == 0) continue;
    if (M == 1) {
      const float a = x[0], b = x[1];
      x[0] = (a + b) * 0.5f;
      x[1] = (a - b) * 0.5f;
      continue;
    }
    realInverseStart(x, M, cosTable);
    complexRow<true>(x, M - 1, t, bitRev, scale);
  }
}

void fftForward(float* data, int M, int rows) {
  fftInit(M);
  if (M < 0 || M > 31) return;
  fftForwardKernel(data, M, rows, gCosTables[M], M > 1 ? gBitRevTables[M / 2] : nullptr);
}

void fftInverse(float* data, int M, int rows) {
  fftInit(M);
  if (M < 0 || M > 31) return;
  fftInverseKernel(data, M, rows, gCosTables[M], M > 1 ? gBitRevTables[M / 2] : nullptr);
}

void fftRealForward(float* data, int M, int rows) {
  fftInit(M);
  if (M < 0 || M > 31) return;
  fftRealForwardKernel(data, M, rows, gCosTables[M], M > 2 ? gBitRevTables[(M - 1) / 2] : nullptr);
}

void fftRealInverse(float* data, int M, int rows) {
  fftInit(M);
  if (M < 0 || M > 31) return;
  fftRealInverseKernel(data, M, rows, gCosTables[M], M > 2 ? gBitRevTables[(M - 1) / 2] : nullptr);
}

void complexVectorProduct(const float* a, const float* b, float* out, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    float r[8];
    for (int k = 0; k < 4; ++k) {
      const int p = 2 * (i + k);
      r[2 * k] = a[p] * b[p] - a[p + 1] * b[p + 1];
      r[2 * k + 1] = a[p] * b[p + 1] + a[p + 1] * b[p];
    }
    for (int k = 0; k < 8; ++k) out[2 * i + k] = r[k];
  }
  for (; i < count; ++i) {
    const int p = 2 * i;
    const float re = a[p] * b[p] - a[p + 1] * b[p + 1];
    const float im = a[p] * b[p + 1] + a[p + 1] * b[p];
    out[p] = re;
    out[p + 1] = im;
  }
}

void fftRealSpectrumProduct(const float* a, const float* b, float* out, int N) {
  if (N < 1) return;
  out[0] = a[0] * b[0];
  if (N < 2) return;
  out[1] = a[1] * b[1];
  complexVectorProduct(a + 2, b + 2, out + 2, N / 2 - 1);
}

void matrixTranspose(const float* src, int srcStride, float* dst, int dstStride, int rows, int columns) {
  int r = 0;
  for (; r + 8 <= rows; r += 8)
    for (int c = 0; c < columns; ++c)
      for (int k = 0; k < 8; ++k) dst[size_t(c) * dstStride + r + k] = src[size_t(r + k) * srcStride + c];
  for (; r < rows; ++r)
    for (int c = 0; c < columns; ++c) dst[size_t(c) * dstStride + r] = src[size_t(r) * srcStride + c];
}

void complexMatrixTranspose(const float* src, int srcStride, float* dst, int dstStride, int rows,
                            int columns) {
  int r = 0;
  for (; r + 4 <= rows; r += 4)
    for (int c = 0; c < columns; ++c)
      for (int k = 0; k < 4; ++k) {
        const float* s = src + 2 * (size_t(r + k) * srcStride + c);
        float* d = dst + 2 * (size_t(c) * dstStride + r + k);
        d[0] = s[0];
        d[1] = s[1];
      }
  for (; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const float* s = src + 2 * (size_t(r) * srcStride + c);
      float* d = dst + 2 * (size_t(c) * dstStride + r);
      d[0] = s[0];
      d[1] = s[1];
    }
}
