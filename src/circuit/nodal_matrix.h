// The nodal matrix of the circuit: one complex system A x = b of dimension
// circ.nunk per frequency.  Created once with a handle to every entry an
// element writes (spa_create, spa_get); refilled through the handles for a
// frequency and an analysis mode (spa_fill), ordered and factored
// (spa_order) or refactored with the kept order (spa_fact), and solved
// directly (spa_sol) or transposed (spa_tsol).  Analyses do not call these
// in turn themselves: each keeps a FrequencySolver (frequency_solver.h),
// which does.
//
// The unknowns and their rows are numbered as circuit/unknowns.h says.
#pragma once

#include <complex>
#include <memory>
#include <utility>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/sparse_matrix.h"

// Analysis modes: what the source does and which right-hand side is set.
enum SpaMode {
    SPA_TF_VOLTAGE = 1,  // transfer functions, ideal 1 V source
    SPA_TF_CURRENT = 2,  // transfer functions, ideal 1 A source
    SPA_LOOP_GAIN = 3,   // loop gain of one op-amp; source off, its impedance stays
    SPA_NOISE = 4,       // noise (transposed solve); source off, its impedance stays
};

struct NodalMatrix {
    std::unique_ptr<SparseMatrix> m;
    int spamade = 0;                 // 1 once the matrix exists

    // Register of the handles obtained, (row, column) in the order
    // obtained (at most MAXPTR), with the handle itself.
    std::vector<std::pair<int, int>> nij;
    std::vector<spa_handle> handles;

    // Every handle an element or the source writes, with its entry (row,
    // column): the stamps of the circuit one by one.  Where several share
    // an entry, each has a part of its own (SparseMatrix::part), and the
    // entry is their sum.
    std::vector<std::pair<int, int>> stamp_at;
    std::vector<spa_handle> stamps;

    // Handles of the input source: (s,s), (s,inode), (inode,s),
    // (s,inode2), (inode2,s); the last two only for a floating input.
    spa_handle hin[5] = {};

    // Frequency (Hz) of the last fill, which the messages of a failed
    // factorisation or solve name.
    double ffill = 0;
};

extern NodalMatrix spa;

// Drops the matrix and all its state (called by init() for every run).
void spa_init();

// Creates the empty matrix of dimension circ.nunk.  Failure (or a second
// call in one run) is fatal ("spa_create").
void spa_create();

// Handle of entry (i, j), registered.  With `warn`, a pair registered
// before draws "WARNING: Several pointers to same location (i=%d j=%d)".
// More than MAXPTR handles is the fatal error "nijlist < MAXPTR".
spa_handle spget1(int i, int j, int warn);

// Obtains every handle of every element and of the input source (a ground
// node has no entries), counts the terminals at every node
// (circ.nodelist[].ncur) and clears the matrix.  An op-amp output at ground
// and inconsistent input terminals are fatal.
void spa_get();

// Writes every entry for frequency f (Hz) and mode (SpaMode; `k` is the
// op-amp under test in SPA_LOOP_GAIN).  Stamps at one entry add up (so an
// element with both ends on one node has no effect), each written to a
// part of its own whose sum the matrix forms and whose rounding the checks
// of the solution add back (SparseMatrix::part).  A mode outside
// 1..4 is fatal ("spa_fill mode"); so is a transmission line whose
// characteristic impedance is undefined at f or a lossy line without a
// skin-effect corner.
void spa_fill(int mode, double f, int k);

// Sets `rhs` (circ.nunk values) to the right-hand side of a mode: 1 in the
// source row (modes 1, 2), in the row of op-amp k (mode 3), or in the row of
// the noise output (mode 4), else 0.  Another mode is fatal ("spa_rhs
// mode"), so is a noise output that is neither a node nor a current ("spa_rhs
// noisemode").
void spa_rhs(int mode, int k, std::vector<cplx> &rhs);

// Fills at f, writes the debugging dump when circ.fsteps is 0, and orders
// and factors the matrix.  A singular matrix is fatal and names the
// frequency and the unknown left undetermined ("spa_order: ...").
void spa_order(int mode, double f, int k);

// Refactors the values filled by the last spa_fill with the kept order.
// Failure is fatal and names the frequency ("spa_fact: ...").
void spa_fact();

// Solves A x = b (spa_sol) or A^T x = b (spa_tsol) in place: `x` holds b on
// input and the solution on output.  Requires a factorisation of the
// current values.  Returns the solver's estimate of the relative error of
// the solution when not even a pivot order chosen for these values could
// make it accurate to ten digits (SparseMatrix::error_bound), else 0.  A
// matrix found singular to working precision while solving, and a solution
// that is not finite, are fatal and name the frequency.  With circ.fsteps 0
// the solution is printed (soldump).
double spa_sol(std::vector<cplx> &x);
double spa_tsol(std::vector<cplx> &x);

// Solves at up to ReplayBatch::kLanes frequencies f[0 .. count-1] at once
// with the kept pivot order (SparseMatrix::solve_lanes): the matrix of
// kind `mode` (op-amp k under test for SPA_LOOP_GAIN) filled at each in
// turn, then A x = b (A^T x = b when `transposed`) solved at all of them.
// Returns how many leading frequencies are solved, their solutions in
// x[0 ..], each exactly what spa_fill, spa_fact and spa_sol (spa_tsol)
// give at that frequency with an error estimate of 0; the others need
// those calls.  -1 when the kept order cannot serve these solves (nothing
// filled), and always with circ.fsteps 0 (which prints every solution) or
// fewer than two frequencies; -1 too when the matrix cannot be filled at
// one of them, which spa_fill then reports when that frequency comes.
// `before`, when given, is called with `context` and the lane before each
// lane's fill: it may set model values for that lane.
int spa_sol_lanes(int mode, int k, const double *f, int count, const std::vector<cplx> &b,
                  std::vector<cplx> *x, bool transposed,
                  void (*before)(void *context, int lane) = nullptr, void *context = nullptr);

// Fatal unless transmission line i has a usable skin-effect corner: a line
// with series resistance needs fg > 0.
void check_tline(int i);
