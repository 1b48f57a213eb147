// Refinement of polynomial roots by an external root finder: MPSolve,
// called through the command `unisolve`, exchanging the fixed files
// "poly.in" and "poly.out" in the working directory.
#pragma once

#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include <gmpxx.h>

// Refines the roots of coef[0] + coef[1] t + ... + coef[m] t^m (m >= 1, the
// coefficients at any precision): writes "poly.in" ("drf", 80 digits, the
// degree, the coefficients from the constant upwards with 80 digits each),
// prints "calling MPSolve (<command>) ..." on the error stream and runs
// "<command> -Ga -Sa -M- -Ob -o20 poly.in >poly.out" through the shell.
// `command` is used as given (the caller quotes what needs quoting); no
// other text reaches the shell.  When the command exits with status 0 and
// "poly.out" holds m pairs "re im" of finite numbers, they become `roots`
// (printed to `log` as "%d %.18g %.18g") and the result is true.  A
// command that fails or is missing prints refiner_box() on the error stream
// and returns false; an incomplete "poly.out" warns and returns false.
// Fatal when "poly.in" cannot be written.
bool refine_roots(const std::string &command, const std::vector<mpf_class> &coef,
                  std::vector<std::complex<double>> &roots, FILE *log);

// The box that explains a missing root finder, naming the command tried;
// each line 60 characters and a newline, except the command line.
std::string refiner_box(const std::string &command);
