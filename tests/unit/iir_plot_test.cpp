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
    reset_globals();
    root.rmode = 2;
    opt.basename = "flt";
    circ.ftype = 2, circ.fmin = 100, circ.fmax = 3000, circ.fsteps = 4;
    degmin = -140;
    degmax = 10;
    const int png = add_terminal("png", "set terminal pngcairo\n", "png");
    const int wxt = add_terminal("wxt", "set terminal wxt\n");
    circ.gnuterm = {png, wxt};
    circ.gnufile = {"flt.png", ""};
    circ.gnumfile = {"flt@.png", ""};
    circ.ngnuterm = 2;
}

TEST(IirPlot, GainAndPhaseOfTheIntegerFilter)
{
    iir_run();
    EXPECT_EQ(iir_gain_plot_name(), "flt.iirgnu");
    const std::string file = written([](FILE *fp) { iirgnu_gain(fp, "flt.iirmax"); });
    EXPECT_EQ(file, "reset\n"
                    "set xrange[100:3000]\n"
                    "set logscale x\n"
                    "w(x)=180/pi*arg(x)\n"
                    "ww(x)=w(x)\n"
                    "wwp(x)=(w(x)>=0)?w(x):w(x)+360\n"
                    "wwm(x)=(w(x)<=0)?w(x):w(x)-360\n"
                    "abs2db(x)=20.*log10(abs(x))\n"
                    "db2abs(x)=10.**(x/20.)\n"
                    "i={0,1}\n"
                    "set xlabel \"Frequency [Hz]\"\n"
                    "set ylabel 'dB '\n"
                    "set y2label \"Phase [Degree]\"\n"
                    "set ytics nomirror\n"
                    "set y2tics nomirror\n"
                    "set y2tics -180,15,90\n"
                    "set my2tics 3\n"
                    "set y2range [-180:90]\n"
                    "set mxtics 10\n"
                    "set mytics 10\n"
                    "z(x,y)=x+i*y\n"
                    "set key outside\n"
                    "set nolog y\n"
                    "set terminal pngcairo\nset termoption noenhanced\n"
                    "set output 'flt-1.png'\n"
                    "plot\\\n"
                    "'flt.iirmax' using ($1):($4) axes x1y1 title 'IIRTEST abs' w l lt 1 lw 2,\\\n"
                    "'flt.iirmax' using ($1):($5) axes x1y2 title 'IIRTEST db' w l lt 2 lw 2\n"
                    "set terminal wxt\nset termoption noenhanced\n"
                    "replot\n"
                    "pause -1 \"Hit return to continue\"\n");
    // The main plot later reuses the rounded phase range.
    EXPECT_EQ(degrounded, 1);
}

// With a fit the measured data are drawn first, in dB and (complex data)
// with their phase; the line types of the filter's curves follow.
TEST(IirPlot, MeasuredDataOfAFitComeFirst)
{
    iir_run();
    circ.fit = 1;
    ke.datafile = "proto.out";
    ke.filetype = FT_DBDEG;
    std::string file = written([](FILE *fp) { iirgnu_gain(fp, "flt.iirmax"); });
    EXPECT_NE(file.find("db2abs(x)=10.**(x/20.)\n"
                        "cplx(x,y)=cos(y*pi/180)*db2abs(x)+i*sin(y*pi/180)*db2abs(x)\n"
                        "i={0,1}\n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("plot\\\n"
                        "'proto.out' using ($1):(abs2db(cplx($2,$3))) axes x1y1 title 'proto.out dB' w l lt 1 lw 2,\\\n"
                        "'proto.out' using ($1):(ww(cplx($2,$3))) axes x1y2 title 'proto.out Phase' w l lt 2 lw 2,\\\n"
                        "'flt.iirmax' using ($1):($4) axes x1y1 title 'IIRTEST abs' w l lt 3 lw 2,\\\n"
                        "'flt.iirmax' using ($1):($5) axes x1y2 title 'IIRTEST db' w l lt 4 lw 2\n"),
              std::string::npos)
        << file;

    iir_run();
    circ.fit = 1;
    ke.datafile = "m.dat";
    ke.filetype = FT_ABS;
    file = written([](FILE *fp) { iirgnu_gain(fp, "flt.iirmax"); });
    EXPECT_EQ(file.find("cplx"), std::string::npos);
    EXPECT_NE(file.find("plot\\\n"
                        "'m.dat' using ($1):(abs2db($2)) axes x1y1 title 'm.dat dB' w l lt 1 lw 2,\\\n"
                        "'flt.iirmax' using ($1):($4) axes x1y1 title 'IIRTEST abs' w l lt 2 lw 2,\\\n"),
              std::string::npos)
        << file;
}

