// The final frequency sweep of circuit mode, and the single-frequency
// evaluations it is made of.
#pragma once

#include <complex>
#include <cstdio>
#include <functional>
#include <vector>

#include "circuit/evaluators.h"

class FrequencySolver;

// Resets the sweep's memories (group delay, maximum-input limiter, noise)
// and the side report; called by init() for every run.
void sweep_init();

// One frequency f (Hz) of a transfer-function sweep: `solver` (of the
// input's kind) solves, output_tf writes the columns of result row `row`
// (with `preparing` none, only the group-delay memory is set).  At f = 0
// with phase delays among the outputs and fnear > 0, the solver also solves
// at fnear, the point their limit is taken from.  Returns the first output.
std::complex<double> compute_one_tf(FrequencySolver &solver, double f, int row, bool preparing,
                                    double fnear = 0);

// One frequency of the loop-gain sweep of the op-amp under test in
// `solver`: solves and writes its columns into row `row` from column `col`
// on (output_opstab).  Returns the loop gain.
std::complex<double> compute_one_opstab(FrequencySolver &solver, double f, int row, int col);

// Frequency index i (also the result row) of the noise sweep: `solver`
// (SPA_NOISE) solves transposed, output_noise writes the columns of
// `sources`.  Returns the first column.
double compute_one_noise(FrequencySolver &solver, double f, int i,
                         const std::vector<NoiseSource> &sources);

// Warns "ERC Warning : node '%s' less than 2 currents" for every node with
// fewer than two element terminals (counted by spa_get).
void erc();

// The final sweep: the connection check, the result table, the phase
// margins, the sweep over circ.fsteps + 1 frequencies (linear or
// logarithmic from circ.fmin to circ.fmax) with a progress display, each
// analysis with a FrequencySolver of its own, and the table written to
// `ofp` followed by the side report.  With circ.nmargin > 0, `margins` runs
// the phase-margin searches (and writes their files); without it each op-amp
// of circ.marginop is searched by margin() with its warnings only.  A row
// whose solution the solver could not make accurate
// (FrequencySolver::error_bound) gets the note "#!! at <f> the results are
// accurate to about <e> only: the circuit matrix is nearly singular there"
// (or "... may have no correct digit: ..." beyond 1e-3); the first such
// note of a run is also a warning.  With
// circ.sens every frequency also updates the sensitivities from the
// sweep's solution (csens_update), and the table (sensout) goes into the
// side report after the sweep.
void compute(FILE *ofp, const std::function<void()> &margins = {});
