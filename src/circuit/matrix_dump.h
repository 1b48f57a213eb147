// Debugging output of a single-frequency run (a sweep of zero steps): the
// equations of the nodal matrix and its solution, on the standard output.
#pragma once

#include <complex>
#include <vector>

// Writes the matrix to "sparse.mat" (label "ZEMLO debugging output"), reads
// it back and prints every row as an equation: each non-zero coefficient as
// "(re + imi)", "*", "I_" for a component current, "U_" for a node voltage
// (nothing for the source current) and the unknown's name, then " = " and
// the right-hand side of matrix kind `mode` (op-amp k under test in the
// loop-gain kind).  A file that cannot be written or read back is fatal,
// the message naming the failed step.
void spa_dump(int mode, int k);

// Prints every unknown of the solution x: "I[name]=(re + imi)" for
// component currents, "U[name]=..." for node voltages, "Iin=..." for the
// source current (all scaled values).
void soldump(const std::vector<std::complex<double>> &x);
