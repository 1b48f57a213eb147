// Transfer-function columns of one frequency: the solved unknowns of the
// nodal matrix become the requested outputs, each written as the columns
// of its output types.
#pragma once

#include <complex>

// Writes the transfer-function columns of the current result-table row
// from the solution in spa.sol at frequency f (Hz), in this order: voltage
// outputs (factor * ufactor * V(node)), current outputs
// (factor * ifactor * I), the input impedance
// (factor * rscale * V(input) / Iin), the maximum input (max_input.h) and
// the op-amp differential voltages (ufactor * (V(+) - V(-))), where factor
// is the input factor with its sign.  Every value also widens the plot
// ranges.  With `preparing` nothing is written and nothing reported; only
// the group-delay memory is set.  Returns the first complex output.  No output at all is the fatal error "x0found"; a
// zero input current with zin, and a type code outside 1..9, are fatal.
std::complex<double> output_tf(double f, bool preparing);

// Forgets the group-delay memory (called by init() for every run).
void tf_output_init();