TEST(IirPlot, LargestAndSmallestInputWithTheDistortion)
{
    iir_run();
    circ.ftype = 1;  // a linear axis: no logarithmic x
    EXPECT_EQ(iir_range_plot_name(), "flt.iimgnu");
    const std::string file = written([](FILE *fp) { iirgnu_range(fp, "a\"b.iirmax"); });
    EXPECT_EQ(file, "reset\n"
                    "set xrange[100:3000]\n"
                    "set logscale y\n"
                    "set nologscale y2\n"
                    "set ylabel \"Amplitude\"\n"
                    "set y2label \"THD at max [%]\"\n"
                    "set ytics nomirror\n"
                    "set y2tics nomirror\n"
                    "set mxtics 10\n"
                    "set mytics 10\n"
                    "set key outside\n"
                    "set terminal pngcairo\nset termoption noenhanced\n"
                    "set output 'flt-2.png'\n"
                    "plot\\\n"
                    "'a\"b.iirmax' using ($1):($3) axes x1y1 title 'Max Input signal' w l lt 1 lw 2,\\\n"
                    "'a\"b.iirmax' using ($1):($2) axes x1y1 title 'Min Input signal' w l lt 2 lw 2,\\\n"
                    "'a\"b.iirmax' using ($1):($6) axes x1y2 title 'THD @ Max Input' w l lt 3 lw 2\n"
                    "set terminal wxt\nset termoption noenhanced\n"
                    "replot\n"
                    "pause -1 \"Hit return to continue\"\n");
}

TEST(IirPlot, PlotFilesAreNumberedBeforeTheirSuffix)
{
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
    circ.ngnuterm = 0;
    EXPECT_EQ(fatal_text([] { written([](FILE *fp) { iirgnu_gain(fp, "x"); }); }),
              "circ.ngnuterm > 0");
    EXPECT_EQ(fatal_text([] { written([](FILE *fp) { iirgnu_range(fp, "x"); }); }),
              "circ.ngnuterm > 0");
}

// gnuplot draws both files from a maximum-input file without complaint.
TEST(IirPlot, GnuplotDrawsBothFiles)
{
    if (system("command -v gnuplot > /dev/null 2>&1") != 0)
        FAIL() << "gnuplot is not installed (scripts/setup.sh installs it)";
    ScratchDir dir;
    dir.write("flt.iirmax",
              "# Estimated maximal input signal = 31128.7\n"
              "     100  13.3018  31128.7   -2.49015   -7.63671   0.3120 95.00  6.68 #    in[0]  sumb[1]\n"
              " 547.723  11.0858  31128.7   -1.90739   -52.3164   0.9937 95.00  6.53 #    in[0]  sumb[1]\n"
              "    3000  84.5747  31128.7   -37.1518    8.36239   8.8003 95.00  0.48 #    in[0]  sumb[1]\n"
              "# Maximal input signal = 31128.3\n");
    iir_run();
    in.gnuterm[0].commands = "set terminal pngcairo size 600,400\n";
    circ.gnuterm = {0};
    circ.gnufile = {dir.file("flt.png")};
    circ.ngnuterm = 1;
    FILE *gain = fopen(dir.file("flt.iirgnu").c_str(), "w");
    FILE *range = fopen(dir.file("flt.iimgnu").c_str(), "w");
    ASSERT_TRUE(gain && range);
    iirgnu_gain(gain, "flt.iirmax");
    iirgnu_range(range, "flt.iirmax");
    fclose(gain);
    fclose(range);
    for (const char *name : {"flt.iirgnu", "flt.iimgnu"}) {
        std::string out;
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
