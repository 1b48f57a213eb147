// The matrix exponential in multi-precision arithmetic, for the transition
// matrix of the noise generator.
#pragma once

#include <gmpxx.h>
#include <vector>

// E = exp(A) for the n x n matrix A (by rows, element (i, j) at n i + j)
// at GMP's default precision, by scaling and squaring (N. J. Higham, "The
// scaling and squaring method for the matrix exponential revisited", SIAM
// J. Matrix Anal. Appl. 26, 2005): with 2^s the smallest power of two above
// the largest row sum of |A| (s = 0 when that is below 1), the Taylor
// series I + B + B^2/2! + ... of B = A / 2^s, squared s times.  The series
// stops after term k >= 2 when no element of that term exceeds
// in.rnd_matexptol in magnitude; a term beyond the in.rnd_matexp_maxit-th
// is fatal ("rnd_matrixexp failed to converge in %d iterations. Try higher
// fsamp." with its index), which only a tolerance or term limit far off
// their defaults can cause.  Each squaring loses at most a few bits, far
// fewer than the 2048 the noise generator works with.  Returns the index
// of the last term of the series.  Zero elements of B cost nothing in the
// series, so a companion matrix takes O(n^2) work per term.
int rnd_matrixexp(const std::vector<mpf_class> &A, std::vector<mpf_class> &E, int n);
