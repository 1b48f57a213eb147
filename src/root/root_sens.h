// Sensitivities of a root-mode transfer function to its factor, frequency
// factor, delay, poles, zeros and coefficients, on the sensitivity table of
// common/sens_table.h.
#pragma once

// Builds the entry list of root mode: "factor", "ffactor" and "delay" when
// the input gives them; "pole%d:f" of every pole and "pole%d:q" of every
// complex pole, the zeros likewise; "a%d" of every numerator and "b%d" of
// every denominator coefficient, b0 left out for a digital filter (it is
// always 1).  The measured function is the one the sweep tabulates (the
// alias sum with the noise generator in alias mode).  `measure` is the
// table's sorting order (SensMeasure).  An input without any of these
// values is the fatal error "sens: the transfer function has no value to
// vary".  Returns the number of entries.
int setup_rsens(int measure);

// True once setup_rsens has built the list of this run; rsens_reset (start
// of a run) forgets it.
bool rsens_active();
void rsens_reset();

// The update at frequency f (Hz): every entry changed up and down and the
// function evaluated (sens_update); the values are left as they were.
void rsens_update(double f);

// The table after the sweep of `nfreq` frequencies up to fmax (sensout).
void rsensout(int nfreq, double fmax);
