// The data and plot files of `margin plot`.
#include "report/margin_plot.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "circuit/circuit.h"
#include "common/file_access.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/options.h"
#include "common/output_file.h"
#include "common/protected_files.h"
#include "common/settings.h"
#include "common/shell_command.h"
#include "report/gnuplot_file.h"
#include "report/plot_panels.h"
#include "report/plot_terminals.h"

namespace {

// Checks the names of the margin files, writes one table of frequency, gain and phase per op-amp,
// and draws all of them with one gnuplot file. write_margin_data returns the range of each table,
// and marginplot merges these ranges into common axes. The plot file refers to the tables by name,
// so both steps need the same base and the tables must be complete before gnuplot starts. Output
// goes through open_output and takes its final name at commit().
void put(FILE *fp, const std::string &text)
{
    fputs(text.c_str(), fp);
}

// The file `name` under a temporary name until it is complete; failure to
// create it is the fatal error `fmt` with the name, a name that leads to a
// file the run reads the fatal error of check_output_file.
std::unique_ptr<OutputFile> open_output(const std::string &name, const char *fmt)
{
    // This stays outside the try block, so its own fatal error reaches the user instead of being
    // replaced by `fmt`.
    check_output_file(name);
    try {
        return std::make_unique<OutputFile>(name);
    } catch (const FatalError &) {
        gerror(strf(fmt, name.c_str()));
    }
}

}  // namespace

std::string margin_data_name(const std::string &base, int iop)
{
    return strf("%s.m%d", base.c_str(), iop);
}

std::string margin_plot_name(const std::string &base)
{
    return base + ".mgn";
}

void margin_files_check(const std::string &base, const std::vector<std::string> &files)
{
    if (circ.nmargin == 0 || !circ.marginplot)
        return;
    // The names are built by the same functions that the writers use, so what is checked here is
    // what gets written later.
    std::vector<std::string> mine;
    for (int iop : circ.marginop)
        mine.push_back(margin_data_name(base, iop));
    mine.push_back(margin_plot_name(base));
    for (const std::string &m : mine) {
        check_output_file(m);
        for (const std::string &f : files)
            if (!f.empty() && same_file(m, f))
                gerror2("margin file '%s' would overwrite '%s'", m.c_str(), f.c_str());
    }
}

MarginRange write_margin_data(const MarginResult &r, const std::string &base,
                              const std::string &banner)
{
    KES_CHECK(r.iop >= 0 && r.iop < circ.nop);
    const std::string name = margin_data_name(base, r.iop);
    // Points below marg_endgain at the end show only the loop's tail.
    size_t n = r.points.size();
    // Only the tail is cut: with an end gain of -60, the gains 40, -70, 10, -90, -95 keep the
    // first three points, including the dip.
    while (n > 1 && r.points[n - 1].gain < in.marg_endgain)
        n--;

    std::unique_ptr<OutputFile> file = open_output(name, "Cannot open file '%s' (margin data)");
    FILE *fp = file->get();
    put(fp, banner);
    put(fp, strf("#\n# op-amp stability data for op-amp '%s' (index %d)\n#\n",
                 circ.oplist[r.iop].name.c_str(), r.iop));
    // The leading "#" makes gnuplot skip these lines, so the crossings can stand in the data file
    // without becoming points.
    for (const MarginPoint &c : r.cross)
        put(fp, strf("# unity gain (%g dB) at %s : phase = %+.3f degrees\n", c.gain,
                     fform(c.f).c_str(), c.phase));
    put(fp, "#\n#     Frequency [Hz]            Gain [dB]          Phase [deg]\n#\n");
    MarginRange range;
    for (size_t i = 0; i < n; i++) {
        const MarginPoint &p = r.points[i];
        put(fp, strf("%20.10g %20.10g %20.10g\n", p.f, p.gain, p.phase));
        // The range starts inverted, so the first point sets both ends. std::fmin and std::fmax
        // ignore a NaN operand, so one undefined value does not spoil the range.
        range.xmin = std::fmin(range.xmin, p.f);
        range.xmax = std::fmax(range.xmax, p.f);
        range.y2min = std::fmin(range.y2min, p.phase);
        range.y2max = std::fmax(range.y2max, p.phase);
    }
    file->commit();
    return range;
}

