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
// power density times |y(k)|^2 whatever the number of sources.
#pragma once

#include <vector>

// Forgets the input transfer table and the dominant-source memory (start
// of a run).
void noise_init();

// Allocates the input transfer table for circ.fsteps + 1 frequencies
// (failure: fatal "malloc refertf").  Called by setup_count when the noise
// is referred to the input.
void refertf_alloc();

// |H(f)|^2 of the transfer function from the input to the noise output at f
// (Hz): the matrix of the input mode (circ.inputmode) solved directly, and
// the squared magnitude of the noise node's voltage (circ.noisemode 1) or
// of the noise component's current (2) in the scaled unknowns; any other
// noise mode is the fatal error "compute_refertf noisemode".
double compute_refertf(double f);

// Fills the input transfer table for the sweep frequencies `freqs`: orders
// the matrix of the input mode at freqs[0] and evaluates compute_refertf at
// each.  Warns once when the input does not reach the noise output at some
// frequency (the input-referred noise is infinite there).
void compute_refertf_all(const std::vector<double> &freqs);

// Forgets the dominant source of the previous frequency (start of the noise
// sweep).
void noise_sweep_start();

// One frequency f (Hz), index i of the sweep: solves the noise matrix
// transposed (solve_at in mode SPA_NOISE) and writes the noise columns of
// the current row (output_noise).  Returns the first column written.
double compute_one_noise(double f, int i);

// The noise columns at f from the transposed solution in spa.sol: for every
// noisy source in the order resistors, then per op-amp its voltage noise
// and its + and - input current noises, the power density P (with
// circ.noisefact, circ.noiseu, circ.noisei; divided by the input transfer
// table's entry i when referred to the input) is added to the sum; a source
// with its own column gets sqrt(P), then the sum's column sqrt(sum) (V/
// sqrt(Hz) or A/sqrt(Hz)).  When the largest contribution comes from
// another source than at the previous frequency, "from <f> onwards noise
// by <source> dominates." goes into the side report.  An op-amp noise
// source below 1e-10 Hz is fatal (op_unoise, op_inoise); no column at all
// is the fatal error "x0found".  Returns the first column.
double output_noise(double f, int i);
