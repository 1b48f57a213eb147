// The root-mode part of the set-up before the sweep: the rules that the
// whole root-mode input must satisfy and the layout of the result rows.
#pragma once

// Called by setup_count() when root.rmode is not 0.  Ends the run when the
// input asks for a noise generator of a filter whose coefficients are in
// z^-1, or for the C code of a filter without a coefficients.  Warns when
// cfile or iirmax are given outside IIR mode (they then do nothing), when
// the C code leaves out poles, zeros, delay or factors of the input, and
// when iirround or iirdcgain are given without a fit.  Then applies
// root_setup_rules().
void setup_count_root();

// In IIR mode forces b0 to 1 (message "IIR mode: b0 forced to 1 (was %g)";
// fatal when b0 is a fit parameter).  In the noise generator's alias mode
// keeps one output, dB or abs (messages).  Sets circ.ncols to
// 1 + root.ot.n and counts the codes in circ.ntype.  More than five output
// types, or an unknown code, are fatal.
void root_setup_rules();
