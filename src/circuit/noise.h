// Noise analysis: the spectral density of the noise voltage at one node or
// of the noise current through one component, caused by the thermal noise
// of resistors and the voltage and input current noises of op-amps, each
// source as a column of its own and their sum, optionally referred to the
// input (divided by the transfer function from the input to the noise
// output).
//
// One transposed solve per frequency serves every source: with A the nodal
// matrix (input source off, its impedance in place) and e the unit vector
// of the output unknown, y = A^-T e holds in y(k) the transfer from a unit
// source in equation k to the output, so a source's contribution is its
// power density times |y(k)|^2 whatever the number of sources.  The values
// come from the evaluators noise_power, noise_sum and input_transfer
// (evaluators.h); this file writes them as columns.
#pragma once

#include <complex>
#include <vector>

#include "circuit/evaluators.h"

class FrequencySolver;

// Forgets the input transfer table and the dominant-source memory (start
// of a run).
void noise_init();

// Allocates the input transfer table for circ.fsteps + 1 frequencies
// (failure: fatal "malloc refertf").  Called by the set-up when the noise
// is referred to the input.
void refertf_alloc();

// |H(f)|^2 (a scaled power, so that no gain overflows or underflows it) of
// the transfer function from the input to the noise output at f
// (Hz): `solver` (of the input's kind) solves at f, input_transfer gives
// the value.
ScaledPower compute_refertf(FrequencySolver &solver, double f);

// The input transfer table's entry i (|H|^2 at sweep frequency i), once
// compute_refertf_all has filled it.
ScaledPower refertf_at(int i);

// Fills the input transfer table for the sweep frequencies `freqs` with a
// solver of its own in the input's kind.  Warns once when the input does
// not reach the noise output at some frequency (the input-referred noise is
// infinite there).
void compute_refertf_all(const std::vector<double> &freqs);

// Forgets the dominant source of the previous frequency (start of the noise
// sweep).
void noise_sweep_start();

// The noise columns of result row `row` (frequency index i of the sweep,
// which selects the entry of the input transfer table) at f from the
// transposed noise solution y: for every source of `sources` (noise_sources
// in evaluators.h) its power density P, referred to the input when
// circ.inputnoise is set, is added to the sum; a source with its own column
// gets sqrt(P) there, from column 1 on, then the sum's column sqrt(sum) when
// circ.noisesum is set (V/sqrt(Hz) or A/sqrt(Hz)).  Every value widens the
// plot ranges.  When the largest contribution comes from another source
// than at the previous frequency, "from <f> onwards noise by <source>
// dominates." goes into the side report.  No column at all is the fatal
// error "x0found".  Returns the first column.
double output_noise(double f, const std::vector<std::complex<double>> &y, int i, int row,
                    const std::vector<NoiseSource> &sources);
