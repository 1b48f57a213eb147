// Polynomials in s in multi-precision arithmetic for the noise generator:
// the pole and zero lists of a transfer function multiplied out.
#pragma once

#include <gmpxx.h>
#include <vector>

#include "common/pole_zero.h"

// Largest number of coefficients of a noise-generator polynomial (degree 50).
constexpr int MAXRNDCOEF = 51;

// The product p q of two polynomials (index = power of s), at GMP's default
// precision.  Fatal "mpf_polyprod : polynomial too long" when the product
// would have more than MAXRNDCOEF coefficients.
std::vector<mpf_class> rnd_polyprod(const std::vector<mpf_class> &p,
                                    const std::vector<mpf_class> &q);

// The product over list[0 .. count-1] of (1 + s/(sign 2 pi f)) for a real
// entry and (1 + s/(sign 2 pi f q) + s^2/(2 pi f)^2) for a pair, s in rad/s,
// times coef_0 + coef_1 s + ... when ncoef > 0.  1/(2 pi f) is formed in
// double precision.  An entry of another kind is fatal ("mpf_pzprod:pzp->d");
// so is a coefficient or a 1/(2 pi f) that is not a finite number.
std::vector<mpf_class> rnd_pzprod(const PoleZero *list, int count, const double *coef, int ncoef);

// x as an mpf number; fatal (naming `what`) when x is infinite or not a number,
// which GMP cannot represent.
mpf_class finite_mpf(double x, const char *what);
