// The program text of a noise generator: the model of rnd_franklin as C
// functions in long double and in GMP arithmetic, a sample main program, and
// the same model in Mathematica and Matlab notation.
#pragma once

#include <cstdio>
#include <gmpxx.h>
#include <string>

#include "root/franklin.h"

// Writes to `fp`, after the header: the function base_random() (long double
// state and constants), base_random_mp() with base_random_mp_clear() (GMP
// numbers of in.rnd_mpf_outprec bits, constants with in.rnd_mpf_digits
// digits), a main() printing as many samples as its argument says (20
// without one), and comments holding the model for Mathematica (numbers of
// in.rnd_mathprec digits) and Matlab.  The generated code calls nrand0()
// (a standard normal number) and frandseed(long), which the user supplies.
// `base` must be a C identifier prefix.  Relies on model.L1[i][j] being
// exactly 0 for odd i + j.
void rndgen_file(FILE *fp, const NoiseModel &model, const std::string &base);

// The Mathematica spelling of x with at most in.rnd_mathprec significant
// digits: "0" for zero, else "0.ddd" or "-0.ddd" followed by "*10^(e)" for
// a negative exponent e, nothing for 0, "*10" for 1 and "*10^e" above
// (|x| = 0.ddd 10^e).
std::string mathstr(const mpf_class &x);
