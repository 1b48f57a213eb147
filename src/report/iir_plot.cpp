// The gnuplot command files of the maximum-input estimation.
#include "report/iir_plot.h"

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/settings.h"
#include "fit/fit_record.h"
#include "report/gnuplot_file.h"

namespace {

constexpr double kLineWidth = 2;

void put(FILE *fp, const std::string &text) { fputs(text.c_str(), fp); }

void xaxis(FILE *fp)
{
    put(fp, strf("set xrange[%g:%g]\n", circ.fmin, circ.fmax));
    if (circ.ftype == 2 && circ.fmin > 0 && circ.fmax / circ.fmin >= 10)
        fputs("set logscale x\n", fp);
}

const GnuTerm &terminal(int i) { return in.gnuterm.at(circ.gnuterm.at(i)); }

// The commands of terminal i with its numbered output file, if it writes
// one.
void select_terminal(FILE *fp, int i, int number)
{
    const GnuTerm &term = terminal(i);
    gnu_terminal(fp, term);
    if (term.tofile)
        put(fp, strf("set output %s\n", gnu_quote(iir_plot_output(i, number)).c_str()));
}

// The pause after the plot and the replot for every further terminal.
void further_terminals(FILE *fp, int number)
{
    gp_pause(fp, terminal(0));
    for (int i = 1; i < circ.ngnuterm; i++) {
        select_terminal(fp, i, number);
        fputs("replot\n", fp);
        gp_pause(fp, terminal(i));
    }
}

std::string item(const std::string &data, int column, int axis, const char *title, int lt,
                 const char *end)
{
    return strf("%s using ($1):($%d) axes x1y%d title %s w l lt %d lw %g%s",
                data.c_str(), column, axis, gnu_quote(title).c_str(), lt, kLineWidth, end);
}

// The measured data of the fit, in dB on the first axis and, for complex
// data, their phase on the second; returns the next line type.
int measured_data(FILE *fp)
{
    const std::string data = gnu_quote(ke.datafile);
    if (ke.filetype == FT_DB || ke.filetype == FT_ABS) {
        put(fp, strf("%s using ($1):(%s($2)) axes x1y1 title %s w l lt %d lw %g,\\\n",
                     data.c_str(), ke.filetype == FT_ABS ? "abs2db" : " ",
                     gnu_quote(ke.datafile + " dB").c_str(), 1, kLineWidth));
        return 2;
    }
    put(fp, strf("%s using ($1):(abs2db(cplx($2,$3))) axes x1y1 title %s w l lt %d lw %g,\\\n",
                 data.c_str(), gnu_quote(ke.datafile + " dB").c_str(), 1, kLineWidth));
    put(fp, strf("%s using ($1):(ww(cplx($2,$3))) axes x1y2 title %s w l lt %d lw %g,\\\n",
                 data.c_str(), gnu_quote(ke.datafile + " Phase").c_str(), 2, kLineWidth));
    return 3;
}

}  // namespace

std::string iir_gain_plot_name() { return opt.basename + ".iirgnu"; }

std::string iir_range_plot_name() { return opt.basename + ".iimgnu"; }

std::string iir_plot_output(int i, int number)
{
    // "-1" goes before the suffix, so that viewers still know the file by
    // its suffix; a name without a suffix gets it at its end.
    const std::string &name = circ.gnufile.at(i);
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    const bool suffix = dot != std::string::npos && dot > 0 &&
                        (slash == std::string::npos || dot > slash + 1);
    const std::string tag = "-" + std::to_string(number);
    return suffix ? name.substr(0, dot) + tag + name.substr(dot) : name + tag;
}

void iirgnu_gain(FILE *fp, const std::string &datafile)
{
    KES_CHECK(circ.ngnuterm > 0);
    fputs("reset\n", fp);
    xaxis(fp);
    gnu_function_lines(fp);
    fputs("db2abs(x)=10.**(x/20.)\n", fp);
    gnu_data_conversion(fp);
    gnu_value_phase_axes(fp, "dB ");
    fputs("set nolog y\n", fp);
    select_terminal(fp, 0, 1);
    fputs("plot\\\n", fp);
    int lt = 1;
    if (circ.fit)
        lt = measured_data(fp);
    const std::string data = gnu_quote(datafile);
    put(fp, item(data, 4, 1, "IIRTEST abs", lt, ",\\\n"));
    put(fp, item(data, 5, 2, "IIRTEST db", lt + 1, "\n"));
    further_terminals(fp, 1);
}

void iirgnu_range(FILE *fp, const std::string &datafile)
{
    KES_CHECK(circ.ngnuterm > 0);
    fputs("reset\n", fp);
    xaxis(fp);
    fputs("set logscale y\n", fp);
    fputs("set nologscale y2\n", fp);
    fputs("set ylabel \"Amplitude\"\n", fp);
    fputs("set y2label \"THD at max [%]\"\n", fp);
    fputs("set ytics nomirror\n", fp);
    fputs("set y2tics nomirror\n", fp);
    fputs("set mxtics 10\n", fp);
    fputs("set mytics 10\n", fp);
    fputs("set key outside\n", fp);
    select_terminal(fp, 0, 2);
    fputs("plot\\\n", fp);
    const std::string data = gnu_quote(datafile);
    put(fp, item(data, 3, 1, "Max Input signal", 1, ",\\\n"));
    put(fp, item(data, 2, 1, "Min Input signal", 2, ",\\\n"));
    put(fp, item(data, 6, 2, "THD @ Max Input", 3, "\n"));
    further_terminals(fp, 2);
}
