// A pole or zero of a transfer function or of an op-amp model: real, or a
// complex-conjugate pair given by its resonance frequency and quality
// factor; and its factor in the transfer function.
#pragma once

#include <complex>

struct PoleZero {
    int d = 1;       // 1 real, 2 complex pair; anything else is an internal error
    double f = 0;    // frequency in Hz, a positive magnitude
    double q = 0;    // quality factor, used only when d == 2
    int par = 0;     // 1 once a fit parameter refers to this entry
    int sign = 1;    // -1: the root lies in the right half of the s-plane
};

// The factor of `pz` at s = j 2 pi x (x in Hz): 1 + s/w of a real root or
// 1 + s/(w q) + s^2/w^2 of a pair, with w = 2 pi f.  A negative sign puts
// the root in the right half-plane, which mirrors the phase and keeps the
// magnitude.  A kind other than real or pair is the fatal error `what`.
std::complex<double> root_factor(const PoleZero &pz, double x, const char *what);
