// Symmetric matrices stored as their packed upper triangle, and the LAPACK
// routines the fit runs on them: the damped Marquardt step (dspsvx), the
// inverse for the covariance (dsptrf, dsptri) and the eigen-decomposition of
// the curvature (dspev).
//
// Element (i, j), i <= j, of an n x n matrix sits at packed index
// i + j(j+1)/2 (LAPACK's "U" packed storage); the array has n(n+1)/2
// elements.  Each workspace holds every array its routine needs, sized once
// for the largest n it will see, so a fit allocates nothing per step.
#pragma once

#include <vector>

// Packed index of element (i, j) of a symmetric matrix, in either order.
inline int pi(int i, int j)
{
    return i <= j ? i + j * (j + 1) / 2 : j + i * (i + 1) / 2;
}

// Workspace of packed_solve for matrices up to order nmax.
struct PackedSolveWork {
    explicit PackedSolveWork(int nmax);
    std::vector<double> afp, ferr, berr, work;
    std::vector<int> ipiv, iwork;
    double rcond = 0;  // reciprocal condition number of the last solve
};

// Solves A x = b for the symmetric n x n matrix A (packed, not changed) by
// LAPACK dspsvx (Bunch-Kaufman factorisation, iterative refinement).
// Returns LAPACK's INFO: 0 on success; k in 1..n when the factor's D(k,k) is
// exactly zero (x is then not computed); n + 1 when A is singular to working
// precision (x is computed but not trustworthy).  n must not exceed the
// workspace's order.
int packed_solve(int n, const double *ap, const double *b, double *x, PackedSolveWork &work);

// Replaces the packed symmetric matrix ap by its inverse (LAPACK dsptrf,
// then dsptri).  Returns 0 on success; otherwise *stage is 1 when the
// factorisation failed (its INFO is returned: the exactly zero pivot), 2
// when the inversion did, and ap is no longer meaningful.
int packed_inverse(int n, double *ap, int *stage);

// Eigenvalues (ascending, into w[0..n-1]) and orthonormal eigenvectors
// (column k of the n x n column-major z, z[k*n + i] its component i) of the
// packed symmetric matrix ap, which is overwritten (LAPACK dspev).  Returns
// LAPACK's INFO: 0 on success, > 0 when the iteration did not converge.
int packed_eigen(int n, double *ap, double *w, double *z);
