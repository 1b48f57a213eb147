// A pole or zero of a transfer function or of an op-amp model: real, or a
// complex-conjugate pair given by its resonance frequency and quality factor.
#pragma once

struct PoleZero {
    int d = 1;       // 1 real, 2 complex pair; anything else is an internal error
    double f = 0;    // frequency in Hz, a positive magnitude
    double q = 0;    // quality factor, used only when d == 2
    int par = 0;     // 1 once a fit parameter refers to this entry
    int sign = 1;    // -1: the root lies in the right half of the s-plane
};
