// The check of the plot of a run before it computes anything: whether there
// is a plot, and that no plot file overwrites a file of the run.
#pragma once

// Decides, once the set-up has chosen the terminals, whether the run ends
// with a gnuplot file.  No plot under --noplot or with a sweep of 0 steps;
// none either, with a warning, when the init file defines no terminal or
// the run has no column to plot.  A plot file (main or margin plot) that
// would overwrite a file the run reads (check_output_file), the result
// table or the gnuplot file of the run, the same for a fit's
// "<base>.fitplot" (fit_plot.h), or a gnuplot file that is the
// result table, is a fatal error, raised before anything is computed.
bool plot_check();
