// A small dense linear solver in extended precision: Gauss-Jordan
// elimination with full pivoting and one step of iterative refinement, for
// the ill-conditioned Taylor-matching systems of the IIR start mode.
#pragma once

#include <vector>

// Largest system gaussj() accepts.
constexpr int MAXGAUSSJ = 51;

// Gauss-Jordan elimination with full pivoting on the n x n matrix `a`
// (stored by rows, a[i*n + j]) and the right-hand side `rhs` (n entries).
// On return `a` holds the inverse of the matrix and `rhs` the solution.
// The pivot is the element of largest magnitude among the unused rows and
// columns (the last one of equal magnitude wins).  A zero pivot (singular
// matrix) is the fatal error "Gauss-Jordan failed"; so is n outside
// 1 .. MAXGAUSSJ.
void gaussj(std::vector<long double> &a, int n, std::vector<long double> &rhs);

// Solves a x = rhs and returns x in `rhs`; `a` is row-scaled in place (each
// row, with its entry of rhs, divided by the row's root-mean-square).  After
// the first solution the residual is printed on the standard output as
// "rms0=%g " when above 1e-15, one refinement step follows, and its
// residual is printed as "rms1=%g\n" when above 1e-16.  Fails as gaussj().
void linsolve(std::vector<long double> &a, int n, std::vector<long double> &rhs);
