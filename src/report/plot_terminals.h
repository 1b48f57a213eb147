// The check of the plot of a run before it computes anything: whether there
// is a plot, and that no plot file overwrites a file of the run.
#pragma once

#include <string>

// Decides, once the set-up has chosen the terminals, whether the run ends
// with a gnuplot file.  No plot under --noplot or with a sweep of 0 steps;
// none either, with a warning, when the init file defines no terminal or
// the run has no column to plot.  A plot file (main or margin plot) that
// would overwrite the input file, the result table or the gnuplot file of
// the run, or a gnuplot file that is the result table, is a fatal error,
// raised before anything is computed.
bool plot_check();

// True when the two paths name the same file: the same existing file, or,
// for files that do not exist yet, the same name in the same directory.
bool same_path(const std::string &a, const std::string &b);
