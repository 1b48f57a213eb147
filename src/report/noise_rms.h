// The rms noise of a noise run over its swept band: each noise column of
// the result table (a density in V/sqrt(Hz) or A/sqrt(Hz)) integrated in
// power over the sweep, for the report and the plot's legend.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The titles of the noise columns of the result table, in column order
// (the first noise column is column 2 of the table, after the frequency):
// "RNoise(r1)" per noisy resistor, "OP UNoise(op1)", "OP INoise+(op1)",
// "OP INoise-(op1)" per op-amp source, "Sum Noise" for the sum.
std::vector<std::string> noise_column_titles();

// sqrt of the integral of density^2 over frequency, for densities
// `density` at the ascending or descending frequencies `f` (equal sizes):
// between two points the power density is taken as a power law of the
// frequency (exact for white, 1/f and every other f^a noise), or as a
// straight line where a point is 0 or the frequency is 0.  Fewer than two
// points, or a density that is not finite, give 0.
double band_rms(const std::vector<double> &f, const std::vector<double> &density);

// "rms 10 Hz–100 kHz: 1.23 µV": `rms` with three digits, its SI prefix and
// the unit of the run's noise (V, or A for a current noise or a noise
// referred to a current input), over the band fmin..fmax (Hz).
std::string rms_text(double rms, double fmin, double fmax);

// The rms of every noise column of the result table over the sweep, in
// the order of noise_column_titles(); empty without a table.
std::vector<double> table_noise_rms();

// Writes the report lines of a noise run's rms noise to `fp`:
// "rms noise over the sweep:" and one line "  <title>: rms <from>–<to>:
// <value>" per noise column.  Nothing for a run without noise columns or
// without a table.
void noise_rms_report(FILE *fp);
