// Loop-gain columns of op-amps (opstab): with op-amp k replaced by a 1 V
// source at its output (and the input source off, its impedance in place),
// the loop gain is L = A(f) (V(+) - V(-)) (loop_gain, evaluators.h).
#pragma once

#include <complex>
#include <vector>

// Writes the columns of op-amp k's loop gain at f (Hz) from the solution x
// of its loop-gain kind into result row `row` from column `col` on, each of
// its output types in order, widening the plot ranges.  Only the types dB
// to abs are defined for a loop gain; any other code is the fatal error
// "circ.oplist[i].opstab.otype[k]".  Returns L.
std::complex<double> output_opstab(int k, double f, const std::vector<std::complex<double>> &x,
                                   int row, int col);
