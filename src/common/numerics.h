// Small numerical helpers and constants shared by every analysis.
#pragma once

#include <complex>

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr long double kTwoPiL = 6.283185307179586476925286766559005768L;
constexpr double kDegPerRad = 57.29577951308232;   // 180 / pi
constexpr double kDbPerNeper2 = 4.342944819032518;  // 10 / ln 10: dB of a squared magnitude's ln

// num / den by Smith's method, which divides by the larger part of the
// divisor so that neither overflows nor underflows early.  Division by an
// exact zero gives values that are not numbers, as the plain division would.
std::complex<double> smith_div(std::complex<double> num, std::complex<double> den);

// 20 log10 |z| in dB, for every finite z: where squaring a part would
// overflow or underflow, the parts are scaled by a power of two first
// (|z| = 1e160 gives 3200 dB, not infinity).  0 gives -infinity, an
// infinite part infinity, NaN NaN.  Elsewhere it is exactly
// 10 log10(re^2 + im^2) as formed in doubles.
double db_value(std::complex<double> z);

// True when both parts of a and b differ by less than in.eqsmall.
bool ceq(std::complex<double> a, std::complex<double> b);
