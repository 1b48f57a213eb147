// Cholesky factorisation of a packed symmetric matrix in multi-precision
// arithmetic, for the covariances of the noise generator.
#pragma once

#include <gmpxx.h>
#include <vector>

// L (lower triangular, packed by rows: element (i, j), j <= i, at
// i(i+1)/2 + j) with L L^T = P, P symmetric n x n given packed the same way
// (its lower triangle).  Fatal "chsolve: i=%d k=%d sum=%Fg" (the row twice
// and the remaining diagonal value) when P is not positive definite.
void rnd_chsolve(const std::vector<mpf_class> &P, std::vector<mpf_class> &L, int n);

// Index of element (i, j), j <= i, of a packed lower triangle.
inline int packed(int i, int j)
{
    return i * (i + 1) / 2 + j;
}
