// The noise generator of a root-mode run: C source code that draws samples,
// at a given sampling frequency, of stationary Gaussian noise whose one-sided
// power spectral density is |H(f)|^2 of the transfer function in `root`.
#pragma once

#include <cstdio>
#include <string>

// What the generator file takes from the run besides `root` and the settings.
struct RndgenRun {
    FILE *input = nullptr;  // the input file, copied into the header (not when null)
    std::string banner;     // the code banner, a C comment
    std::string base;       // the run's base name, prefix of the generated names
};

// Writes the generator of root.rndgencfile for the sampling frequency
// root.rndgenfsamp.  The numerator (zeros, coefficients a, root.factor) and
// the denominator (poles, coefficients b) are polynomials in s; the
// frequency factor stretches them as it does the tabulated H(f).  The
// samples are exact at the sampling instants (Franklin's method,
// rnd_franklin, at in.rnd_mpf_prec bits); the code text is rndgen_file's,
// after a header with the suggested compile command, the banner, the input
// file and the settings used.  The base name becomes a C identifier
// (legalize_name).  Reports "writing C code to '%s'" and prints the compile
// command on the error stream.
//
// Fatal errors: "cannot open '%s'" when the file cannot be created; the
// degree error when the numerator has as many coefficients as the
// denominator or more; a setting of the noise generator out of range; and
// every failure of the synthesis (a matrix exponential that does not
// converge, a pole in the right half plane or on the imaginary axis).  The
// file is written under a temporary name and appears only when complete, so
// a failure leaves no file behind (and an older file of that name intact).
void rndgen(const RndgenRun &run);
