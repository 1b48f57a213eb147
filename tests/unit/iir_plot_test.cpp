// The two plot files of the maximum-input estimation: their texts for a
// file and a screen terminal, and gnuplot drawing them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "circuit/circuit.h"
#include "common/options.h"
#include "common/result_table.h"
#include "fit/fit_record.h"
#include "report/iir_plot.h"
#include "report_support.h"
#include "root/root_record.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// A digital-filter run swept from 100 Hz to 3 kHz whose phases lay
// between -140 and 10 degrees, with a png terminal plotting into flt.png
// and a screen terminal.
void iir_run()
{
    // The setup lives in process-wide globals, so they are cleared before anything is assigned.
    // Without this, fit settings or terminals from an earlier call could leak into the texts
    // compared below.
    reset_globals();
    root.rmode = 2;
    opt.basename = "flt";
    circ.ftype = 2, circ.fmin = 100, circ.fmax = 3000, circ.fsteps = 4;
    // No sweep runs here, so the phase extremes are put in by hand; the gain test expects them
    // widened to an axis of -180 .. 90.
    degmin = -140;
    degmax = 10;
    const int png = add_terminal("png", "set terminal pngcairo\n", "png");
    const int wxt = add_terminal("wxt", "set terminal wxt\n");
    // The lists run in parallel: position i of gnuterm, gnufile and gnumfile belongs to one
    // selected terminal, and ngnuterm has to agree with their length. The empty name goes with the
    // screen terminal, for which the gain test expects the output '/dev/null'.
    circ.gnuterm = {png, wxt};
    circ.gnufile = {"flt.png", ""};
    circ.gnumfile = {"flt-margin.png", ""};
    circ.ngnuterm = 2;
}

// The commands of the first terminal's panels, from its "set output" to
// "unset multiplot".
std::string first_plot(const std::string &file)
{
    // Without a "set output", from is npos and the second search finds nothing either. The empty
    // result then fails the caller's first ASSERT_NE, which prints the whole file.
    const size_t from = file.find("set output");
    const size_t to = file.find("unset multiplot\n", from);
    return from == std::string::npos || to == std::string::npos ? "" : file.substr(from, to - from);
}

TEST(IirPlot, GainAndPhaseOfTheIntegerFilter)
{
    iir_run();
    EXPECT_EQ(iir_gain_plot_name(), "flt.iirgnu");
    const std::string file = written([](FILE *fp) { iirgnu_gain(fp, "flt.iirmax"); });
    const std::string plot = first_plot(file);
    // Gain above, phase (unwrapped, on the rounded range) below, both
    // labelled, the frequency axis labelled once at the bottom.
    const char *const parts[] = {
        "set output 'flt-1.png'\nset multiplot\n",
        "set ylabel 'Gain [dB]'\n",
        "set format x ''\nunset xlabel\nplot\\\n"
        "'flt.iirmax' using ($1):($4) title 'integer filter gain [dB]' w l lt 1 lw 2\n",
        "set ylabel 'Phase [deg]'\n",
        "set format x '%.0s%c'\nset xlabel 'Frequency [Hz]'\n"
        "set ytics 15\nset mytics 3\nset yrange [*<-180:90<*]\nplot\\\n"
        "'flt.iirmax' using ($1):(uw($0,$5)) title 'integer filter phase [deg]' w l lt 2 lw 2\n",
    };
    // Searching on from the previous match makes the order of the parts count, while other
    // commands may stand between them.
    size_t at = 0;
    for (const char *part : parts) {
        const size_t found = plot.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\n" << file;
        at = found;
    }
    EXPECT_NE(file.find("set logscale x\n"), std::string::npos);
    // The phase curve calls uw(), so gnuplot could not draw it unless the file defines the
    // function.
    EXPECT_NE(file.find("uw(n,x) ="), std::string::npos);
    // The screen terminal draws the same panels, then waits.
    EXPECT_NE(file.find("set terminal wxt\nset termoption noenhanced\nset output '/dev/null'\n" +
                        plot.substr(plot.find('\n') + 1)),
              std::string::npos)
        << file;
    // 50 is the exact length of the expected ending, 16 characters for the first line and 34 for
    // the second, so nothing may follow the pause.
    EXPECT_EQ(file.substr(file.size() - 50), "unset multiplot\npause -1 \"Hit return to continue\"\n");
    // The main plot later reuses the rounded phase range.
    EXPECT_EQ(degrounded, 1);
}

