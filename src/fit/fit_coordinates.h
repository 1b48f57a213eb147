// Fit coordinates and the model: a parameter's coordinate is its value
// (linear parameter) or the natural logarithm of its value (logarithmic
// parameter).  fillallparam is the one way the fit changes model values.
#pragma once

#include <string>

#include "fit/fit_record.h"

// The model value of coordinate x of parameter pap: x itself for a linear
// parameter; for a logarithmic one exp(x) with x first held within ten units
// of its limits (tmin - 10 .. tmax + 10), so that no coordinate overflows.
// A coordinate exactly at tmin or tmax gives exactly min or max.
double param_value(const FitParam &pap, double x);

// The value of each dependent k of a parameter whose value is v: v, k v or
// k / v by its deptype.  An unknown deptype is the internal error
// "fillparam: pap->deptype[i]".
double dependent_value(const FitParam &pap, int k, double v);

// Stores the value of coordinate x at pap.p and the values of its
// dependents at pap.dep[]; with a wanted dc gain of a digital filter
// (root.iirdcgain) a0 then follows from the other coefficients
// (iirgainadjust).
void fillparam(const FitParam &pap, double x);

// Applies the first ke.nparam coordinates of x to the model.
void fillallparam(const double *x);

// Reads the model's current values of the ke.nparam parameters into
// coordinates.  A logarithmic parameter whose value is not positive is the
// internal error "p > 0".
void getallparam(double *x);

// Applies the start and the final point of the run (pstart, pfinal).
void fillstartparam();
void fillfinalparam();

// True when the first ke.nparam coordinates of x lie within the limits
// (tmin .. tmax).
bool inside_limits(const double *x);

// Each coordinate of x put into its limits; true when one had to move.
bool clamp_to_limits(double *x);

// "_" when parameter i's value at coordinate x is below its min, "^" when
// above its max, else a blank; limitmark2 gives "< MIN", "> MAX" or "".
char limitmark(double x, int i);
std::string limitmark2(double x, int i);

// The final report's text: "< MIN" or "> MAX" as limitmark2, and also for a
// value held at its limit (the fit would have gone beyond it).
std::string limitmark_final(double x, int i);
