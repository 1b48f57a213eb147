// Output types: how one complex result becomes the value of a result-table
// column (dB, degrees in three ranges, real and imaginary part, magnitude,
// phase delay, group delay).
#pragma once

#include <complex>
#include <string>

constexpr int MAXOTYPE = 5;  // output types per output

// Output types, in the codes the input language and the result table use.
enum OutputType {
    OT_DB = 1, OT_DEG = 2, OT_DEGP = 3, OT_DEGM = 4, OT_RE = 5,
    OT_IM = 6, OT_ABS = 7, OT_PDEL = 8, OT_GDEL = 9
};

// The set of output types written for one output, in the order given.
struct OutputTypes {
    int notype = 0;
    int otype[MAXOTYPE] = {0, 0, 0, 0, 0};
};

// Phase of re + j im in degrees, mapped to [0, 360): a negative angle gets
// 360 added (for the type deg+).
double zdegp(double re, double im);

// Phase of re + j im in degrees, mapped to (-360, 0]: a positive angle gets
// 360 subtracted (for the type deg-).
double zdegm(double re, double im);

// True for the types whose values are phases (deg, deg+, deg-); they widen
// the phase range of the plot, all others the value range.
bool is_phase_type(int type);

// Value of output type `type` (OT_DB .. OT_GDEL) for the
// complex value z at frequency f (Hz).  The group delay (OT_GDEL, seconds)
// is the phase change from the same output's previous value zlast at
// frequency flast: -arg(z / zlast) / (f - flast) / (2 pi).  The phase delay
// (OT_PDEL) is -arg(z) / f / (2 pi).  The caller has checked the code.
double otype_value(int type, std::complex<double> z, double f,
                   std::complex<double> zlast, double flast);


// Why the value of type `type` for the complex value z at f (flast: the
// frequency of the group delay's previous value) is not finite, as the
// result table's note says it: an output that is not finite (a pole at f),
// exactly 0 (no dB, no phase), a group delay without a previous frequency
// apart from f, a phase delay at 0 Hz without a limit; empty when none of
// these applies.
std::string non_finite_reason(int type, std::complex<double> z, double f, double flast);

// The phase delay at 0 Hz: the limit of -arg(z(f)) / f / (2 pi) as f falls
// to 0, taken from znear, the value of the same output at fnear > 0 just
// above 0 Hz.  The limit exists only when z0, the value at 0 Hz, is a
// positive real number; otherwise (a phase of 180 degrees, no value) the
// result is NaN.
double phase_delay_at_zero(std::complex<double> z0, std::complex<double> znear, double fnear);

// The frequency just above 0 Hz at which a sweep from 0 Hz takes what it
// cannot compute at 0 Hz itself (the first group delay, phase delays):
// 1e-4 of the sweep's step `step` (Hz), or 1e-4 Hz without a step.
double near_zero_frequency(double step);