// With a fit the measured data are drawn as points, in dB and (complex
// data) with their phase, before the filter's curves.
TEST(IirPlot, MeasuredDataOfAFitComeFirst)
{
    iir_run();
    circ.fit = 1;
    in.pt = 7, in.ps = 0.5;
    ke.datafile = "proto.out";
    // With this type the expected texts take column 2 as dB and column 3 as degrees. cplx() joins
    // them into a complex number, from which the gain panel takes the magnitude and the phase
    // panel the angle.
    ke.filetype = FT_DBDEG;
    std::string file = written([](FILE *fp) { iirgnu_gain(fp, "flt.iirmax"); });
    EXPECT_NE(file.find("db2abs(x)=10.**(x/20.)\n"
                        "cplx(x,y)=cos(y*pi/180)*db2abs(x)+i*sin(y*pi/180)*db2abs(x)\n"),
              std::string::npos)
        << file;
    // The trailing comma and backslash keep both curves in one plot command; two separate commands
    // would not share the panel's axes setup as one drawing.
    EXPECT_NE(file.find("plot\\\n"
                        "'proto.out' using ($1):(abs2db(cplx($2,$3))) title 'proto.out dB' w p pt 7 ps 0.5 lc rgb 'black',\\\n"
                        "'flt.iirmax' using ($1):($4) title 'integer filter gain [dB]' w l lt 1 lw 2\n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("plot\\\n"
                        "'proto.out' using ($1):(uw($0,ww(cplx($2,$3)))) title 'proto.out phase' w p pt 7 ps 0.5 lc rgb 'black',\\\n"
                        "'flt.iirmax' using ($1):(uw($0,$5)) title 'integer filter phase [deg]' w l lt 2 lw 2\n"),
              std::string::npos)
        << file;

    iir_run();
    circ.fit = 1;
    in.pt = 7, in.ps = 0.5;
    ke.datafile = "m.dat";
    // Magnitudes alone: column 2 goes straight into abs2db(), no complex helper is needed, and the
    // phase panel must not draw the data since they have no phase.
    ke.filetype = FT_ABS;
    file = written([](FILE *fp) { iirgnu_gain(fp, "flt.iirmax"); });
    EXPECT_EQ(file.find("cplx"), std::string::npos);
    EXPECT_NE(file.find("plot\\\n"
                        "'m.dat' using ($1):(abs2db($2)) title 'm.dat dB' w p pt 7 ps 0.5 lc rgb 'black',\\\n"
                        "'flt.iirmax' using ($1):($4) title 'integer filter gain [dB]' w l lt 1 lw 2\n"),
              std::string::npos)
        << file;
    EXPECT_EQ(file.find("'m.dat' using ($1):(uw"), std::string::npos) << file;
}

TEST(IirPlot, LargestAndSmallestInputWithTheDistortion)
{
    iir_run();
    circ.ftype = 1;  // a linear axis: no logarithmic x
    EXPECT_EQ(iir_range_plot_name(), "flt.iimgnu");
    // The double quote in the name must reach gnuplot unchanged, as the file names are written
    // between single quotes, where it has no special meaning.
    const std::string file = written([](FILE *fp) { iirgnu_range(fp, "a\"b.iirmax"); });
    EXPECT_EQ(file.find("set logscale x"), std::string::npos) << file;
    const std::string plot = first_plot(file);
    // The columns drawn are those of the maximum-input file: 3 is the largest input, 2 the
    // smallest and 6 the distortion. The amplitudes get a logarithmic y axis even though the x
    // axis is linear in this run.
    const char *const parts[] = {
        "set output 'flt-2.png'\nset multiplot\n",
        "set ylabel 'Input amplitude'\n",
        "set format x ''\nunset xlabel\nset logscale y\nset mytics 10\nplot\\\n"
        "'a\"b.iirmax' using ($1):($3) title 'Max Input signal' w l lt 1 lw 2,\\\n"
        "'a\"b.iirmax' using ($1):($2) title 'Min Input signal' w l lt 2 lw 2\n",
        "set ylabel 'THD at max [%]'\n",
        "set format x '%.1s%c'\nset xlabel 'Frequency [Hz]'\nplot\\\n"
        "'a\"b.iirmax' using ($1):($6) title 'THD @ Max Input' w l lt 3 lw 2\n",
    };
    size_t at = 0;
    for (const char *part : parts) {
        const size_t found = plot.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\n" << file;
        at = found;
    }
    EXPECT_EQ(file.substr(file.size() - 50), "unset multiplot\npause -1 \"Hit return to continue\"\n");
}

