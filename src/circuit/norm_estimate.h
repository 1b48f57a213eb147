// Estimate of the 1-norm of a complex matrix that is known only through
// its products with vectors, such as the inverse of a factored matrix.
//
// Hager's method as refined by Higham (N. J. Higham, "FORTRAN codes for
// estimating the one-norm of a real or complex matrix, with applications
// to condition estimation", ACM TOMS 14(4), 1988; LAPACK's zlacn2): a few
// products with B and with its conjugate transpose find a column of B
// whose 1-norm is, in practice, the norm itself or close to it, and never
// more than it.
#pragma once

#include <complex>
#include <vector>

using cplx = std::complex<double>;

// The matrix B of an estimate, through its two products.
class NormOperator {
public:
    virtual ~NormOperator() = default;
    // x := B x.
    virtual void apply(cplx *x) = 0;
    // x := B^H x (conjugate transpose).
    virtual void apply_adjoint(cplx *x) = 0;
};

struct NormEstimate {
    double norm = 0;  // the estimate of ||B||_1 (a lower bound of it)
    // The last column of B chosen for its large norm: the index where
    // B^H sign(B x) was largest.
    int column = 0;
};

// Estimates ||B||_1 for the n-by-n operator B (n >= 1), with at most
// five rounds of two products and one more product at the end.  `x` and
// `y` are work vectors of the caller, resized to n.  A product that gives
// values that are not finite makes the estimate infinite.
NormEstimate estimate_norm1(int n, NormOperator &op, std::vector<cplx> &x, std::vector<cplx> &y);
