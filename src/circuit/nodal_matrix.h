// The nodal matrix of the circuit: one complex system A x = b of dimension
// circ.nunk per frequency.  Created once with a handle to every entry an
// element writes (spa_create, spa_get); refilled through the handles for a
// frequency and an analysis mode (spa_fill), ordered and factored
// (spa_order) or refactored with the kept order (spa_fact), and solved
// directly (spa_sol) or transposed (spa_tsol).
//
// Unknowns (0-based): component currents, scaled by circ.rscale, in the
// order capacitors, inductors, transmission-line port currents, op-amp
// outputs, resistors; then the node voltages (node j at circ.ncomp + j);
// last the current of the input source.  Row i is the branch equation of
// component i, the current balance of node i - ncomp, or the source
// equation.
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
    std::vector<cplx> rhs;           // right-hand side set by spa_rhs
    std::vector<cplx> sol;           // solution of the last spa_sol / spa_tsol

    // Register of the handles obtained, (row, column) in the order
    // obtained (at most MAXPTR), with the handle itself.
    std::vector<std::pair<int, int>> nij;
    std::vector<spa_handle> handles;

    // Handles of the input source: (s,s), (s,inode), (inode,s),
    // (s,inode2), (inode2,s); the last two only for a floating input.
    spa_handle hin[5] = {};

    // What the matrix holds now: filled at frequency `ffill` (Hz) in mode
    // `mode` for op-amp `k`; `filled` false when unknown.
    bool filled = false;
    double ffill = 0;
    int mode = 0, k = 0;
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
// op-amp under test in SPA_LOOP_GAIN).  Entries sharing a handle add up,
// so an element with both ends on one node has no effect.  A mode outside
// 1..4 is fatal ("spa_fill mode"); so is a transmission line whose
// characteristic impedance is undefined at f or a lossy line without a
// skin-effect corner.
void spa_fill(int mode, double f, int k);

// Sets the right-hand side: 1 in the source row (modes 1, 2), in the row of
// op-amp k (mode 3), or in the row of the noise output (mode 4), else 0.
void spa_rhs(int mode, int k);

// Fills at f, sets the right-hand side, writes the debugging dump when
// circ.fsteps is 0, and orders and factors the matrix.  A singular matrix is
// fatal and names the frequency ("spa_order: ...").
void spa_order(int mode, double f, int k);

// Refactors the values filled by the last spa_fill with the kept order.
// Failure is fatal and names the frequency ("spa_fact: ...").
void spa_fact();

// Solves A x = rhs (spa_sol) or A^T x = rhs (spa_tsol) into spa.sol.  A
// solution that is not finite (a numerically singular matrix) is fatal and
// names the frequency.  With circ.fsteps 0 the solution is printed.
void spa_sol();
void spa_tsol();

// Marks the matrix contents as unknown, so that the next evaluation refills
// it; for callers that change element values between evaluations.
void spa_invalidate();

// Fatal unless transmission line i has a usable skin-effect corner: a line
// with series resistance needs fg > 0.
void check_tline(int i);
