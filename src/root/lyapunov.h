// The Lyapunov equation of a companion matrix, solved as a sparse linear
// system in multi-precision arithmetic, for the process noise of the noise
// generator.
#pragma once

#include <gmpxx.h>
#include <vector>

// Solves A_c Q + Q A_c^T = G for the symmetric n x n matrix Q, where A_c is
// the companion matrix of the monic polynomial den (n + 1 coefficients,
// den[n] = 1): A_c[i][i+1] = 1, A_c[n-1][k] = -den[k].  `rhs` holds G packed
// (lower triangle by rows, u = n(n+1)/2 numbers) and receives Q packed the
// same way.  The u x u system, one equation and one unknown per element
// (i, j), i <= j, is eliminated with partial pivoting on its non-zero
// entries only; the entries come from pools of doubling size.  Fatal
// "rnd_matd_solve: Matrix D singular." when the system is singular (two
// roots of den whose sum is 0), "cannot allocate 'fill' in 'rnd_matd'" and
// "cannot allocate 'pool' in 'rnd_matd_get'" when memory runs out.  With
// in.rnd_debug set, every pool added is reported on the standard output.
void rnd_matd(int n, int u, const std::vector<mpf_class> &den, std::vector<mpf_class> &rhs);
