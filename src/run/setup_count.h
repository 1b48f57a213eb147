// Set-up of a run after the input is read: the plot terminal, the sweep,
// then the set-up of root mode or of the circuit.
#pragma once

// Selects the init file's first gnuplot terminal when the input selected
// none (also for a vector-fitting run, which ends before setup_count); a
// terminal that writes a file plots into <basename>.<suffix> and the margin
// plot into <basename>-margin.<suffix>.  Nothing when a terminal is
// selected or the init file defines none.
void default_gnuterm();

// Completes the records once the input is read: the default gnuplot
// terminal, the check of the sweep, then the root-mode set-up
// (setup_count_root) or the circuit set-up (setup_circuit) with the fit's
// design objectives; with a sens request the sensitivity list of the mode
// (setup_rsens, or first_setup announcing the measured output and
// setup_csens).  Every inconsistency of the input ends the run with a
// fatal error.
void setup_count();
