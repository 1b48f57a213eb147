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
#include "report/plot_terminals.h"

namespace {

void put(FILE *fp, const std::string &text)
{
    fputs(text.c_str(), fp);
}

// The terminal's output line, for a terminal that writes a file.
void set_output(FILE *fp, int i)
{
    if (in.gnuterm.at(circ.gnuterm.at(i)).tofile)
        put(fp, strf("set output %s\n", gnu_quote(circ.gnumfile.at(i)).c_str()));
}

// The file `name` under a temporary name until it is complete; failure to
// create it is the fatal error `fmt` with the name, a name that leads to a
// file the run reads the fatal error of check_output_file.
std::unique_ptr<OutputFile> open_output(const std::string &name, const char *fmt)
{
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
    while (n > 1 && r.points[n - 1].gain < in.marg_endgain)
        n--;

    std::unique_ptr<OutputFile> file = open_output(name, "Cannot open file '%s' (margin data)");
    FILE *fp = file->get();
    put(fp, banner);
    put(fp, strf("#\n# op-amp stability data for op-amp '%s' (index %d)\n#\n",
                 circ.oplist[r.iop].name.c_str(), r.iop));
    for (const MarginPoint &c : r.cross)
        put(fp, strf("# unity gain (%g dB) at %s : phase = %+.3f degrees\n", c.gain,
                     fform(c.f).c_str(), c.phase));
    put(fp, "#\n#     Frequency [Hz]            Gain [dB]          Phase [deg]\n#\n");
    MarginRange range;
    for (size_t i = 0; i < n; i++) {
        const MarginPoint &p = r.points[i];
        put(fp, strf("%20.10g %20.10g %20.10g\n", p.f, p.gain, p.phase));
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
        txmax = txmin * 10;
        txmin /= 10;
    }
    KES_CHECK(txmin > 0 && txmax > txmin);

    const std::string name = margin_plot_name(base);
    std::unique_ptr<OutputFile> file = open_output(name, "File open error %s");
    FILE *fp = file->get();
    put(fp, "reset\nset logscale x\nset logscale x2\n");
    put(fp, strf("set xrange[%g:%g]\n", txmin, txmax));
    put(fp, strf("set x2range[%g:%g]\n", txmin, txmax));
    put(fp, strf("set y2range[%g:%g]\n", ty2min, ty2max));
    put(fp, strf("set xtics 1e%d, 10, 1e%d\n", static_cast<int>(std::log10(txmin)) - 2,
                 static_cast<int>(std::log10(txmax)) + 2));
    put(fp, "set xlabel \"Frequency [Hz]\"\n"
            "set ylabel \"Open loop gain [dB]\"\n"
            "set y2label \"Phase [degrees]\"\n");
    put(fp, strf("set title %s\n", gnu_quote(strf("Op-amp stability '%s'", base.c_str())).c_str()));
    put(fp, "set ytics nomirror\nset y2tics nomirror\nset y2tics -1800,90,1800\n"
            "set my2tics 6\nset mxtics 10\nset mx2tics 10\nset mytics 10\n"
            "set key outside\nset nolog y\nset grid y2tics\n");
    put(fp, strf("set arrow from %g,0 to %g,0 nohead lt 1 lw 1\n", txmin, txmax));
    for (size_t k = 0; k < results.size(); k++)
        for (const MarginPoint &c : results[k].cross)
            put(fp, strf("set arrow from second %g,0 to second %g,%g lt %d lw 2\n", c.f, c.f,
                         c.phase, static_cast<int>(3 + 2 * k)));

    const GnuTerm &first = in.gnuterm.at(circ.gnuterm.at(0));
    gnu_terminal(fp, first);
    set_output(fp, 0);
    put(fp, "plot\\\n");
    for (size_t k = 0; k < results.size(); k++) {
        const int iop = results[k].iop;
        const std::string data = gnu_quote(margin_data_name(base, iop));
        const std::string &op = circ.oplist.at(iop).name;
        put(fp, strf("%s using 1:2 axes x1y1 title %s w l lt %d lw 2,\\\n", data.c_str(),
                     gnu_quote(op + " dB").c_str(), static_cast<int>(2 + 2 * k)));
        put(fp, strf("%s using 1:3 axes x2y2 title %s w l lt %d lw 2", data.c_str(),
                     gnu_quote(op + " phase").c_str(), static_cast<int>(3 + 2 * k)));
        put(fp, k + 1 < results.size() ? ",\\\n" : "\n");
    }
    gp_pause(fp, first);
    for (int i = 1; i < circ.ngnuterm; i++) {
        const GnuTerm &term = in.gnuterm.at(circ.gnuterm.at(i));
        gnu_terminal(fp, term);
        set_output(fp, i);
        put(fp, "replot\n");
        gp_pause(fp, term);
    }
    file->commit();

    if (opt.perl1)
        return;
    const std::string command = command_with_file(in.gnucommand, name);
    puts(" calling gnuplot for op-amp stability curve...");
    fflush(stdout);
    fflush(stderr);
    const int status = system(command.c_str());
    (void)status;
}
