// The gnuplot command file: axes, phase tics, labels, plot items with their
// columns and line types, terminals; and gnuplot itself drawing the written
// files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/format.h"
#include "common/result_table.h"
#include "fit/fit_record.h"
#include "reader_harness.h"
#include "report/gnuplot_file.h"
#include "report_support.h"
#include "root/root_record.h"
#include "scratch_dir.h"

namespace {

// A circuit of two resistors and two op-amps with a voltage input, nodes
// in (0), out (1), o1 (2), o2 (3), no output yet, a linear sweep from 1 to
// 2 kHz and the png terminal selected.  The output tests add what they need.
void base_run()
{
    reset_run();
    circ.cmode = 1;
    for (const char *n : {"in", "out", "o1", "o2"})
        nodenr2(n);
    for (const char *n : {"r1", "r2"}) {
        Resistor r;
        r.name = n;
        circ.rlist.push_back(r);
    }
    circ.nr = 2;
    for (const char *n : {"op1", "op2"}) {
        OpAmp o;
        o.name = n;
        circ.oplist.push_back(o);
    }
    circ.nop = 2;
    circ.nfdep = 2;
    circ.ncomp = 4;
    circ.uinput = circ.inode = 0;
    circ.inputmode = 1;
    circ.ftype = 1, circ.fmin = 1000, circ.fmax = 2000, circ.fsteps = 10;
    const int t = add_terminal("png", "set terminal pngcairo\n", "png");
    circ.gnuterm = {t};
    circ.gnufile = {"run.png"};
    circ.gnumfile = {"run-margin.png"};
    circ.ngnuterm = 1;
}

void add_uout(int node, OutputTypes t)
{
    circ.uout.push_back(VoltageOutput{node, t});
    circ.nuout++;
    // ntype counts how often each output type occurs, and the y label and the choice of a linear
    // or logarithmic axis follow from it. Tests that add other kinds of output directly must raise
    // these counts themselves wherever the axis matters.
    for (int k = 0; k < t.notype; k++)
        circ.ntype[t.otype[k]]++;
}

// Each call also widens circ.fmin and circ.fmax, so a second call in the same run starts from the
// wider range. Tests that look at the x range call base_run() before each plot.
std::string plot_file() { return written([](FILE *fp) { gnufile(fp, "run.out"); }); }

// The lines of one plot command, from "plot\" to its last item, from
// position `from` on; `end` is set after it.
std::string one_plot(const std::string &file, size_t from, size_t &end)
{
    from = file.find("plot\\\n", from);
    if (from == std::string::npos)
        return "";
    end = file.find('\n', from) + 1;  // after "plot\"
    for (;;) {
        const size_t next = file.find('\n', end);
        if (next == std::string::npos) {
            end = file.size();
            return file.substr(from);
        }
        const bool more = next >= 2 && file.compare(next - 2, 2, ",\\") == 0;
        end = next + 1;
        if (!more)
            return file.substr(from, end - from);
    }
}

// The plot commands of the first terminal's plot (one per panel, the top
// panel first), one after the other.
std::string plot_command(const std::string &file)
{
    const size_t second = file.find("set termoption noenhanced", file.find("set termoption noenhanced") + 1);
    const std::string first = file.substr(0, second);
    std::string out;
    size_t at = 0, end = 0;
    for (std::string p; !(p = one_plot(first, at, end)).empty(); at = end)
        out += p;
    return out;
}

TEST(GnuplotFile, XAxisRange)
{
    struct Case {
        int ftype;
        double fmin, fmax, xextra;
        bool log;
        double lo, hi;  // widened range, checked to 6 digits
        const char *tics = "";
    } cases[] = {
        // A decade or more on a logarithmic sweep: widened by the factor
        // 10^(4 * 0.05) = 10^0.2 at both ends.
        {2, 10, 100e3, 0.05, true, 10 / std::pow(10, 0.2), 100e3 * std::pow(10, 0.2)},
        // Less than two decades: tics at 1, 2 and 5 of each decade.
        {2, 1, 10, 0.1, true, 1 / std::pow(10, 0.1), 10 * std::pow(10, 0.1),
         "set xtics (1, 2, 5, 10)\n"},
        {2, 5000, 50000, 0.05, true, 5000 / std::pow(10, 0.05), 50000 * std::pow(10, 0.05),
         "set xtics (5000, 10000, 20000, 50000)\n"},
        // Less than a decade, logarithmic or not: linear, 200 Hz each side.
        {2, 1000, 5000, 0.05, false, 800, 5200},
        {1, 1000, 5000, 0.05, false, 800, 5200},
        // A linear sweep over decades stays linear and may extend below 0.
        {1, 0, 100e3, 0.05, false, -5000, 105000},
        {1, 10, 100e3, 0, false, 10, 100e3},
    };
    for (const Case &c : cases) {
        base_run();
        in.xextra = c.xextra;
        circ.ftype = c.ftype, circ.fmin = c.fmin, circ.fmax = c.fmax;
        const std::string text = written(gnu_xaxis);
        const std::string range = strf("set xrange[%g:%g]\n", c.lo, c.hi);
        EXPECT_EQ(text, (c.log ? "set logscale x\n" : "") + range + c.tics) << c.fmin << " " << c.fmax;
        EXPECT_NEAR(circ.fmin, c.lo, 1e-9 * std::fabs(c.lo) + 1e-12);
        EXPECT_NEAR(circ.fmax, c.hi, 1e-9 * c.hi);
    }
}

TEST(GnuplotFile, PhaseAxisRoundedToTheWidth)
{
    struct Case {
        double lo, hi;
        const char *lines;
    } cases[] = {
        {-100, -10, "set ytics 15\nset mytics 3\nset yrange [*<-135:0<*]\n"},
        {-3, 1, "set ytics 1\nset mytics 10\nset yrange [*<-5:5<*]\n"},
        {12, 14, "set ytics 1\nset mytics 10\nset yrange [*<10:15<*]\n"},
        {-14, 0, "set ytics 5\nset mytics 5\nset yrange [*<-15:0<*]\n"},
        {0, 90, "set ytics 15\nset mytics 3\nset yrange [*<0:90<*]\n"},
        {-179, 0.5, "set ytics 15\nset mytics 3\nset yrange [*<-180:90<*]\n"},
        {-200, 10, "set ytics 45\nset mytics 3\nset yrange [*<-270:90<*]\n"},
        // A constant phase on a multiple of the unit still gets a range.
        {0, 0, "set ytics 1\nset mytics 10\nset yrange [*<-5:5<*]\n"},
        {-90, -90, "set ytics 1\nset mytics 10\nset yrange [*<-95:-85<*]\n"},
        // No phase written: no phase axis.
        {9e99, -9e99, ""},
    };
    for (const Case &c : cases) {
        base_run();
        degmin = c.lo, degmax = c.hi;
        EXPECT_EQ(gnu_phase_axis(), c.lines) << c.lo << " " << c.hi;
    }
    // Once rounded (by an earlier plot of the run) the range stays and the
    // step is 45.
    base_run();
    degmin = -100, degmax = -10;
    gnu_phase_axis();
    EXPECT_EQ(degrounded, 1);
    EXPECT_EQ(gnu_phase_axis(), "set ytics 45\nset mytics 3\nset yrange [*<-135:0<*]\n");
}

TEST(GnuplotFile, PhaseAxisSpansThePlottedUnwrappedPhase)
{
    // A phase that wraps in the table runs on below -180 degrees in the
    // plot: the axis spans it, rounded to 90, with labels kept apart; a
    // phase within the table's range keeps that range.
    struct Case {
        double ulo, uhi;
        const char *lines;
    } cases[] = {
        {-170, 170, "set ytics 45\nset mytics 3\nset yrange [-180:180]\n"},
        {-250, 0, "set ytics 45\nset mytics 3\nset yrange [-270:180]\n"},
        {-400, 0, "set ytics 90\nset mytics 2\nset yrange [-450:180]\n"},
        {-700, 0, "set ytics 90\nset mytics 2\nset yrange [-720:180]\n"},
        {-1845, 0, "set ytics 360\nset mytics 2\nset yrange [-1890:180]\n"},
    };
    for (const Case &c : cases) {
        base_run();
        degmin = -179, degmax = 179;
        EXPECT_EQ(gnu_phase_axis(c.ulo, c.uhi), c.lines) << c.ulo;
    }
}

TEST(GnuplotFile, YAxisLabelAndScaleFollowTheColumnTypes)
{
    // The first panel's commands from its label to its plot command: the
    // kinds of value drawn, and a logarithmic axis only for magnitudes and
    // delays that are all positive.  A run of phases only has the phase
    // panel alone.
    struct Case {
        std::vector<OutputTypes> outputs;
        const char *label;
        const char *scale;
    } cases[] = {
        {{OutputTypes{1, {OT_ABS}}}, "Abs ", "set logscale y\nset mytics 10\n"},
        {{OutputTypes{1, {OT_ABS}}, OutputTypes{1, {OT_DB}}}, "dB Abs ", ""},
        {{OutputTypes{2, {OT_IM, OT_RE}}}, "Re Im ", ""},
        {{OutputTypes{1, {OT_DEG}}}, "Phase [deg]", ""},
        {{OutputTypes{2, {OT_GDEL, OT_ABS}}}, "Abs delay [s] ", "set logscale y\nset mytics 10\n"},
        // Delays that go negative (y1min <= 0) need the linear axis.
        {{OutputTypes{1, {OT_GDEL}}}, "delay [s] ", ""},
    };
    for (const Case &c : cases) {
        base_run();
        if (c.outputs.size() == 1 && c.outputs[0].otype[0] == OT_GDEL && c.outputs[0].notype == 1)
            y1min = -2e-6, y1max = 1e-5;
        for (const OutputTypes &t : c.outputs)
            add_uout(1, t);
        const std::string file = plot_file();
        EXPECT_NE(file.find(strf("set ylabel '%s'\nset grid xtics ytics mxtics\n"
                                 "set key outside right top\nset format x '%%.1s%%c'\n"
                                 "set xlabel 'Frequency [Hz]'\n%splot\\\n",
                                 c.label, c.scale)),
                  std::string::npos)
            << file;
        EXPECT_EQ(file.find("multiplot"), std::string::npos) << file;
    }
}

// The whole file of a typical run: a voltage output in dB and degrees and
// a current output as magnitude.  Columns 2 and 3 are the voltage, column 4
// the current; the values in the upper panel, the phase, unwrapped, in the
// lower one, the two sharing the frequency axis; one line type per item.
TEST(GnuplotFile, WholeFileOfATransferFunctionRun)
{
    base_run();
    add_uout(1, OutputTypes{2, {OT_DB, OT_DEG}});
    circ.iout.push_back(CurrentOutput{3, OutputTypes{1, {OT_ABS}}});
    circ.niout = 1;
    circ.ntype[OT_ABS]++;
    degmin = -80, degmax = -1;
    // Panels from 0.97 down to 0.09 of the screen, 0.03 apart, heights
    // 1.1 : 1.
    const double split = 0.97 - (0.97 - 0.09 - 0.03) * 1.1 / 2.1;
    const std::string panel_start =
        "unset arrow\nunset label\nunset logscale y\nset autoscale y\n"
        "set ytics autofreq\nset mytics default\n";
    EXPECT_EQ(plot_file(),
              "reset\n"
              "set encoding utf8\n"
              "set xrange[950:2050]\n"
              "db2abs(x)=10.**(x/20.)\n"
              "w(x)=180/pi*arg(x)\n"
              "ww(x)=w(x)\n"
              "wwp(x)=(w(x)>=0)?w(x):w(x)+360\n"
              "wwm(x)=(w(x)<=0)?w(x):w(x)-360\n"
              "abs2db(x)=20.*log10(abs(x))\n"
              "uw(n,x) = (n == 0 ? (uw_off = 0) : (uw_off = uw_off - 360*floor((x - uw_last)/360 "
              "+ 0.5)), uw_last = x, x + uw_off)\n"
              "i={0,1}\n"
              "set terminal pngcairo\nset termoption noenhanced\n"
              "set output 'run.png'\n"
              "set multiplot\n"
              "set lmargin at screen 0.08\nset rmargin at screen 0.76\n" +
                  strf("set tmargin at screen 0.97\nset bmargin at screen %.4g\n", split) +
                  panel_start +
                  "set ylabel 'dB Abs '\n"
                  "set grid xtics ytics mxtics\nset key outside right top\n"
                  "set format x ''\nunset xlabel\n"
                  "plot\\\n"
                  "'run.out' using ($1):($2) title 'U(out) [V/V] dB ' w l lt 1 lw 2,\\\n"
                  "'run.out' using ($1):($4) title 'I(r2) [A/V] Abs ' w l lt 3 lw 2\n" +
                  strf("set tmargin at screen %.4g\nset bmargin at screen 0.09\n", split - 0.03) +
                  panel_start +
                  "set ylabel 'Phase [deg]'\n"
                  "set grid xtics ytics mxtics\nset key outside right top\n"
                  "set format x '%.1s%c'\nset xlabel 'Frequency [Hz]'\n"
                  "set ytics 15\nset mytics 3\nset yrange [*<-90:0<*]\n"
                  "plot\\\n"
                  "'run.out' using ($1):(uw($0,$3)) title 'U(out) [V/V] Phase ' w l lt 2 lw 2\n"
                  "unset multiplot\n");
    EXPECT_EQ(circ.fmin, 950);  // the widened range replaces the sweep's
    EXPECT_EQ(circ.fmax, 2050);
}

// Every kind of transfer-function column, in the column order of the
// result table, with the units of a current input.
TEST(GnuplotFile, DescendingSweepOnAnAscendingAxis)
{
    // The start of the sweep is the larger frequency, but the axis limits stay in ascending order.
    // From 5000 down to 1000 the width is 4000 Hz, so each end moves by 200 Hz: the axis reads 800
    // to 5200, while circ keeps 5200 as its start and 800 as its end.
    struct Case {
        int ftype;
        double fmin, fmax;
        bool log;
        double lo, hi;  // axis range
    } cases[] = {
        {2, 100e3, 10, true, 10 / std::pow(10, 0.2), 100e3 * std::pow(10, 0.2)},
        {1, 5000, 1000, false, 800, 5200},
        {2, 5000, 1000, false, 800, 5200},
    };
    for (const Case &c : cases) {
        base_run();
        in.xextra = 0.05;
        circ.ftype = c.ftype, circ.fmin = c.fmin, circ.fmax = c.fmax;
        EXPECT_EQ(written(gnu_xaxis),
                  (c.log ? "set logscale x\n" : "") + strf("set xrange[%g:%g]\n", c.lo, c.hi))
            << c.fmin;
        // The sweep keeps its direction, each end widened outwards.
        EXPECT_NEAR(circ.fmin, c.hi, 1e-9 * c.hi);
        EXPECT_NEAR(circ.fmax, c.lo, 1e-9 * c.lo);
    }
}

TEST(GnuplotFile, NoPhaseAxisWithoutPhases)
{
    base_run();
    add_uout(1, OutputTypes{1, {OT_ABS}});
    const std::string file = plot_file();
    EXPECT_EQ(file.find("y2"), std::string::npos) << file;
    EXPECT_EQ(file.find("Phase"), std::string::npos) << file;
    EXPECT_EQ(file.find("multiplot"), std::string::npos) << file;
    EXPECT_EQ(plot_command(file),
              "plot\\\n'run.out' using ($1):($2) title 'U(out) [V/V] Abs ' w l lt 1 lw 2\n");
}

// A fit of data in `filetype` to output types `ot`, the data holding one
// upper and one lower bound when `bounds`.
void fit_run(int filetype, OutputTypes ot, bool bounds)
{
    // The reset comes first, since it would otherwise wipe the fit settings made below.
    base_run();
    add_uout(1, ot);
    circ.fit = 1;
    ke.filetype = filetype;
    ke.datafile = "meas.txt";
    // The measured data are converted to the types in ke.ot. These equal the types of the fitted
    // output, so data and result share the same axes.
    ke.ot = ot;
    DataPoint p;
    p.f = 1500, p.re = 0.5;
    ke.d = {p};
    if (bounds) {
        // The vector holds copies, so the same p can be altered and pushed again without changing
        // the earlier points. DP_MAX marks an upper bound and DP_MIN a lower one.
        p.type = DP_MAX, p.f = 1200, p.re = 0.5;
        ke.d.push_back(p);
        p.type = DP_MIN, p.f = 1700, p.re = 0.25;
        ke.d.push_back(p);
        ke.minmaxdata = 1;
    }
    // The count covers the bounds too: 3 points with them, 1 without.
    ke.nd = static_cast<int>(ke.d.size());
}

TEST(GnuplotFile, MeasuredDataDrawnFirstInTheFittedTypes)
{
    const std::string m = "'meas.txt' using ($1):";
    const std::string r = "'run.out' using ($1):";
    struct Case {
        int filetype;
        OutputTypes ot;
        bool bounds;
        const char *cplx;  // the conversion line, "" for none
        std::string plot;
    } cases[] = {
        {FT_DBDEG, OutputTypes{2, {OT_DB, OT_DEG}}, false,
         "cplx(x,y)=cos(y*pi/180)*db2abs(x)+i*sin(y*pi/180)*db2abs(x)\n",
         m + "(abs2db(cplx($2,$3))) title 'meas.txt dB ' w p pt 3 ps 0.5 lc rgb 'black',\\\n" +
             r + "($2) title 'U(out) [V/V] dB ' w l lt 3 lw 2\n" +
             "plot\\\n" + m + "(uw($0,ww(cplx($2,$3)))) title 'meas.txt Phase ' w p pt 3 ps 0.5 lc rgb 'black',\\\n" +
             r + "(uw($0,$3)) title 'U(out) [V/V] Phase ' w l lt 4 lw 2\n"},
        {FT_ABSDEG, OutputTypes{3, {OT_ABS, OT_DEGP, OT_DEGM}}, false,
         "cplx(x,y)=cos(y*pi/180)*x+i*sin(y*pi/180)*x\n",
         m + "(abs(cplx($2,$3))) title 'meas.txt Abs ' w p pt 3 ps 0.5 lc rgb 'black',\\\n" +
             r + "($2) title 'U(out) [V/V] Abs ' w l lt 4 lw 2\n" +
             "plot\\\n" + m + "(uw($0,wwp(cplx($2,$3)))) title 'meas.txt Phase ' w p pt 3 ps 0.5 lc rgb 'black',\\\n" +
             m + "(uw($0,wwm(cplx($2,$3)))) title 'meas.txt Phase ' w p pt 3 ps 0.5 lc rgb 'black',\\\n" +
             r + "(uw($0,$3)) title 'U(out) [V/V] Phase ' w l lt 5 lw 2,\\\n" +
             r + "(uw($0,$4)) title 'U(out) [V/V] Phase ' w l lt 6 lw 2\n"},
        // A delay has no counterpart in the data: no item for it.
        {FT_REIM, OutputTypes{3, {OT_RE, OT_GDEL, OT_IM}}, false, "cplx(x,y)=x+i*y\n",
         m + "(real(cplx($2,$3))) title 'meas.txt Re ' w p pt 3 ps 0.5 lc rgb 'black',\\\n" +
             m + "(imag(cplx($2,$3))) title 'meas.txt Im ' w p pt 3 ps 0.5 lc rgb 'black',\\\n" +
             r + "($2) title 'U(out) [V/V] Re ' w l lt 3 lw 2,\\\n" +
             r + "($3) title 'U(out) [V/V] group delay [s] ' w l lt 4 lw 2,\\\n" +
             r + "($4) title 'U(out) [V/V] Im ' w l lt 5 lw 2\n"},
        {FT_DB, OutputTypes{1, {OT_DB}}, false, "",
         m + "( ($2)) title 'meas.txt dB ' w p pt 3 ps 0.5 lc rgb 'black',\\\n" +
             r + "($2) title 'U(out) [V/V] dB ' w l lt 2 lw 2\n"},
        {FT_ABS, OutputTypes{1, {OT_DB}}, false, "",
         m + "(abs2db($2)) title 'meas.txt dB ' w p pt 3 ps 0.5 lc rgb 'black',\\\n" +
             r + "($2) title 'U(out) [V/V] dB ' w l lt 2 lw 2\n"},
        {FT_DB, OutputTypes{1, {OT_ABS}}, false, "",
         m + "(db2abs($2)) title 'meas.txt Abs ' w p pt 3 ps 0.5 lc rgb 'black',\\\n" +
             r + "($2) title 'U(out) [V/V] Abs ' w l lt 2 lw 2\n"},
        {FT_ABS, OutputTypes{1, {OT_RE}}, false, "",
         "plot\\\n" + r + "($2) title 'U(out) [V/V] Re ' w l lt 1 lw 2\n"},
        // Data with bounds are points too, and the columns keep their
        // line types.
        {FT_DB, OutputTypes{1, {OT_DB}}, true, "",
         m + "( ($2)) title 'meas.txt dB ' w p pt 3 ps 0.5 lc rgb 'black',\\\n" +
             r + "($2) title 'U(out) [V/V] dB ' w l lt 2 lw 2\n"},
    };
    for (const Case &c : cases) {
        fit_run(c.filetype, c.ot, c.bounds);
        in.pt = 3, in.ps = 0.5;
        WarningCapture warnings;
        const std::string file = plot_file();
        const std::string plot = c.plot.compare(0, 4, "plot") == 0 ? c.plot : "plot\\\n" + c.plot;
        EXPECT_EQ(plot_command(file), plot) << file;
        EXPECT_NE(file.find(std::string("abs2db(x)=20.*log10(abs(x))\n") + c.cplx + "uw(n,x)"),
                  std::string::npos)
            << file;
        const bool delay = c.ot.otype[1] == OT_GDEL;
        EXPECT_EQ(warnings.text(), delay ? "#** Incompatible output format for Plot\n" : "");
    }
}

TEST(GnuplotFile, LimitArrowsPointFromOutsideToTheBound)
{
    // A linear axis (dB): arrows 10 % of the value range long, the bound in
    // dB as the data are drawn.
    fit_run(FT_DB, OutputTypes{1, {OT_DB}}, true);
    in.arrowlen = 0.1;
    y1min = -40, y1max = 0;
    std::string file = plot_file();
    // The functions before the terminal, the arrows in the values' panel.
    EXPECT_NE(file.find("above(x) = x + 4\n"
                        "below(x) = x - 4\n"
                        "set terminal pngcairo\n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("set xlabel 'Frequency [Hz]'\n"
                        "set arrow from 1200, above(abs2db(0.5)) to 1200, abs2db(0.5)\n"
                        "set arrow from 1700, below(abs2db(0.25)) to 1700, abs2db(0.25)\n"
                        "plot\\\n"),
              std::string::npos)
        << file;

    // A logarithmic axis (Abs only): a factor of (1e-3 .. 10)^0.1 = 10^0.4.
    fit_run(FT_ABS, OutputTypes{1, {OT_ABS}}, true);
    in.arrowlen = 0.1;
    y1min = 1e-3, y1max = 10;
    file = plot_file();
    const double k = std::pow(10, 0.4);
    EXPECT_NE(file.find(strf("above(x) = x * %g\nbelow(x) = x / %g\n", k, k)), std::string::npos)
        << file;
    EXPECT_NE(file.find("set arrow from 1200, above( (0.5)) to 1200,  (0.5)\n"
                        "set arrow from 1700, below( (0.25)) to 1700,  (0.25)\n"),
              std::string::npos)
        << file;

    // Without bounds, no arrows.
    fit_run(FT_ABS, OutputTypes{1, {OT_ABS}}, false);
    EXPECT_EQ(plot_file().find("\nset arrow"), std::string::npos);
}

TEST(GnuplotFile, ItemsOfEveryOutputKindInColumnOrder)
{
    base_run();
    circ.inputmode = 2;
    circ.uinput = NODEUNUSED;
    circ.iinput = 0;
    add_uout(1, OutputTypes{1, {OT_DEGP}});
    circ.iout.push_back(CurrentOutput{0, OutputTypes{2, {OT_RE, OT_IM}}});
    circ.niout = 1;
    circ.zin = ZinOutput{1, OutputTypes{2, {OT_ABS, OT_DEGM}}};
    circ.maxinput = 1;
    circ.oplist[1].opdiff = OpOutput{1, OutputTypes{2, {OT_PDEL, OT_GDEL}}};
    circ.nopdiff = 1;
    const std::string d = "'run.out' using ($1):";
    EXPECT_EQ(plot_command(plot_file()),
              "plot\\\n" +
                  d + "($3) title 'I(op1) [A/A] Re ' w l lt 2 lw 2,\\\n" +
                  d + "($4) title 'I(op1) [A/A] Im ' w l lt 3 lw 2,\\\n" +
                  d + "($5) title 'Zin [Ohm] Abs ' w l lt 4 lw 2,\\\n" +
                  d + "($7) title 'Max Input[A] Abs ' w l lt 6 lw 2,\\\n" +
                  d + "($8) title 'OpDiff(op2) [V/A] phase delay [s]' w l lt 7 lw 2,\\\n" +
                  d + "($9) title 'OpDiff(op2) [V/A] group delay [s]' w l lt 8 lw 2\n" +
                  "plot\\\n" + d + "(uw($0,$2)) title 'U(out) [V/A] Phase ' w l lt 1 lw 2,\\\n" +
                  d + "(uw($0,$6)) title 'Zin [Ohm] Phase ' w l lt 5 lw 2\n");
}

TEST(GnuplotFile, MaximumSignalLabels)
{
    struct Case {
        int kind, target, inputmode;
        const char *title;
    } cases[] = {
        {1, 0, 1, "Max Input[V] Abs "},
        {1, 0, 2, "Max Input[A] Abs "},
        {2, 3, 1, "Max Signal (o2) Abs "},
        {3, 2, 1, "Max Signal (r1) Abs "},
    };
    for (const Case &c : cases) {
        base_run();
        circ.maxinput = c.kind;
        circ.maxsignal = c.target;
        circ.inputmode = c.inputmode;
        EXPECT_EQ(plot_command(plot_file()),
                  strf("plot\\\n'run.out' using ($1):($2) title '%s' w l lt 1 lw 2\n",
                       c.title));
    }
    base_run();
    circ.maxinput = 5;
    EXPECT_EQ(fatal_text(plot_file), "gnufile: circ.maxinput");
}

TEST(GnuplotFile, LoopGainsOfEachOpAmpWithAGrid)
{
    base_run();
    circ.oplist[0].opstab = OpOutput{1, OutputTypes{2, {OT_DB, OT_DEG}}};
    circ.oplist[1].opstab = OpOutput{1, OutputTypes{1, {OT_DB}}};
    circ.nopstab = 2;
    circ.ntype[OT_DB] = 2;
    circ.ntype[OT_DEG] = 1;
    const std::string file = plot_file();
    // Both panels with grids to read the crossing and the margin off.
    const std::string grid = "set grid xtics ytics mxtics\n";
    const size_t first = file.find(grid);
    ASSERT_NE(first, std::string::npos) << file;
    EXPECT_NE(file.find(grid, first + 1), std::string::npos) << file;
    const std::string d = "'run.out' using ($1):";
    EXPECT_EQ(plot_command(file),
              "plot\\\n" +
                  d + "($2) title 'OpStab(op1) dB ' w l lt 1 lw 2,\\\n" +
                  d + "($4) title 'OpStab(op2) dB ' w l lt 3 lw 2\n" +
                  "plot\\\n" + d + "(uw($0,$3)) title 'OpStab(op1) Phase ' w l lt 2 lw 2\n");
}

TEST(GnuplotFile, NoiseRunPlotsDensitiesOnALogarithmicAxis)
{
    base_run();
    circ.compmode = 4;
    circ.noisemode = 1;
    circ.noisenode = 1;
    circ.rlist[1].noise = 1;
    circ.oplist[0].noise[1] = 1;
    circ.oplist[1].noise[0] = circ.oplist[1].noise[2] = 1;
    circ.noisesum = 1;
    circ.nnoise = 5;
    const std::string file = plot_file();
    EXPECT_NE(file.find("set ylabel 'Noise at node out [V/sqrt(Hz)]'\n"
                        "set grid xtics ytics mxtics\n"
                        "set key outside right top\n"
                        "set format x '%.1s%c'\n"
                        "set xlabel 'Frequency [Hz]'\n"
                        "set logscale y\n"
                        "set mytics 10\n"
                        "set zero 1e-40\n"
                        "set format y '%.0s%c'\n"
                        "plot\\\n"),
              std::string::npos)
        << file;
    EXPECT_EQ(file.find("y2"), std::string::npos) << file;
    const std::string d = "'run.out' using ($1):";
    EXPECT_EQ(plot_command(file),
              "plot\\\n" +
                  d + "($2) title 'RNoise(r2)' w l lt 1 lw 2,\\\n" +
                  d + "($3) title 'OP INoise+(op1)' w l lt 2 lw 2,\\\n" +
                  d + "($4) title 'OP UNoise(op2)' w l lt 3 lw 2,\\\n" +
                  d + "($5) title 'OP INoise-(op2)' w l lt 4 lw 2,\\\n" +
                  d + "($6) title 'Sum Noise' w l lt 5 lw 2\n");
}

TEST(GnuplotFile, NoiseAxisLabels)
{
    struct Case {
        int noisemode, target, inputnoise, inputmode;
        const char *label;
    } cases[] = {
        {1, 2, 0, 2, "Noise at node o1 [V/sqrt(Hz)]"},
        {2, 3, 0, 1, "Noise through R:r2 [A/sqrt(Hz)]"},
        {1, 1, 1, 1, "Noise at node out input-referred [V/sqrt(Hz)]"},
        {2, 0, 1, 2, "Noise through OP:op1 input-referred [A/sqrt(Hz)]"},
    };
    for (const Case &c : cases) {
        base_run();
        circ.noisemode = c.noisemode;
        (c.noisemode == 1 ? circ.noisenode : circ.noisecomp) = c.target;
        circ.inputnoise = c.inputnoise;
        circ.inputmode = c.inputmode;
        circ.noisesum = 1;
        circ.nnoise = 1;
        EXPECT_NE(plot_file().find(strf("set ylabel '%s'\n", c.label)), std::string::npos)
            << c.label;
    }
    base_run();
    circ.noisemode = 1;
    circ.noisesum = 1;
    circ.nnoise = 1;
    circ.inputnoise = 1;
    circ.inputmode = 3;
    EXPECT_EQ(fatal_text(plot_file), "circ.inputmode");
    circ.inputnoise = 0;
    circ.noisemode = 3;
    EXPECT_EQ(fatal_text(plot_file), "circ.noisemode");
}

// A noise plot has its own label and a logarithmic y axis, while a dB output asks for a linear
// one. One plot cannot serve both, so the mixture is fatal.
TEST(GnuplotFile, NoiseWithTransferFunctionsCannotBePlotted)
{
    base_run();
    circ.noisemode = 1;
    circ.noisesum = 1;
    circ.nnoise = 1;
    add_uout(1, OutputTypes{1, {OT_DB}});
    std::string file;
    EXPECT_EQ(fatal_text([&] { file = plot_file(); }),
              "cannot plot noise and transfer functions simultaneously");
}

TEST(GnuplotFile, RootModeItems)
{
    base_run();
    circ.cmode = 0;
    root.rmode = 1;
    root.ot = RootOutputTypes{1, 3, {OT_DB, OT_DEGM, OT_GDEL}};
    const std::string d = "'run.out' using ($1):";
    EXPECT_EQ(plot_command(plot_file()),
              "plot\\\n" +
                  d + "($2) title 'TF dB ' w l lt 1 lw 2,\\\n" +
                  d + "($4) title 'TF group delay [s] ' w l lt 3 lw 2\n" +
                  "plot\\\n" + d + "(uw($0,$3)) title 'TF Phase ' w l lt 2 lw 2\n");
    root.rndgen = 2;
    root.rndgenfsamp = 48000;
    root.ot = RootOutputTypes{1, 1, {OT_ABS}};
    EXPECT_EQ(plot_command(plot_file()),
              "plot\\\n" + d +
                  "($2) title 'noise including aliasing (fsamp = 48000 Hz) Abs ' "
                  "w l lt 1 lw 2\n");
}

// An empty suffix stands for a terminal that draws on the screen. It has no picture file, so its
// output goes to /dev/null.
struct TerminalCase {
    const char *name;
    const char *commands;
    const char *suffix;
    const char *output;  // the "set output" line
    bool pause;
};

// Where each kind of terminal draws and whether gnuplot waits for the user
// after it.
TEST(GnuplotFile, TerminalOutputAndPause)
{
    const TerminalCase cases[] = {
        {"png", "set terminal pngcairo\n", "png", "set output 'run.png'\n", false},
        {"x11", "set terminal x11\n", "", "set output '/dev/null'\n", false},
        {"X11", "set terminal x11\n", "", "set output '/dev/null'\n", false},
        {"wxt", "set terminal wxt\n", "", "set output '/dev/null'\n", true},
    };
    for (const TerminalCase &c : cases) {
        base_run();
        add_uout(1, OutputTypes{1, {OT_DB}});
        in.gnuterm[0] = GnuTerm{c.name, c.commands, c.suffix, *c.suffix ? 1 : 0};
        const std::string file = plot_file();
        EXPECT_NE(file.find(std::string(c.commands) + "set termoption noenhanced\n" + c.output +
                            "unset arrow\n"),
                  std::string::npos)
            << c.name << file;
        const std::string tail = std::string("'run.out' using ($1):($2) title 'U(out) [V/V] dB ' "
                                             "w l lt 1 lw 2\n") +
                                 (c.pause ? "pause -1 \"Hit return to continue\"\n" : "");
        ASSERT_GE(file.size(), tail.size()) << c.name;
        EXPECT_EQ(file.substr(file.size() - tail.size()), tail) << c.name;
    }
}

// gnuplot's replot repeats only the last panel of a multiplot: every
// terminal gets the whole plot, the same commands after its own.
TEST(GnuplotFile, FurtherTerminalsDrawTheWholePlotAgain)
{
    base_run();
    add_uout(1, OutputTypes{2, {OT_DB, OT_DEG}});
    const int svg = add_terminal("svg", "set terminal svg\nset size 1,1\n", "svg");
    const int wxt = add_terminal("wxt", "set terminal wxt\n");
    circ.gnuterm = {svg, wxt, 0};
    circ.gnufile = {"a.svg", "", "b.png"};
    circ.gnumfile = {"run-margin.svg", "", "run-margin.png"};
    circ.ngnuterm = 3;
    const std::string file = plot_file();
    const char *const heads[] = {
        "set terminal svg\nset size 1,1\nset termoption noenhanced\nset output 'a.svg'\n",
        "set terminal wxt\nset termoption noenhanced\nset output '/dev/null'\n",
        "set terminal pngcairo\nset termoption noenhanced\nset output 'b.png'\n",
    };
    std::vector<size_t> at;
    for (const char *h : heads) {
        at.push_back(file.find(h));
        ASSERT_NE(at.back(), std::string::npos) << h << file;
    }
    at.push_back(file.size());
    ASSERT_TRUE(at[0] < at[1] && at[1] < at[2]) << file;
    std::vector<std::string> bodies;
    for (int k = 0; k < 3; k++) {
        const size_t from = at[k] + strlen(heads[k]);
        std::string body = file.substr(from, at[k + 1] - from);
        const std::string pause = "pause -1 \"Hit return to continue\"\n";
        if (k == 1) {
            ASSERT_GE(body.size(), pause.size());
            EXPECT_EQ(body.substr(body.size() - pause.size()), pause);
            body.resize(body.size() - pause.size());
        }
        bodies.push_back(body);
    }
    EXPECT_EQ(bodies[0], bodies[1]);
    EXPECT_EQ(bodies[0], bodies[2]);
    EXPECT_EQ(file.find("replot"), std::string::npos);
    EXPECT_NE(bodies[0].find("set multiplot\n"), std::string::npos);
    EXPECT_EQ(bodies[0].substr(bodies[0].size() - 16), "unset multiplot\n");
}

TEST(GnuplotFile, NamesAreQuotedSoThatGnuplotSubstitutesNothing)
{
    // Inside single quotes gnuplot runs no backquoted command, expands no
    // macro and knows no escape but the doubled quote; a control character
    // is joined in from a double-quoted octal escape.
    const struct {
        const char *name, *text, *quoted;
    } cases[] = {
        {"plain", "plain name.png", "'plain name.png'"},
        {"quote doubled", "a'b", "'a''b'"},
        {"double quote and backslash as they are", "a\"b\\c", "'a\"b\\c'"},
        {"backquote and shell syntax inert", "o`sh p`$(rm x)@m;q", "'o`sh p`$(rm x)@m;q'"},
        {"newline joined as an escape", "x\ny", "'x'.\"\\012\".'y'"},
        {"tab and delete", "\t\x7f", "''.\"\\011\".''.\"\\177\".''"},
        {"empty", "", "''"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(gnu_quote(c.text), c.quoted) << c.name;

    base_run();
    nodenr2("n'x");
    add_uout(4, OutputTypes{1, {OT_DB}});
    circ.gnufile = {"p';!rm.png"};
    const std::string file = written([](FILE *fp) { gnufile(fp, "r'es.out"); });
    EXPECT_NE(file.find("set output 'p'';!rm.png'\n"), std::string::npos) << file;
    EXPECT_NE(file.find("'r''es.out' using ($1):($2) title 'U(n''x) [V/V] dB ' w l"),
              std::string::npos)
        << file;
}

TEST(GnuplotFile, NamesInTitlesArePlainTextOnEveryTerminal)
{
    // gnuplot reads "a_b" in a title of an enhanced-text terminal as a with
    // the subscript b; after every terminal's commands enhanced text is
    // switched off, so that names are written as they are.
    fit_run(FT_DB, OutputTypes{1, {OT_DB}}, false);
    nodenr2("n_2");
    circ.uout[0].node = 4;
    circ.oplist[0].name = "op_a";
    circ.oplist[0].opdiff.on = 1;
    circ.oplist[0].opdiff.t = OutputTypes{1, {OT_ABS}};
    ke.datafile = "meas_1.txt";
    const std::string file = plot_file();
    EXPECT_NE(file.find("set terminal pngcairo\nset termoption noenhanced\n"), std::string::npos)
        << file;
    const std::string r = "'run.out' using ($1):";
    EXPECT_EQ(plot_command(file),
              "plot\\\n'meas_1.txt' using ($1):( ($2)) title 'meas_1.txt dB ' w p pt 1 ps 1 "
              "lc rgb 'black',\\\n" +
                  r + "($2) title 'U(n_2) [V/V] dB ' w l lt 2 lw 2,\\\n" + r +
                  "($3) title 'OpDiff(op_a) [V/V] Abs' w l lt 3 lw 2\n")
        << file;
}

TEST(GnuplotFile, OutputTypeNames)
{
    const char *names[] = {"dB", "Phase", "Phase", "Phase", "Re", "Im", "Abs",
                           "phase delay [s]", "group delay [s]"};
    // The type codes run from 1 to 9 without a gap, so code - 1 is the place in the list. The
    // three phase types share one name. 0 and 10, just outside, must be fatal.
    for (int code = OT_DB; code <= OT_GDEL; code++)
        EXPECT_EQ(otypename(code), names[code - 1]);
    EXPECT_EQ(fatal_text([] { otypename(0); }), "otypename");
    EXPECT_EQ(fatal_text([] { otypename(10); }), "otypename");
}

TEST(GnuplotFile, NeedsASelectedTerminal)
{
    base_run();
    add_uout(1, OutputTypes{1, {OT_DB}});
    // The terminal lists stay filled; the count alone decides that nothing is selected.
    circ.ngnuterm = 0;
    EXPECT_EQ(fatal_text(plot_file), "circ.ngnuterm > 0");
}

// gnuplot itself on written files: a table of one run kind per case is
// written as a result table, its command file as gnufile writes it for an
// svg and a png terminal, and gnuplot must draw both without a word of
// complaint.
class GnuplotRun : public testing::Test {
protected:
    void SetUp() override
    {
        // A missing gnuplot is a failure, not a skipped test. A fatal failure in SetUp() also
        // keeps the test body from running, so draw() can rely on the folder being there.
        if (system("command -v gnuplot > /dev/null 2>&1") != 0)
            FAIL() << "gnuplot is not installed (scripts/setup.sh installs it)";
        scratch_ = std::make_unique<ScratchDir>();
        dir_ = scratch_->path();
    }

    // Writes a result table with 21 rows from 10 Hz to 100 kHz and one
    // column per letter of `columns` after the frequency ('m' a positive
    // magnitude, 'd' a level in dB, 'p' a phase), runs gnufile with an svg
    // and a png terminal, then gnuplot, and checks the pictures.
    void draw(const char *name, const std::string &columns, bool descending = false)
    {
        const std::string stem = dir_ + "/" + name;
        {
            std::ofstream table(stem + ".out");
            table << "#** a warning\n";
            for (int i = 0; i <= 20; i++) {
                const double f = 10 * std::pow(10, i / 5.0);
                table << f;
                for (char c : columns) {
                    const double h = 1 / std::sqrt(1 + f * f / 1e6);
                    // 'n': a delay that changes sign.
                    const double v = c == 'm'   ? 1e-3 * h
                                     : c == 'd' ? 20 * std::log10(h)
                                     : c == 'n' ? 1e-4 * std::cos(f / 3000)
                                                : -std::atan(f / 1000) * 57.3;
                    table << " " << v;
                    res_range(v, c == 'p');
                }
                table << "\n";
            }
            table << "#report line\n";
        }
        circ.ftype = 2, circ.fmin = 10, circ.fmax = 1e5, circ.fsteps = 20;
        if (descending)
            std::swap(circ.fmin, circ.fmax);
        const int svg = add_terminal("svg", "set terminal svg size 600,400\n", "svg");
        const int png = add_terminal("png", "set terminal pngcairo size 600,400\n", "png");
        circ.gnuterm = {svg, png};
        circ.gnufile = {stem + ".svg", stem + ".png"};
        circ.gnumfile = {stem + "-margin.svg", stem + "-margin.png"};
        circ.ngnuterm = 2;
        FILE *fp = fopen((stem + ".gnu").c_str(), "w");
        ASSERT_NE(fp, nullptr);
        gnufile(fp, stem + ".out");
        fclose(fp);
        const std::string err = stem + ".err";
        const int status =
            system(("gnuplot '" + stem + ".gnu' > '" + err + "' 2>&1 < /dev/null").c_str());
        EXPECT_EQ(status, 0) << name;
        std::ifstream log(err);
        const std::string complaint((std::istreambuf_iterator<char>(log)),
                                    std::istreambuf_iterator<char>());
        EXPECT_EQ(complaint, "") << name;
        for (const char *suffix : {".svg", ".png"}) {
            struct stat st;
            ASSERT_EQ(stat((stem + suffix).c_str(), &st), 0) << name << suffix;
            EXPECT_GT(st.st_size, 1000) << name << suffix;
        }
        std::ifstream png_file(stem + ".png", std::ios::binary);
        char magic[4] = {};
        png_file.read(magic, 4);
        EXPECT_EQ(std::string(magic + 1, 3), "PNG") << name;
    }

    std::unique_ptr<ScratchDir> scratch_;
    std::string dir_;
};

TEST_F(GnuplotRun, MagnitudeOnlyWithoutAPhaseAxis)
{
    base_run();
    add_uout(1, OutputTypes{1, {OT_ABS}});
    draw("magnitude", "m");
}

TEST_F(GnuplotRun, DelaysThatChangeSign)
{
    base_run();
    add_uout(1, OutputTypes{2, {OT_GDEL, OT_PDEL}});
    // Two delay columns that turn negative within the sweep: the value is near 1e-4 at 10 Hz and
    // about -1e-4 at 10 kHz. A logarithmic axis could not show the negative part.
    draw("delay", "nn");
}

TEST_F(GnuplotRun, DescendingLogarithmicSweep)
{
    base_run();
    add_uout(1, OutputTypes{2, {OT_DB, OT_DEG}});
    draw("descending", "dp", true);
}

TEST_F(GnuplotRun, MeasuredDataWithBoundsAndPhases)
{
    base_run();
    add_uout(1, OutputTypes{2, {OT_DB, OT_DEG}});
    // dB and degrees, two bounds with an undefined phase.  The data file is
    // named as a user names it, relative to the folder gnuplot runs in.
    {
        std::ofstream f(dir_ + "/meas.txt");
        f << "# measured\n10 0 -1\n100 -0.1 -6\n1000 -3 -45\n3000 -9 undef max\n"
             "10000 -20 -84\n30000 -25 undef min 2\n100000 -40 -89\n";
    }
    circ.fit = 1;
    ke.filetype = FT_DBDEG;
    ke.datafile = "meas.txt";
    ke.ot = OutputTypes{2, {OT_DB, OT_DEG}};
    DataPoint p;
    // The data file gives its levels in dB, but the bounds are kept as magnitudes: -9 dB is
    // 10^(-9/20) = 0.355. The arrow commands turn them back with abs2db(). Only the bounds are
    // needed here, since gnuplot reads the curve from the file itself.
    p.type = DP_MAX, p.f = 3000, p.re = std::pow(10, -9 / 20.0);
    ke.d.push_back(p);
    p.type = DP_MIN, p.f = 30000, p.re = std::pow(10, -25 / 20.0);
    ke.d.push_back(p);
    ke.nd = 2;
    ke.minmaxdata = 1;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // gnuplot inherits the working folder and finds meas.txt there. The paths built from dir_ must
    // be absolute, or they would no longer lead to the folder after this change.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    draw("measured", "dp");
    // The folder belongs to the whole process, so it is put back for the tests that follow. This
    // line is reached even if an assertion inside draw() fails.
    EXPECT_EQ(chdir(cwd), 0);
}

TEST_F(GnuplotRun, TransferFunctionsOfEveryKind)
{
    base_run();
    add_uout(1, OutputTypes{2, {OT_DB, OT_DEG}});
    circ.iout.push_back(CurrentOutput{3, OutputTypes{2, {OT_ABS, OT_DEGP}}});
    circ.niout = 1;
    circ.ntype[OT_ABS]++;
    circ.zin = ZinOutput{1, OutputTypes{1, {OT_RE}}};
    circ.ntype[OT_RE]++;
    circ.maxinput = 2;
    circ.maxsignal = 2;
    circ.oplist[0].opdiff = OpOutput{1, OutputTypes{1, {OT_DEGM}}};
    circ.nopdiff = 1;
    degmin = -135, degmax = -1;
    // The letters follow the columns: dB and phase of the voltage, magnitude and phase of the
    // current, the real part of Zin, the maximum signal, and the phase of the op-amp output.
    draw("tf", "dpmpmmp");
}

TEST_F(GnuplotRun, LoopGains)
{
    base_run();
    circ.oplist[0].opstab = OpOutput{1, OutputTypes{2, {OT_DB, OT_DEG}}};
    circ.oplist[1].opstab = OpOutput{1, OutputTypes{2, {OT_DB, OT_DEG}}};
    circ.nopstab = 2;
    circ.ntype[OT_DB] = circ.ntype[OT_DEG] = 2;
    degmin = -180, degmax = 0;
    // Each op-amp brings a level and a phase, so the pair of letters appears twice.
    draw("loop", "dpdp");
}

TEST_F(GnuplotRun, NoiseOnALogarithmicAxis)
{
    base_run();
    circ.noisemode = 2;
    circ.noisecomp = 3;
    circ.inputnoise = 1;
    circ.rlist[0].noise = 1;
    circ.oplist[1].noise[1] = 1;
    circ.noisesum = 1;
    // Three columns: the noise of r1, the plus input current noise of op2 and the sum. All are
    // positive, as the logarithmic axis requires. Component 3 makes this the noise current through
    // r2.
    circ.nnoise = 3;
    draw("noise", "mmm");
}

TEST_F(GnuplotRun, RootModeOnlyMagnitudesAndAConstantPhase)
{
    base_run();
    circ.cmode = 0;
    root.rmode = 1;
    root.ot = RootOutputTypes{1, 2, {OT_ABS, OT_DEG}};
    // Root mode outputs do not pass through add_uout(), so their types are counted here for the
    // axis label and scale.
    circ.ntype[OT_ABS] = circ.ntype[OT_DEG] = 1;
    degmin = degmax = 0;  // a phase of exactly 0 everywhere
    draw("root", "mp");
}

}  // namespace
