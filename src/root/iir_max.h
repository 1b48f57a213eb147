// The maximum-input estimation of the digital filter's integer
// implementation over the frequencies of the sweep, and its file.
#pragma once

#include <string>
#include <vector>

#include "common/sweep_range.h"

// The frequencies of the estimation, those of `sweep`.  A sweep of 0
// steps ("iirmax: circ.fsteps=0"), an axis that is neither linear nor
// logarithmic, and a frequency that is not positive or needs more than
// kMaxSamples samples are fatal errors; the run checks them before the
// sweep.
std::vector<double> iir_max_frequencies(const SweepRange &sweep);

// The name of the file of the estimation: <opt.basename>.iirmax.
std::string iir_max_file_name();

// Writes the estimation into iir_max_file_name() (truncated first):
// "# Estimated maximal input signal = %g", then per frequency of `sweep`
// a line "%8g %8g %8g " (frequency, smallest usable amplitude, largest
// amplitude there) completed by iirmaxone() at the final maximum, then "#
// Maximal input signal = %g" and "# Method: ..."; prints its progress and
// the safe maximum with its method on the standard output.  Every
// simulation first lets the slowest pole settle (iir_settle(), a message
// when that is capped); the maximum extrapolated from the probing
// simulations is lowered until a simulation at it loads no node beyond
// 100 % of its range at any frequency.  Sweep frequencies where the
// sampled sine vanishes (multiples of fsamp/2) or above 8 fsamp are
// skipped with a message.  The a coefficients must share one denominator
// Da = aden[0], b1 .. one denominator Db = bden[1]; sets root.samedenom to
// (Da == Db).  Returns true when the file was written; false, after a
// message, when a denominator differs, the coefficients are not held as
// integer fractions, or no frequency is left (the file then stays empty).
// A sweep of 0 steps, an axis that is neither linear nor logarithmic, a
// frequency that is not positive or too low, and a file that cannot be
// written are fatal errors.
bool iirmax(const SweepRange &sweep);
