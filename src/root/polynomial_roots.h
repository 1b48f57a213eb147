// Roots of real polynomials, behind the interface of the Jenkins-Traub
// routine RPOLY (ACM Algorithm 493) that the digital-filter analysis and the
// vector fitting call.
#pragma once

// Largest degree accepted.
constexpr int RPOLY_MAXDEGREE = 100;

// Finds all roots of op[0] x^n + op[1] x^(n-1) + ... + op[n], n = *degree
// (op holds n + 1 coefficients, highest power first).  On success *fail is
// 0 and zeror[i], zeroi[i] (i < n) hold the real and imaginary parts of the
// roots, a complex-conjugate pair in two neighbouring entries (positive
// imaginary part first), roots at the origin first.  *fail becomes non-zero
// when the leading coefficient is zero, a coefficient is not finite, the
// degree lies outside 0 .. RPOLY_MAXDEGREE, or not all roots were found;
// then *degree holds the number of roots found (stored in the first
// entries).
//
// Method: the eigenvalues of the balanced companion matrix of the
// polynomial, scaled so that the roots' geometric mean is near 1 (LAPACK
// dgeev, as numpy.roots does), each root then polished by guarded Newton
// steps on the polynomial.  The work arrays are kept from one call to the
// next (no allocation once they are large enough), so the routine is not
// re-entrant.
void rpoly_(const double *op, int *degree, double *zeror, double *zeroi, int *fail);
