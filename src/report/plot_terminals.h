// The gnuplot terminals of a run: the `gnuterm` instruction that selects
// them, and the check of the plot before the run computes anything.
#pragma once

#include <string>

// gnuterm terminal [filename]: selects a terminal defined in the init file
// (name compared ignoring case).  A terminal that writes a file plots into
// `filename`, or <basename>.<suffix> without one, and its margin plot into
// <basename>@.<suffix>.  An unknown terminal only warns; a file name for a
// screen terminal and any third word draw the "text ignored" warning.  No
// word is fatal, and so is an eleventh terminal ("circ.ngnuterm <
// MAXGNUTERM").  Allowed in both modes; touches neither lastparam nor
// endcomp.
void read_gnuterm(const std::string &line);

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
