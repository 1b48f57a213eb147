// The fitted function of circuit mode: which output of the circuit the
// data are compared with (chosen once from the outputs the input asks
// for), and its value at one data frequency from the circuit's solution.
#pragma once

#include <complex>

// The circuit part of first_setup: sets ke.functype, ke.fitidx1,
// ke.fitidx2, ke.iopfit and ke.ot from the outputs (the first voltage
// output, else the first current output, else zin, else the maximum input,
// else the first opdiff; in loop-gain mode the first opstab) and, with
// announce, warns "Using for fit: ...".  Makes the fit's own solver
// (FrequencySolver) in the kind of that function.  Complex data with a
// maximum-input fit are fatal; so is a run whose outputs offer no function.
void choose_circuit_function(int announce);

// Forgets the pivot order, so that the next solve orders the matrix anew
// (the start of every evaluation of the objective and of the derivatives).
void fit_order_reset();

// Solves the circuit for the fitted function at f (Hz) with the fit's
// solver: the matrix of the fitted function's kind is ordered anew when f
// is above in.spa_reorder times the frequency of the solver's last
// ordering, else refilled and refactored with the kept pivot order.  Every
// solve fills the matrix from the model values as they are, so values set
// by fillparam are always seen.  A singular matrix is a fatal error naming
// f.
void fit_solve(double f);

// The fitted function at f from the solution of fit_solve, without the
// input factor (first).  A zero input current of a zin fit is fatal.
std::complex<double> first(double f);

// The factor the fitted output carries in the result table: the input
// factor with its sign for voltage, current and impedance outputs, 1 for
// the others.
double fitted_factor();
