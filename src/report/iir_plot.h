// The two gnuplot command files of the digital filter's maximum-input
// estimation: the gain and phase of the integer filter, and the largest and
// smallest usable input with the distortion at the largest.
#pragma once

#include <cstdio>
#include <string>

// Names of the two command files: <opt.basename>.iirgnu and .iimgnu.
std::string iir_gain_plot_name();
std::string iir_range_plot_name();

// The plot output of selected terminal i for plot file `number` (1 or 2):
// its plot file name with "-<number>" before the suffix ("flt.png" gives
// "flt-1.png"), or at the end of a name without a suffix.
std::string iir_plot_output(int i, int number);

// Writes the gain-and-phase commands into `fp`; `datafile` is the
// maximum-input file, whose columns 4 and 5 are the gain in dB and the
// phase.  With a fit the measured data come first: their magnitude in dB
// and, for complex data, their phase.  The x range is the sweep's (circ.fmin, circ.fmax, logarithmic
// over a decade or more), the phase axis is rounded as in the main plot
// (the main plot then reuses it).  Needs a selected terminal (internal
// fatal error "circ.ngnuterm > 0").
void iirgnu_gain(FILE *fp, const std::string &datafile);

// Writes the amplitude commands into `fp`: the largest input (column 3)
// and the smallest usable input (column 2) on a logarithmic axis, the
// distortion at the largest input (column 6) on the second axis.  Needs a
// selected terminal.
void iirgnu_range(FILE *fp, const std::string &datafile);