TEST(IirPlot, PlotFilesAreNumberedBeforeTheirSuffix)
{
    // A suffix begins at the last dot of the final path component, unless that dot is its first
    // character. So the dot in "a.b/flt" belongs to the directory and the number goes to the end,
    // and ".hidden" counts as a name without a suffix.
    const struct {
        const char *file, *first, *second;
    } cases[] = {
        {"flt.png", "flt-1.png", "flt-2.png"},
        {"a.b/flt.svg", "a.b/flt-1.svg", "a.b/flt-2.svg"},
        {"a.b/flt", "a.b/flt-1", "a.b/flt-2"},
        {"plot", "plot-1", "plot-2"},
        {".hidden", ".hidden-1", ".hidden-2"},
        {"dir/.hidden", "dir/.hidden-1", "dir/.hidden-2"},
    };
    for (const auto &c : cases) {
        iir_run();
        circ.gnufile = {c.file, ""};
        EXPECT_EQ(iir_plot_output(0, 1), c.first) << c.file;
        EXPECT_EQ(iir_plot_output(0, 2), c.second) << c.file;
    }
}

TEST(IirPlot, NeedsASelectedTerminal)
{
    iir_run();
    // The terminal lists stay filled and just the count is zero, so the check has to look at the
    // count.
    circ.ngnuterm = 0;
    EXPECT_EQ(fatal_text([] { written([](FILE *fp) { iirgnu_gain(fp, "x"); }); }),
              "circ.ngnuterm > 0");
    EXPECT_EQ(fatal_text([] { written([](FILE *fp) { iirgnu_range(fp, "x"); }); }),
              "circ.ngnuterm > 0");
}

// gnuplot draws both files from a maximum-input file without complaint.
TEST(IirPlot, GnuplotDrawsBothFiles)
{
    // A missing gnuplot fails the test instead of skipping it, so that the drawing cannot go
    // unchecked unnoticed. FAIL also returns from the test here.
    if (system("command -v gnuplot > /dev/null 2>&1") != 0)
        FAIL() << "gnuplot is not installed (scripts/setup.sh installs it)";
    ScratchDir dir;
    // gnuplot takes everything from the # onwards as a comment, so the node names at the line ends
    // do not disturb the numeric columns.
    dir.write("flt.iirmax",
              "# Estimated maximal input signal = 31128.7\n"
              "     100  13.3018  31128.7   -2.49015   -7.63671   0.3120 95.00  6.68 #    in[0]  sumb[1]\n"
              " 547.723  11.0858  31128.7   -1.90739   -52.3164   0.9937 95.00  6.53 #    in[0]  sumb[1]\n"
              "    3000  84.5747  31128.7   -37.1518    8.36239   8.8003 95.00  0.48 #    in[0]  sumb[1]\n"
              "# Maximal input signal = 31128.3\n");
    iir_run();
    in.gnuterm[0].commands = "set terminal pngcairo size 600,400\n";
    // Only the png terminal is selected, so the scripts contain no screen plot that would need a
    // display or a key press.
    circ.gnuterm = {0};
    circ.gnufile = {dir.file("flt.png")};
    circ.ngnuterm = 1;
    FILE *gain = fopen(dir.file("flt.iirgnu").c_str(), "w");
    FILE *range = fopen(dir.file("flt.iimgnu").c_str(), "w");
    ASSERT_TRUE(gain && range);
    iirgnu_gain(gain, "flt.iirmax");
    iirgnu_range(range, "flt.iirmax");
    // Closing flushes the buffered text; gnuplot, started below as another process, might
    // otherwise read an incomplete script.
    fclose(gain);
    fclose(range);
    for (const char *name : {"flt.iirgnu", "flt.iimgnu"}) {
        std::string out;
        // gnuplot can print a warning and still exit with 0. Merging stderr into the output lets
        // the next check catch that, and the empty stdin keeps it from waiting for input.
        EXPECT_EQ(dir.run(std::string("gnuplot ") + name + " 2>&1 < /dev/null", &out), 0) << name;
        EXPECT_EQ(out, "") << name;
    }
    for (const char *name : {"flt-1.png", "flt-2.png"}) {
        struct stat st;
        ASSERT_EQ(stat(dir.file(name).c_str(), &st), 0) << name;
        EXPECT_GT(st.st_size, 1000) << name;
    }
}

}  // namespace
