// Transfer-function columns of one frequency: the outputs of one solution
// written as the columns of their output types, and the group-delay memory.
#pragma once

#include <complex>
#include <vector>

// Writes the transfer-function columns of result row `row`, from column 1
// on, for the solution x at frequency f (Hz), in this order: voltage
// outputs, current outputs, the input impedance, the maximum input and the
// op-amp differential voltages (evaluators.h gives each value).  Every value
// also widens the plot ranges; a change of what limits the maximum input
// goes into the side report (max_input.h).  With `preparing` nothing is
// written and nothing reported (`row` is not used); only the group-delay
// memory is set.  Afterwards the group-delay memory holds the output that
// carries the group delay and f.  At f = 0 a phase delay is the limit
// taken from `near`, the solution at fnear just above 0 Hz
// (phase_delay_at_zero); without `near` it is NaN.  Returns the first
// complex output.  No
// output at all is the fatal error "x0found"; a type code outside 1..9 is
// fatal ("circ.uout[i].otype[k]" and the like).
std::complex<double> output_tf(double f, const std::vector<std::complex<double>> &x, int row,
                               bool preparing,
                               const std::vector<std::complex<double>> *near = nullptr,
                               double fnear = 0);

// Forgets the group-delay memory (called by init() for every run).
void tf_output_init();
