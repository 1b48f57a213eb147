// The fitted function of circuit mode: which output of the circuit the
// data are compared with (chosen once from the outputs the input asks
// for), and its value at one data frequency from the circuit's solution.
#pragma once

#include <complex>
#include <vector>

// The circuit part of first_setup: sets ke.functype, ke.fitidx1,
// ke.fitidx2, ke.iopfit and ke.ot from the outputs (the first voltage
// output, else the first current output, else zin, else the maximum input,
// else the first opdiff; in loop-gain mode the first opstab) and, with
// announce, warns "Using for fit: ..." (announce 2: "Using for
// sensitivities: ...").  Makes the fit's own solver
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

// Before the data point i of an evaluation's pass over the data, which
// fit_order_reset begins: solves the points from i on ahead in blocks
// (SolveAhead) where that gives exactly the solutions fit_solve would give,
// which is when only the fitted function's solver solves between two
// points (no input-referred noise, no mininput or mininputnoise
// objective).
void fit_solve_ahead(int i);

// The same for the fit's derivatives at data frequency f: `count` states
// of the model, set by before(context, lane), solved ahead in one block
// (FrequencySolver::solve_states_ahead) where only the fitted function's
// solver solves for it.  Returns how many, or -1 for none.
int fit_solve_states_ahead(double f, int count, void (*before)(void *context, int lane),
                           void *context);

// Drops the solutions solved ahead that the pass did not take (it ended
// early): they are never taken after the model has changed.
void fit_drop_ahead();

// The fitted function at f from the solution of fit_solve (first): the
// value of the fitted output's column in the result table, with the input
// factor where the column has it (voltage, current and impedance outputs).
// A noise fit gives the noise density of its source or the sum (V/sqrt(Hz)
// or A/sqrt(Hz)), divided by the input transfer when the noise is referred
// to the input.  A zero input current of a zin fit is fatal.
std::complex<double> first(double f);

// The fitted function at f from a solution x of the fitted function's kind
// (direct, or transposed for noise): the same values as first(), except
// that noise is the density at the noise output, never referred to the
// input.  The sensitivity analysis measures this function.
std::complex<double> fitted_output(double f, const std::vector<std::complex<double>> &x);

// The maximum input or signal of the mininput objective (mode ke.mininput,
// node or current ke.mininputidx) at f from the solution of fit_solve.
double fit_max_input(double f);

// |transfer from the input to the noise output| of the solution of
// fit_solve, times ke.noisescale: the reference of mininputnoise.
double fit_noise_reference();

// The minnoise objective's own solver: restart forgets its pivot order;
// getnoise solves the noise kind transposed at f and returns the total
// noise power density at the noise output (V^2/Hz or A^2/Hz), not referred
// to the input.
void fit_noise_restart();
double getnoise(double f);
