// The root-mode frequency sweep: its rows of output values and the result
// table it writes.
#pragma once

#include <cstdio>

#include "common/sweep_range.h"

// With `remember_only` non-zero only stores f and H(f) as the previous
// point (the reference of the group delay).  Otherwise writes one value
// per code of root.ot into row `row` of the result table, from column 1
// on, widens the plot ranges (phase codes degmin/degmax, all others
// y1min/y1max), then stores the previous point.  In alias mode (root.rndgen
// 2) the alias sum takes the place of H(f).  In a sweep from 0 Hz the phase
// delay at 0 Hz is the limit taken just above (phase_delay_at_zero).
void output_one_root(double f, int row, int remember_only);

// Forgets the previous point (start of a run).
void root_output_reset();

// The root-mode sweep: fills the result table, rows of root_columns()
// values, at the frequencies of `sweep` and writes it to `outfp`.  `infp`,
// the open input file, is not read here: the digital-filter analyses that
// read it follow the sweep in the run.  With a sensitivity list
// (setup_rsens) every frequency updates it and the table goes into the
// side report at the end of the table.  A scale other than linear
// or logarithmic is fatal, as is a logarithmic scale with a frequency that
// is not positive.
void computer(FILE *outfp, FILE *infp, const SweepRange &sweep);

// Values in one row of the root-mode result table: the frequency and one
// per output type.
int root_columns();
