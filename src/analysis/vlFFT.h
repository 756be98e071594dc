// In-place fast Fourier transforms of power-of-two sizes on 32-bit floats.
//
// Sizes are given as M, the base-2 logarithm of the number of points N = 2^M.
// Conventions:
//   forward  X[k] = sum_n x[n] e^(-2 pi i k n / N)          (not scaled)
//   inverse  x[n] = 1/N sum_k X[k] e^(+2 pi i k n / N)     (exact inverse)
// Complex data is interleaved (re, im, re, im, ...), natural order in and out.
// The packed real spectrum of N reals is N floats: [0] = X[0], [1] = X[N/2],
// [2k], [2k+1] = re, im of X[k] for k = 1 .. N/2 - 1.
//
// Per size the package keeps a quarter-wave cosine table and a bit-reversal
// table, built on first use (fftInit) and kept until fftFree. The caches have
// no lock: fftInit of a size in use and fftFree must not run while another
// thread transforms. Once a size's tables exist the transforms allocate
// nothing and are safe to run on the audio thread.
#pragma once

#include <cstdint>

// Builds the tables of size M. 0 when they exist afterwards (also when they
// already existed), 1 when M is outside 0..31, 2 when memory ran out.
int fftInit(int M);
// Frees every cached table; the next use builds them again.
void fftFree();

// Complex transforms of `rows` consecutive rows of 2^M complex values (2N floats each).
void fftForward(float* data, int M, int rows);
void fftInverse(float* data, int M, int rows);
// Real transforms of `rows` consecutive rows of 2^M floats; the forward one
// leaves the packed spectrum, the inverse one takes it.
void fftRealForward(float* data, int M, int rows);
void fftRealInverse(float* data, int M, int rows);

// Bin-by-bin product of two packed real spectra of N points (out may be a or b).
void fftRealSpectrumProduct(const float* a, const float* b, float* out, int N);
// out[i] = a[i] * b[i] for `count` interleaved complex values (out may be a or b).
void complexVectorProduct(const float* a, const float* b, float* out, int count);

// Transposes a rows x columns matrix of 32-bit values (strides in elements).
void matrixTranspose(const float* src, int srcStride, float* dst, int dstStride, int rows, int columns);
// The same for complex values (pairs of floats; strides in complex values).
void complexMatrixTranspose(const float* src, int srcStride, float* dst, int dstStride, int rows,
                            int columns);

// Table builders: the cosine table of size M has N/4 + 1 entries,
// cos(2 pi i / N); the bit-reversal table of size M has 2^(floor(M/2) - 1)
// entries, each index with its floor(M/2) - 1 low bits reversed.
void fftCosineTable(int M, float* table);
void fftBitReverseTable(int M, uint16_t* table);

// The work of the four public transforms on tables the caller provides:
// the cosine table of size M and the bit-reversal table for the complex size
// (M for the complex transforms, M - 1 for the real ones).
void fftForwardKernel(float* data, int M, int rows, const float* cosTable, const uint16_t* bitRev);
void fftInverseKernel(float* data, int M, int rows, const float* cosTable, const uint16_t* bitRev);
void fftRealForwardKernel(float* data, int M, int rows, const float* cosTable,
                          const uint16_t* bitRev);
void fftRealInverseKernel(float* data, int M, int rows, const float* cosTable,
                          const uint16_t* bitRev);
