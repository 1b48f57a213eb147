// Preparation of a fit after the input file is read: the checks of the
// data against the computed columns and of the parameters, the choice of
// the fitted function, the report file and the objective's state.
#pragma once

// Prepares the fit; called once, only when the input has a `fit` line.
// Fatal errors: a sweep of 0 steps, fewer computed columns than data
// columns, a parameter count outside 1 .. MAXPARAM, a fitted function that
// cannot take the data; for the searches the options ask for, settings
// they cannot work with, --powell2 without a minnoise objective and COBYLA
// with a minmargin objective.  With one parameter true derivatives are
// used.
void fit_setup();

// Chooses the fitted function (ke.functype, ke.fitidx1, ke.fitidx2,
// ke.iopfit, ke.ot) and, with announce, names it ("Using for fit: ...").
// With complex data the phase range of the plot is widened to every data
// point's phase.
void first_setup(int announce);
