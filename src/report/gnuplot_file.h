// The gnuplot command file of a run: plots the columns of the result table
// against frequency, with titles, units, axes and line styles, for every
// selected gnuplot terminal.
#pragma once

#include <cstdio>
#include <string>

#include "common/settings.h"

// Name of an output type in plot titles: "dB", "Phase" (deg, deg+, deg-),
// "Re", "Im", "Abs", "phase delay [s]", "group delay [s]".  A code outside
// 1..9 is the fatal error "otypename".
std::string otypename(int type);

// `text` as a gnuplot string that gnuplot takes literally, quotes
// included: in single quotes, where gnuplot substitutes neither backquoted
// commands nor macros and knows no escapes, with each quote doubled.  A
// control character (a newline would end the command) is joined in as an
// octal escape: "x\ny" becomes 'x'."\012".'y', a string expression that
// every gnuplot command taking a string accepts.  Titles are not read as
// enhanced text (gnu_terminal), so '_' or '@' in a name is printed as it is.
std::string gnu_quote(const std::string &text);

// The commands of terminal `term` from the init file, followed by
// "set termoption noenhanced": every title and label is printed literally,
// whatever the terminal's own default.
void gnu_terminal(FILE *fp, const GnuTerm &term);

// The phase and magnitude functions of the plot commands: w (phase in
// degrees), ww, wwp (0 .. 360), wwm (-360 .. 0) and abs2db.
void gnu_function_lines(FILE *fp);

// With a fit (circ.fit) of complex data, the definition of cplx(x,y), which
// turns the two value columns of the data file into a complex number by the
// data's type (dB and degrees, magnitude and degrees, real and imaginary
// part); nothing for magnitude-only data or without a fit.  Uses db2abs
// and i, which the command file defines.
void gnu_data_conversion(FILE *fp);

// The x axis: "set logscale x" for a logarithmic sweep over at least a
// decade (widened by the factor exp(ln(fmax/fmin) in.xextra) on both
// ends), else a linear axis widened by (fmax - fmin) in.xextra on both
// sides; writes "set xrange[...]" (on a logarithmic axis of less than two
// decades also "set xtics (...)" at 1, 2 and 5 of every decade within it)
// and stores the widened range in
// circ.fmin and circ.fmax.  A descending sweep gets the same ascending axis
// and keeps its direction in circ.fmin and circ.fmax, each end widened
// outwards.
void gnu_xaxis(FILE *fp);

// Whether the x axis of gnu_xaxis is logarithmic: a logarithmic sweep
// over at least a decade.
bool gnu_log_xaxis();

// The y axis commands of a phase panel, when a phase value was written
// (degmin <= degmax; else ""): the table's range rounded outwards to a
// unit that suits its width, with the major step and minor tic count of
// that width, as "set ytics", "set mytics" and "set yrange [*<lo:hi<*]"
// (gnuplot widens it where the plotted phase leaves it).  With the range
// [ulo, uhi] of the unwrapped phases of the plot the range is fixed, "set
// yrange [lo:hi]": the rounded range, or where the plotted phases leave it
// both rounded to 90 degrees, with a step of 45, 90 or a multiple of 180
// by the width, so that the labels stay apart.  The rounding
// happens once per run (degrounded); later calls use the rounded range with
// step 45.  A range that rounds to a single value is widened by one unit on
// each side, since gnuplot cannot draw an empty range.
std::string gnu_phase_axis(double ulo = 9e99, double uhi = -9e99);

// Writes the main plot commands of the run to the open stream `fp`;
// `datafile` is the result table gnuplot reads.  Magnitudes, real and
// imaginary parts, delays and noise densities are drawn in one panel,
// phases (unwrapped along the sweep) in a second panel below it, both
// sharing the frequency axis with engineering tick labels; measured data of
// a fit are drawn as points.  Needs a selected terminal (internal fatal
// error "circ.ngnuterm > 0"); noise columns together with transfer-function
// outputs are the fatal error "cannot plot noise and transfer functions
// simultaneously".  Widens circ.fmin/circ.fmax.  `fitres`, when not
// empty, is the file of write_fit_plot_data: the fit's plot then draws the
// model at the start values as a thin dashed line and a third panel of
// residuals below (residual_panel).
void gnufile(FILE *fp, const std::string &datafile, const std::string &fitres = "");

// How a plot names the fit's measured data: the data file, quoted, or the
// data block that gnu_data_block() writes when gnuplot cannot read the file
// as it is (a Touchstone file, columns separated by commas or semicolons).
std::string gnu_data_reference();

// Writes that data block into the plot file `fp` (every point of ke.d as
// frequency and value in the columns of ke.filetype), or nothing when the
// run has no fit or its data file is read by gnuplot itself.
void gnu_data_block(FILE *fp);
