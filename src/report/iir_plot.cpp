// The gnuplot command files of the maximum-input estimation.
#include "report/iir_plot.h"

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/settings.h"
#include "fit/fit_record.h"
#include "report/gnuplot_file.h"
#include "report/plot_panels.h"

namespace {

// Writes two gnuplot command files that read the same maximum-input table, one for gain and phase
// and one for input amplitude and distortion. Each writer sends the preamble to the stream, fills
// two PlotPanel objects with curve strings, and hands them to write_panels, which repeats the
// panels for each selected terminal. The gain file also defines the functions its curve strings
// call, and these have to be in the stream before the plot commands.
constexpr double kLineWidth = 2;

void put(FILE *fp, const std::string &text) { fputs(text.c_str(), fp); }

void xaxis(FILE *fp)
{
    put(fp, strf("set xrange[%g:%g]\n", circ.fmin, circ.fmax));
    if (gnu_log_xaxis())
        fputs("set logscale x\n", fp);
}

// `value` is placed in parentheses, so a column such as "$4" and a call such as "uw($0,$5)" both
// work as the y expression.
std::string item(const std::string &data, const std::string &value, const std::string &title,
                 int lt)
{
    return strf("%s using ($1):(%s) title %s w l lt %d lw %g", gnu_quote(data).c_str(),
                value.c_str(), gnu_quote(title).c_str(), lt, kLineWidth);
}

// The measured data of the fit as points: their magnitude in dB in the
// first panel and, for complex data, their phase in the second.
void measured_data(PlotPanel &gain, PlotPanel &phase)
{
    // The reference is already quoted or names a data block, so it goes in as it is; quoting a
    // block name would make gnuplot look for a file.
    const std::string data = gnu_data_reference();
    const auto points = [&](const std::string &value, const std::string &title) {
        return strf("%s using ($1):(%s) title %s w p pt %d ps %g lc rgb 'black'", data.c_str(),
                    value.c_str(), gnu_quote(title).c_str(), in.pt, in.ps);
    };
    if (ke.filetype == FT_DB || ke.filetype == FT_ABS) {
        gain.items.push_back(
            points(ke.filetype == FT_ABS ? "abs2db($2)" : "$2", ke.datafile + " dB"));
        return;
    }
    gain.items.push_back(points("abs2db(cplx($2,$3))", ke.datafile + " dB"));
    // $0 is the row number, and uw restarts its offset at row 0, so each curve unwraps on its own.
    // Phases 170, -170 come out as 170, 190.
    phase.items.push_back(points("uw($0,ww(cplx($2,$3)))", ke.datafile + " phase"));
}

std::string xformat() { return eng_format(circ.fmin, circ.fmax, gnu_log_xaxis()); }

}  // namespace

std::string iir_gain_plot_name() { return opt.basename + ".iirgnu"; }

std::string iir_range_plot_name() { return opt.basename + ".iimgnu"; }

std::string iir_plot_output(int i, int number)
{
    // "-1" goes before the suffix, so that viewers still know the file by
    // its suffix.
    return tagged_name(circ.gnufile.at(i), "-" + std::to_string(number));
}

void iirgnu_gain(FILE *fp, const std::string &datafile)
{
    KES_CHECK(circ.ngnuterm > 0);
    fputs("reset\nset encoding utf8\n", fp);
    xaxis(fp);
    gnu_function_lines(fp);
    fputs("db2abs(x)=10.**(x/20.)\n", fp);
    gnu_data_conversion(fp);
    gnu_unwrap_function(fp);
    // i may follow the functions that use it, because gnuplot looks variables up when a function
    // is evaluated.
    fputs("i={0,1}\n", fp);
    PlotPanel gain, phase;
    gain.ylabel = "Gain [dB]";
    phase.ylabel = "Phase [deg]";
    phase.setup = gnu_phase_axis();
    // The data block has to precede the plot commands that name it, and the points come first in
    // the item list so that the filter's lines are drawn over them.
    if (circ.fit) {
        gnu_data_block(fp);
        measured_data(gain, phase);
    }
    gain.items.push_back(item(datafile, "$4", "integer filter gain [dB]", 1));
    phase.items.push_back(item(datafile, "uw($0,$5)", "integer filter phase [deg]", 2));
    write_panels(fp, {gain, phase}, xformat(), "Frequency [Hz]",
                 [](int i) { return iir_plot_output(i, 1); });
}

void iirgnu_range(FILE *fp, const std::string &datafile)
{
    KES_CHECK(circ.ngnuterm > 0);
    fputs("reset\nset encoding utf8\n", fp);
    xaxis(fp);
    PlotPanel amplitude, thd;
    amplitude.ylabel = "Input amplitude";
    // write_panels resets the y scale before each panel, so the logarithmic axis stays with the
    // amplitudes and the distortion is drawn linearly.
    amplitude.setup = "set logscale y\nset mytics 10\n";
    amplitude.items = {item(datafile, "$3", "Max Input signal", 1),
                       item(datafile, "$2", "Min Input signal", 2)};
    thd.ylabel = "THD at max [%]";
    thd.items = {item(datafile, "$6", "THD @ Max Input", 3)};
    write_panels(fp, {amplitude, thd}, xformat(), "Frequency [Hz]",
                 [](int i) { return iir_plot_output(i, 2); });
}
