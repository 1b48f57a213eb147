// The final frequency sweep of circuit mode and the single-frequency
// evaluation it (and the fit) is built on.
#pragma once

#include <complex>
#include <cstdio>

// Frequency (Hz) at which the matrix of the sweep was last ordered.
extern double factorfreq;

// Resets the sweep's memory (called by init() for every run).
void sweep_init();

// Solves the nodal matrix of `mode` (and op-amp k in the loop-gain mode) at
// frequency f into spa.sol: the matrix is ordered anew when f exceeds
// in.spa_reorder * factorfreq (factorfreq becomes f), else refilled and
// refactored with the kept order unless it holds exactly this frequency and
// mode already.  Singular matrices are fatal and name f.
void solve_at(int mode, double f, int k);

// One frequency of a transfer-function sweep: solve_at in circ.compmode,
// then the columns of the current row (output_tf).  With `preparing` no
// column is written (the group-delay memory is set).  Returns the first
// output.
std::complex<double> compute_one_tf(double f, bool preparing);

// Warns "ERC Warning : node '%s' less than 2 currents" for every node with
// fewer than two element terminals (counted by spa_get).
void erc();

// The final sweep: the connection check, the result table, the sweep over
// circ.fsteps + 1 frequencies (linear or logarithmic from circ.fmin to
// circ.fmax) with a progress display, and the table written to `ofp`.
void compute(FILE *ofp);
