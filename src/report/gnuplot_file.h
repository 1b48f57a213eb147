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

// The axes of a plot of values and phases: "i={0,1}", the frequency label,
// `ylabel` on the first y axis, the phase axis (gnu_phase_axis) on the
// second with its label and tics only when a phase value was written
// (degmin <= degmax), the helper z(x,y) and the key outside.
void gnu_value_phase_axes(FILE *fp, const std::string &ylabel);

// The x axis: "set logscale x" for a logarithmic sweep over at least a
// decade (widened by the factor exp(ln(fmax/fmin) in.xextra) on both
// ends), else a linear axis widened by (fmax - fmin) in.xextra on both
// sides; writes "set xrange[...]" and stores the widened range in
// circ.fmin and circ.fmax.  A descending sweep gets the same ascending axis
// and keeps its direction in circ.fmin and circ.fmax, each end widened
// outwards.
void gnu_xaxis(FILE *fp);

// The phase axis (second y axis), when a phase value was written
// (degmin <= degmax): the range rounded outwards to a unit that suits its
// width, with the major step and minor tic count of that width, written as
// "set y2tics", "set my2tics" and "set y2range".  The rounding happens once
// per run (degrounded); later calls use the rounded range with step 45.
// A range that rounds to a single value is widened by one unit on each
// side, since gnuplot cannot draw an empty range.
void gnu_phase_axis(FILE *fp);

// Writes the main plot commands of the run to the open stream `fp`;
// `datafile` is the result table gnuplot reads.  Needs a selected terminal
// (internal fatal error "circ.ngnuterm > 0"); noise columns together with
// transfer-function outputs are the fatal error "cannot plot noise and
// transfer functions simultaneously".  Widens circ.fmin/circ.fmax.
void gnufile(FILE *fp, const std::string &datafile);
