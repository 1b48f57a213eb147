// Loop gains of op-amps (opstab): with op-amp k replaced by a 1 V source at
// its output (and the input source off, its impedance in place), the loop
// gain is L = A(f) (V(+) - V(-)), the signal the op-amp would give back at
// its output.  An inverting amplifier with feedback factor beta has
// L = -A beta.
#pragma once

#include <complex>

// One frequency f (Hz) of the loop-gain sweep of op-amp k: solves the
// loop-gain matrix of k (solve_at) and writes the op-amp's columns at the
// current position of the result row (output_opstab).  Returns L.
std::complex<double> compute_one_opstab(double f, int k);

// The columns of op-amp k's loop gain at f from the solution in spa.sol,
// each of its output types in order; only the types dB to abs are defined
// for it, any other code is the fatal error
// "circ.oplist[i].opstab.otype[k]".  Returns L.
std::complex<double> output_opstab(int k, double f);
