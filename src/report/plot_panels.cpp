// Panels stacked over one frequency axis.
#include "report/plot_panels.h"

#include <cmath>

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/settings.h"
#include "report/gnuplot_file.h"

namespace {

void put(FILE *fp, const std::string &text) { fputs(text.c_str(), fp); }

// Screen fractions of the panels: the plot area from the bottom edge
// kBottom (room for the tick labels and the x label) to kPanelTop (or
// kTitledTop below a title), split so
// that the first panel, the one read most, is the tallest; kGap between
// panels; the key of each panel to the right of kRight.
constexpr double kBottom = 0.09, kPanelTop = 0.97, kTitledTop = 0.93, kGap = 0.03, kLeft = 0.08,
                 kRight = 0.76;

// Relative heights of the panels of a plot of n panels.
std::vector<double> heights(size_t n)
{
    if (n == 2)
        return {1.1, 1};
    if (n == 3)
        return {1.2, 0.9, 0.9};
    return std::vector<double>(n, 1.0);
}

// The commands of the panels, the same for every terminal.
std::string panel_commands(const std::vector<const PlotPanel *> &shown, const std::string &xformat,
                           const std::string &xlabel, const std::string &title)
{
    std::string out;
    const size_t n = shown.size();
    const bool multi = n > 1;
    const double kTop = title.empty() ? kPanelTop : kTitledTop;
    if (!multi && !title.empty())
        out += strf("set title %s\n", gnu_quote(title).c_str());
    if (multi) {
        out += title.empty() ? "set multiplot\n"
                             : strf("set multiplot title %s\n", gnu_quote(title).c_str());
        out += strf("set lmargin at screen %g\nset rmargin at screen %g\n", kLeft, kRight);
    }
    const std::vector<double> h = heights(n);
    double total = 0;
    for (double x : h)
        total += x;
    const double span = kTop - kBottom - kGap * (n - 1);
    double top = kTop;
    for (size_t k = 0; k < n; k++) {
        const PlotPanel &p = *shown[k];
        const bool last = k + 1 == n;
        const double bottom = top - span * h[k] / total;
        if (multi)
            out += strf("set tmargin at screen %.4g\nset bmargin at screen %.4g\n", top, bottom);
        top = bottom - kGap;
        // Each panel sets its whole y axis: the one before may have left
        // a logarithmic scale, a range or arrows behind.
        out += "unset arrow\nunset label\nunset logscale y\nset autoscale y\n"
               "set ytics autofreq\nset mytics default\n";
        if (k > 0 && shown[k - 1]->setup.find("y2tics") != std::string::npos)
            out += "unset y2tics\nunset y2label\nset ytics mirror\n";
        out += strf("set ylabel %s\n", gnu_quote(p.ylabel).c_str());
        out += "set grid xtics ytics mxtics\nset key outside right top\n";
        if (last)
            out += strf("set format x %s\nset xlabel %s\n", gnu_quote(xformat).c_str(),
                        gnu_quote(xlabel).c_str());
        else
            out += "set format x ''\nunset xlabel\n";
        out += p.setup;
        out += "plot\\\n";
        for (size_t i = 0; i < p.items.size(); i++)
            out += p.items[i] + (i + 1 < p.items.size() ? ",\\\n" : "\n");
    }
    if (multi)
        out += "unset multiplot\n";
    return out;
}

}  // namespace

std::string tagged_name(const std::string &name, const std::string &tag)
{
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    const bool suffix = dot != std::string::npos && dot > 0 &&
                        (slash == std::string::npos || dot > slash + 1);
    return suffix ? name.substr(0, dot) + tag + name.substr(dot) : name + tag;
}

std::string eng_format(double lo, double hi, bool logarithmic)
{
    if (logarithmic)
        return "%.0s%c";
    const double big = std::fmax(std::fabs(lo), std::fabs(hi));
    const double width = std::fabs(hi - lo);
    if (!(big > 0) || !(width > 0) || !std::isfinite(big))
        return "%.0s%c";
    // The engineering unit of the largest value, and the decimals a tic
    // step of a fifth of the range needs in that unit.
    const double unit = std::pow(1000.0, std::floor(std::log10(big) / 3));
    const int decimals = static_cast<int>(std::fmax(0, -std::floor(std::log10(width / 5 / unit))));
    return strf("%%.%ds%%c", decimals > 6 ? 6 : decimals);
}

void gnu_unwrap_function(FILE *fp)
{
    fputs("uw(n,x) = (n == 0 ? (uw_off = 0) : (uw_off = uw_off - 360*floor((x - uw_last)/360 + 0.5)),"
          " uw_last = x, x + uw_off)\n",
          fp);
}

void write_panels(FILE *fp, const std::vector<PlotPanel> &panels, const std::string &xformat,
                  const std::string &xlabel, const std::function<std::string(int)> &output,
                  const std::string &title)
{
    std::vector<const PlotPanel *> shown;
    for (const PlotPanel &p : panels)
        if (!p.items.empty())
            shown.push_back(&p);
    KES_CHECK(!shown.empty());
    KES_CHECK(circ.ngnuterm > 0);
    const std::string commands = panel_commands(shown, xformat, xlabel, title);
    for (int i = 0; i < circ.ngnuterm; i++) {
        const GnuTerm &term = in.gnuterm.at(circ.gnuterm.at(i));
        gnu_terminal(fp, term);
        put(fp, strf("set output %s\n", gnu_quote(term.tofile ? output(i) : "/dev/null").c_str()));
        put(fp, commands);
        gp_pause(fp, term);
    }
}