void marginplot(const std::vector<MarginResult> &results, const std::vector<MarginRange> &ranges,
                const std::string &base)
{
    KES_CHECK(results.size() == ranges.size() && !results.empty());
    if (circ.ngnuterm == 0) {
        message("no gnuplot terminal is defined in the init file: no margin plot is drawn");
        return;
    }
    // The phase axis starts at -5 to 185 degrees and can only grow: phases from 30 to 200 give -5
    // to 200.
    double txmin = 9e99, txmax = -9e99, ty2min = -5, ty2max = 185;
    for (const MarginRange &r : ranges) {
        txmin = std::fmin(txmin, r.xmin);
        txmax = std::fmax(txmax, r.xmax);
        ty2min = std::fmin(ty2min, r.y2min);
        ty2max = std::fmax(ty2max, r.y2max);
    }
    // A loop whose data file holds a single point (its gain never rose
    // above marg_endgain) leaves no range; a decade either side gives
    // gnuplot one to draw.
    if (txmin > 0 && !(txmax > txmin)) {
        // txmax is taken from txmin before txmin is divided: a single point at 1000 Hz gives 100
        // to 10000 with the point in the middle. In the other order it would sit on the right
        // edge.
        txmax = txmin * 10;
        txmin /= 10;
    }
    // The logarithmic axis needs a positive lower end and a range that is not empty.
    KES_CHECK(txmin > 0 && txmax > txmin);

    const std::string name = margin_plot_name(base);
    std::unique_ptr<OutputFile> file = open_output(name, "File open error %s");
    FILE *fp = file->get();
    put(fp, "reset\nset encoding utf8\nset logscale x\n");
    put(fp, strf("set xrange[%g:%g]\n", txmin, txmax));

    // Gain above with its 0 dB line, the tracked phase below; each crossing
    // marked in both panels by a dashed line and written out at its point
    // in the phase panel, where the phase left is the margin.
    PlotPanel gain, phase;
    gain.ylabel = "Open loop gain [dB]";
    // "graph" coordinates span the panel's width while "first 0" fixes the height at 0 on the y
    // axis. The arrow belongs in the setup because write_panels clears arrows before each panel.
    gain.setup = "set arrow from graph 0, first 0 to graph 1, first 0 nohead lw 1 lc rgb 'black'\n";
    phase.ylabel = "Phase [deg]";
    // Major tics every 45 degrees with three subdivisions put the minor tics 15 degrees apart.
    phase.setup = strf("set yrange [%g:%g]\nset ytics 45\nset mytics 3\n", ty2min, ty2max) +
                  "set arrow from graph 0, first 0 to graph 1, first 0 nohead lw 1 lc rgb 'black'\n";
    // The number runs on across all op-amps, since gnuplot replaces a label whose number is used
    // again.
    int label = 1;
    for (size_t k = 0; k < results.size(); k++) {
        const std::string &op = circ.oplist.at(results[k].iop).name;
        for (const MarginPoint &c : results[k].cross) {
            const std::string mark = strf("set arrow from %g, graph 0 to %g, graph 1 nohead dt 2 "
                                          "lc rgb 'gray40'\n",
                                          c.f, c.f);
            gain.setup += mark;
            phase.setup += mark;
            // The op-amp's name is put in front only when several loops share the plot.
            const std::string text = strf("%s%sPM %+.2f° at %s", results.size() > 1 ? op.c_str() : "",
                                          results.size() > 1 ? ": " : "", c.phase,
                                          fform(c.f).c_str());
            // Colour 1 + k is also the line type of this op-amp's curves below, which ties the
            // marked point to its curve in both panels.
            phase.setup += strf("set label %d %s at %g, %g point pt 7 ps 1 lc %d offset 1, 1\n",
                                label++, gnu_quote(text).c_str(), c.f, c.phase,
                                static_cast<int>(1 + k));
        }
    }
    for (size_t k = 0; k < results.size(); k++) {
        const int iop = results[k].iop;
        const std::string data = gnu_quote(margin_data_name(base, iop));
        const std::string &op = circ.oplist.at(iop).name;
        gain.items.push_back(strf("%s using 1:2 title %s w l lt %d lw 2", data.c_str(),
                                  gnu_quote(op + " gain [dB]").c_str(), static_cast<int>(1 + k)));
        phase.items.push_back(strf("%s using 1:3 title %s w l lt %d lw 2", data.c_str(),
                                   gnu_quote(op + " phase [deg]").c_str(),
                                   static_cast<int>(1 + k)));
    }
    write_panels(fp, {gain, phase}, eng_format(txmin, txmax, true), "Frequency [Hz]",
                 [](int i) { return circ.gnumfile.at(i); },
                 strf("Op-amp stability '%s'", base.c_str()));
    // The file must have its final name before gnuplot is started on it.
    file->commit();

    if (opt.perl1 || opt.nognuplot)
        return;
    const std::string command = command_with_file(in.gnucommand, name);
    puts(" calling gnuplot for op-amp stability curve...");
    // Buffered text is flushed first, or gnuplot's own output could appear ahead of the message
    // announcing it.
    fflush(stdout);
    fflush(stderr);
    const int status = system(command.c_str());
    (void)status;
}
