// Powers (squared magnitudes) kept as a double times a power of two, so that
// |z|^2 of a magnitude beyond about 1e154 or below 1e-154 neither overflows
// nor underflows on its way to a square root.  Wherever the plain double
// arithmetic stays in the normal range the value is that plain result, bit
// for bit, with exponent 0.
#pragma once

#include <complex>

// The value m * 2^e.  A zero, infinite or NaN m carries e = 0.
struct ScaledPower {
    double m = 0;
    int e = 0;
};

// |z|^2: std::norm(z) where both parts are below 2^500 and the larger above
// 2^-500, else the square of z scaled by a power of two.
ScaledPower scaled_norm(std::complex<double> z);

// The plain value c (exponent 0).
ScaledPower scaled_plain(double c);

// c * p; the plain product where it and p are ordinary (normal or zero).
ScaledPower scaled_mul(double c, ScaledPower p);

// a / b; the plain quotient where a, b and it are ordinary; b = 0 gives the
// quotient of m as IEEE division does.
ScaledPower scaled_div(ScaledPower a, ScaledPower b);

// a + b; the plain sum where a, b and it are ordinary.
ScaledPower scaled_add(ScaledPower a, ScaledPower b);

// a < b by value.
bool scaled_less(ScaledPower a, ScaledPower b);

// sqrt(p) as a double (std::sqrt(m) for exponent 0); infinite only where
// the root itself is beyond the double range.
double scaled_sqrt(ScaledPower p);

// p as a double (m for exponent 0); overflows to inf or underflows to 0
// where the value is outside the double range.
double scaled_value(ScaledPower p);
