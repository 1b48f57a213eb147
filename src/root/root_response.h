// The root-mode transfer function at one frequency and its output values.
#pragma once

#include <complex>

// H(f) of the transfer function in `root` at f (Hz): overall factor, poles,
// zeros, delay and the coefficient polynomials (in s in root mode, in z^-1
// at root.fsamp in IIR mode), all at f / root.ffactor.  Reads `root`
// only.  An entry with a kind other than real or pair, or
// coefficients in a mode that is neither root nor IIR mode, is fatal.
std::complex<double> compute_one_root(double f);

// The value written for f when the noise generator runs in alias mode: the
// real number sqrt(sum |H(fk)|^2) over f and its first five aliases on
// either side of the multiples of root.rndgenfsamp.
std::complex<double> alias_sum_root(double f);

// One output value of code `code` (OutputType) for the value v at f, with
// the previous point (fprev, vprev) for the group delay.  Any other code is
// fatal ("root.ot.otype[k]").
double root_output_value(int code, double f, std::complex<double> v, double fprev,
                         std::complex<double> vprev);
