// The matrix exponential in multi-precision arithmetic, for the transition
// matrix of the noise generator.
#pragma once

#include <gmpxx.h>
#include <vector>

// E = exp(A) for the n x n matrix A (by rows, element (i, j) at n i + j),
// summed as the Taylor series I + A + A^2/2! + ... at GMP's default
// precision.  The sum stops after term k >= 2 when no element of that term
// exceeds in.rnd_matexptol in magnitude; a term beyond the
// in.rnd_matexp_maxit-th is fatal ("rnd_matrixexp failed to converge in %d
// iterations. Try higher fsamp." with its index).  There is no scaling and
// squaring: the number of terms grows with the norm of A.  Returns the
// index of the last term added.  Zero elements of A cost nothing, so a
// companion matrix takes O(n^2) work per term.
int rnd_matrixexp(const std::vector<mpf_class> &A, std::vector<mpf_class> &E, int n);
