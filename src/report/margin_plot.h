// The files of `margin plot`: one data file per searched op-amp with the
// points of its loop's walk ("<base>.m<op-amp number>"), and the gnuplot
// file that draws gain and phase of every searched loop ("<base>.mgn"),
// which gnuplot is then started on.
#pragma once

#include <string>
#include <vector>

#include "circuit/margin.h"

// Frequency and phase ranges of what a data file holds, for the plot axes.
struct MarginRange {
    double xmin = 9e99, xmax = -9e99;    // Hz
    double y2min = 9e99, y2max = -9e99;  // degrees
};

// Name of the data file of op-amp iop: "<base>.m<iop>".
std::string margin_data_name(const std::string &base, int iop);

// Name of the margin plot file: "<base>.mgn".
std::string margin_plot_name(const std::string &base);

// Refuses, before anything is computed, margin files that would overwrite
// a file the run reads (check_output_file) or another file the run writes:
// `files` are those (result table, gnuplot file, EAGLE file, ...; empty
// names are skipped), fatal "margin file '%s' would overwrite '%s'".  Does
// nothing unless the run asks for a margin plot.
void margin_files_check(const std::string &base, const std::vector<std::string> &files);

// Writes the data file of one search: `banner` (the "#" banner of the run),
// the op-amp's name and number, a "# unity gain" line per stored crossing,
// the column heads and one line "%20.10g %20.10g %20.10g" (frequency,
// gain, phase) per point.  Trailing points whose gain is below
// in.marg_endgain are left out (the first point always stays).  The file
// appears only complete (OutputFile); failure is the fatal error "Cannot
// open file '%s' (margin data)" or "cannot write '%s'".  Returns the ranges
// of the written frequencies and phases.
MarginRange write_margin_data(const MarginResult &r, const std::string &base,
                              const std::string &banner);

// Writes the margin plot file for the searches `results` (in the order of
// circ.marginop) with the ranges of their data files, and, unless the run
// was started by the preprocessing script, runs in.gnucommand on it with
// the file name quoted for the shell; gnuplot's exit status is ignored.
// Without a selected terminal no plot is written (a warning says so).
void marginplot(const std::vector<MarginResult> &results, const std::vector<MarginRange> &ranges,
                const std::string &base);
