// Plots of one or more panels stacked over a shared frequency axis (a Bode
// plot: magnitude above, phase below; a fit: data and model, then the
// residual), drawn on every selected gnuplot terminal.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// One panel: its y label, the commands that set its y axis (scale, range,
// tics, arrows, labels), and its plot items, each a whole item of a plot
// command ("'f.out' using ($1):($2) title 'U(out) dB' w l lt 1 lw 2").
struct PlotPanel {
    std::string ylabel;
    std::string setup;
    std::vector<std::string> items;
};

// `name` with `tag` before its suffix ("flt.png", "-1" gives "flt-1.png"),
// or at the end of a name without one (a dot that starts the last path
// component is no suffix).
std::string tagged_name(const std::string &name, const std::string &tag);

// The gnuplot format of engineering tick labels (1k, 10M, 100m) for an
// axis from `lo` to `hi`: "%.0s%c" for a logarithmic axis, else with as
// many decimals as tics a fifth of the range apart need ("1.2k").
std::string eng_format(double lo, double hi, bool logarithmic);

// The function uw(n,x), the phase made continuous along a sweep for plotting:
// uw($0, phase) adds the multiple of 360 degrees that keeps each point
// within 180 degrees of the one before it, starting anew at the first point
// of every item ($0 == 0).  The table keeps its phases as they are; only
// the plot is unwrapped, so that a wrap draws no vertical line.
void gnu_unwrap_function(FILE *fp);

// Writes the commands that draw the panels holding items (the first on
// top, stacked with the x axis labelled only below, all with grids and
// their keys outside at the right) for each of the `nterm` selected
// terminals: the terminal's commands with enhanced text off
// (gnu_terminal), "set output" with `output(i)` quoted (a terminal that
// draws on the screen gets "/dev/null"), the panels, and the pause of a
// screen terminal.  `xformat` is the x tick format (eng_format), `xlabel`
// the x label, `title` (unless empty) the title over all panels.  Every
// terminal gets the whole plot again, since gnuplot's "replot" repeats only
// the last panel of a multiplot.  No panel with items is an internal error.
void write_panels(FILE *fp, const std::vector<PlotPanel> &panels, const std::string &xformat,
                  const std::string &xlabel, const std::function<std::string(int)> &output,
                  const std::string &title = "");
