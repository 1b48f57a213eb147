// Gauss-Jordan elimination with full pivoting in multi-precision arithmetic
// (Press et al., Numerical Recipes, "gaussj"), for the moment system of the
// noise generator.
#pragma once

#include <gmpxx.h>
#include <vector>

// Solves a x = b for the n x n matrix a (by rows) and one right-hand side:
// b is replaced by x and a by its inverse.  Each step takes as pivot the
// element of largest magnitude among the rows and columns not used yet (the
// last one found on ties).  Fatal "rnd_Gauss-Jordan failed 2 icol=%d" when a
// pivot is smaller than in.rnd_gaussj_small in magnitude, and "rnd_Gauss-
// Jordan failed 1 i=%d j=%d k=%d" if a column were chosen twice.
void rnd_gaussj(std::vector<mpf_class> &a, int n, std::vector<mpf_class> &b);
