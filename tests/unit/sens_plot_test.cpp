// The sensitivity plot: the curves the sensitivity table keeps against the
// closed form of an RC low-pass, their data file, and gnuplot drawing them.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>

#include "circuit/circuit.h"
#include "common/sens_table.h"
#include "common/settings.h"
#include "reader_harness.h"
#include "report/sens_plot.h"
#include "report_support.h"
#include "scratch_dir.h"

namespace {

using cplx = std::complex<double>;
constexpr double kTwoPi = 2 * 3.14159265358979323846;

double r_value = 1e3, c_value = 100e-9;

cplx lowpass(double f) { return 1.0 / cplx(1, kTwoPi * f * r_value * c_value); }

// Updates the table for R and C of the low-pass at 31 frequencies from
// 10 Hz to 100 kHz, keeping at most `keep` points.
void sweep(size_t keep)
{
    reset_run();
    in.sens_eps = 1e-6;
    r_value = 1e3, c_value = 100e-9;
    sens_clear();
    sens_add("r1", {&r_value});
    sens_add("c1", {&c_value});
    sens_keep_curves(keep);
    circ.ftype = 2;
    for (int i = 0; i <= 30; i++) {
        const double f = 10 * std::pow(10, i / 7.5);
        sens_update(f, lowpass(f), [f] { return lowpass(f); });
    }
}

TEST(SensPlot, CurvesAreTheRelativeSensitivityAtEveryFrequency)
{
    // d ln H / d ln R = -j w RC / (1 + j w RC): |R| = x / sqrt(1 + x^2) with
    // x = w R C, the same for C.
    sweep(1000);
    ASSERT_TRUE(sens_plot_wanted());
    for (const SensEntry &e : sens_entries()) {
        ASSERT_EQ(e.curve.size(), 31u) << e.name;
        for (const auto &p : e.curve) {
            const double x = kTwoPi * p.first * 1e3 * 100e-9;
            EXPECT_NEAR(p.second, x / std::sqrt(1 + x * x), 1e-6) << e.name << " " << p.first;
        }
    }
    // Kept no further than asked; none without asking.
    sweep(5);
    EXPECT_EQ(sens_entries()[0].curve.size(), 5u);
    sweep(0);
    EXPECT_TRUE(sens_entries()[0].curve.empty());
    EXPECT_FALSE(sens_plot_wanted());
}

TEST(SensPlot, DataFileAndGnuplotDrawItWithoutAComplaint)
{
    ScratchDir dir;
    sweep(1000);
    const int t = add_terminal("png", "set terminal pngcairo size 600,400\n", "png");
    circ.gnuterm = {t};
    circ.gnufile = {"lp.png"};
    circ.ngnuterm = 1;
    EXPECT_EQ(sens_plot_picture(0), "lp-sens.png");
    write_sens_plot_data("lp.sensplot");
    std::istringstream in(dir.read("lp.sensplot"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "#          f [Hz] r1 c1");
    int rows = 0;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        double f, r, c;
        ASSERT_TRUE(static_cast<bool>(row >> f >> r >> c)) << line;
        EXPECT_NEAR(r, sens_entries()[0].curve[rows].second, 1e-9);
        rows++;
    }
    EXPECT_EQ(rows, 31);
    dir.write("lp-sens.gnu", written([](FILE *fp) { write_sens_plot(fp, "lp.sensplot"); }));
    const std::string file = dir.read("lp-sens.gnu");
    EXPECT_NE(file.find("set logscale x\n"), std::string::npos);
    EXPECT_NE(file.find("set logscale y\n"), std::string::npos);  // every value positive
    EXPECT_NE(file.find("'lp.sensplot' using 1:2 title 'r1' w l lt 1 lw 2"), std::string::npos);
    EXPECT_NE(file.find("'lp.sensplot' using 1:3 title 'c1' w l lt 2 lw 2"), std::string::npos);
    std::string out;
    EXPECT_EQ(dir.run("gnuplot lp-sens.gnu 2>&1 < /dev/null", &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_GT(dir.read("lp-sens.png").size(), 1000u);
}

}  // namespace
