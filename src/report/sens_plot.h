// The sensitivity plot: every entry's relative sensitivity |R| (the
// relative change of the output per relative change of the value) over the
// frequencies of the final sweep, the values the sensitivity table
// summarises.  The curves come from the sensitivity table
// (sens_keep_curves); the data go to "<base>.sensplot", the commands to
// "<base>-sens.gnu", the pictures to each plot file with "-sens" before its
// suffix.
#pragma once

#include <cstdio>
#include <string>

std::string sens_plot_data_name(const std::string &base);
std::string sens_plot_name(const std::string &base);
std::string sens_plot_picture(int i);

// Whether the table holds curves to plot (at least two points each).
bool sens_plot_wanted();

// Writes the data file `name`: a "#" line naming the columns, then one line
// per frequency, the frequency and |R| of every entry in the table's order.
// The file appears only complete; a name that leads to a file the run reads
// is the fatal error of check_output_file.
void write_sens_plot_data(const std::string &name);

// Writes the commands that draw the data file `data` into `fp` for every
// selected terminal: one curve per entry on a logarithmic axis (linear when
// a value is 0), the frequency axis logarithmic for a sweep over a decade
// or more.  Needs a selected terminal.
void write_sens_plot(FILE *fp, const std::string &data);
