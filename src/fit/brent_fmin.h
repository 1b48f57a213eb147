// Brent's minimisation of a function of one variable without derivatives:
// golden-section search with parabolic interpolation (the fmin routine of
// Forsythe, Malcolm and Moler, "Computer Methods for Mathematical
// Computations", 1977).  The Marquardt iteration uses it to choose its
// damping on a logarithmic scale.
#pragma once

// The function brent_fmin minimises.  An evaluation may set *stop to end the
// search at once (for example when the step for that argument could not be
// computed).
class BrentFunction {
public:
    virtual ~BrentFunction() = default;
    virtual double operator()(double t, bool *stop) = 0;
};

// Minimises g over [a, b], a < b, to an absolute tolerance of about
// tol + 2^-26 |t| in the argument.  The first evaluation is at
// a + (3 - sqrt 5)/2 (b - a).  Returns the argument of the smallest value
// found; when an evaluation sets *stop, returns 0 at once with
// *stopped = true (else *stopped = false).  The caller keeps whatever it
// needs from the evaluations themselves: the returned argument's value is
// not necessarily the smallest value seen by g's bookkeeping.
double brent_fmin(double a, double b, double tol, BrentFunction &g, bool *stopped);
