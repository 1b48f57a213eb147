// Refinement of polynomial roots to full double precision: MPSolve's
// library in process, or a root finder program of the user's own that
// exchanges files in a private temporary folder.
#pragma once

#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include <gmpxx.h>

// Names of `unisolvecommand` that mean MPSolve's library in process ("" is
// the same); "unisolve" was the name of the adapter program it replaces.
bool refiner_is_builtin(const std::string &command);

// Finds the roots of coef[0] + coef[1] t + ... + coef[m] t^m (m >= 1, the
// coefficients at any precision) to the last bit of a double.
//
// With `command` empty: MPSolve's library (D. A. Bini, L. Robol, "Solving
// secular and polynomial equations: a multiprecision algorithm", J. Comput.
// Appl. Math. 272, 2014), on the coefficients converted exactly to
// rationals; its messages go to an anonymous temporary file and only an
// error is reported.
//
// Otherwise `command` is a program of the user's, the program part of a
// shell command line (the caller quotes what needs quoting; no other text
// from the input reaches the shell): a private folder is made under TMPDIR
// (/tmp), "poly.in" written there ("drf", 80 digits, the degree, the
// coefficients from the constant upwards with 80 digits each), and
// "<command> -Ga -Sa -M- -Ob -o20 DIR/poly.in >DIR/poly.out" run through the
// shell; it must exit with status 0 and leave m pairs "re im" of finite
// numbers in "poly.out".  The folder is removed afterwards, so that runs at
// the same time never share a file.
//
// True with the roots in `roots` (printed to `log` as "%d %.18g %.18g"
// when `log` is not null).  False, with `roots` untouched, after a message
// that says what failed: a program that cannot be found (refiner_box() on
// the error stream), its exit status, an incomplete answer, MPSolve's
// error, or a program built without MPSolve's library.
bool refine_roots(const std::string &command, const std::vector<mpf_class> &coef,
                  std::vector<std::complex<double>> &roots, FILE *log);

// The box that explains a root finder program that cannot be found,
// naming the command tried; each line 60 characters and a newline, except
// the command line.
std::string refiner_box(const std::string &command);
