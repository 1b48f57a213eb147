// Set-up of a run after the input is read: checks the circuit record as a
// whole, decides what the sweep computes, counts the result columns,
// chooses the scales of the equations and creates the nodal matrix.
#pragma once

// Completes `circ` once the input is read: the default gnuplot terminal,
// the sweep, the mode of the run (circ.compmode), the noise counts, the
// result columns (circ.ncols, circ.ntype), the scales, the output and
// noise factors, and the nodal matrix with all its handles.  Every
// inconsistency of the input ends the run with a fatal error; doubtful
// combinations of outputs are warned about.
void setup_count();

// Sets circ.rscale (geometric mean of the resistors between 1 Ohm and
// 10 MOhm, both excluded; 1000 without any), circ.cscale (geometric mean of
// the capacitors between 1 pF and 1 mF, both excluded; 1e-6 without any),
// and from them circ.lscale = rscale^2 cscale, circ.gscale = 1/rscale and
// circ.wscale = 1/(rscale cscale), so that typical matrix entries are
// near 1.
void scale();
