#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "circuit/circuit_setup.h"
#include "circuit/nodal_matrix.h"
#include "circuit/sweep.h"
#include "circuit/refinement.h"
#include "circuit_fixture.h"
#include "common/options.h"
#include "common/result_table.h"
#include "common/settings.h"
#include "exact_circuit.h"
#include "random_circuit.h"
#include "run/setup_count.h"
#include "scratch_dir.h"
#include "sweep_harness.h"

using namespace fixture;
using cd = std::complex<double>;

namespace {

const double kPi = 3.14159265358979323846;

// Runs the final sweep into a temporary result file, without the progress
// display unless asked for; returns what was written.
std::string run_sweep(bool progress = false)
{
    opt.perl1 = progress ? 0 : 1;
    setup_count();
    FILE *f = tmpfile();
    EXPECT_NE(f, nullptr);
    compute(f);
    rewind(f);
    std::string text;
    int c;
    while ((c = getc(f)) != EOF)
        text += static_cast<char>(c);
    fclose(f);
    return text;
}

double cell(int row, int col)
{
    return restab[static_cast<size_t>(row) * circ.ncols + col];
}

// H(f) of an RC low-pass.
cd rc_lowpass(double r, double c, double f)
{
    return 1.0 / cd(1, 2 * kPi * f * r * c);
}

// An RC low-pass from in to out.
void rc(double r, double c)
{
    start();
    uinput("in");
    fixture::r("r1", r, "in", "out");
    fixture::c("c1", c, "out", "gnd");
}

}  // namespace

TEST(Sweep, RcLowPassAtItsCornerIsMinus3dBAndMinus45Degrees)
{
    double fc = 1 / (2 * kPi * 1e3 * 1e-6);
    rc(1e3, 1e-6);
    freq(2, fc / 10, fc * 10, 2);
    uout("out", {OT_DB, OT_DEG});
    run_sweep();
    ASSERT_EQ(circ.ncols, 3);
    EXPECT_NEAR(cell(1, 0), fc, 1e-9 * fc);
    EXPECT_NEAR(cell(1, 1), -3.0103, 5e-5);
    EXPECT_NEAR(cell(1, 2), -45, 1e-9);
    for (int i = 0; i < 3; i++) {
        cd h = rc_lowpass(1e3, 1e-6, cell(i, 0));
        EXPECT_NEAR(cell(i, 1), 20 * log10(std::abs(h)), 1e-12);
        EXPECT_NEAR(cell(i, 2), std::arg(h) * 180 / kPi, 1e-10);
    }
}

TEST(Sweep, WideLogSweepIsRightAcrossReorderings)
{
    // Twelve decades: the matrix is ordered anew once per decade and
    // refactored in between.
    rc(1e3, 1e-9);
    freq(2, 1e-3, 1e9, 120);
    uout("out", {OT_RE, OT_IM});
    run_sweep();
    for (int i = 0; i <= 120; i++) {
        double f = cell(i, 0);
        EXPECT_NEAR(f, 1e-3 * pow(10, i / 10.0), 1e-12 * f) << i;
        cd h = rc_lowpass(1e3, 1e-9, f);
        EXPECT_NEAR(cell(i, 1), h.real(), 1e-14) << f;
        EXPECT_NEAR(cell(i, 2), h.imag(), 1e-14) << f;
    }
}

TEST(Sweep, LinearSweepStepsEvenlyFromFminToFmax)
{
    rc(1e3, 1e-6);
    freq(1, 0, 1e3, 4);
    uout("out", {OT_ABS});
    std::string table = run_sweep();
    const double want[] = {0, 250, 500, 750, 1000};
    for (int i = 0; i < 5; i++)
        EXPECT_DOUBLE_EQ(cell(i, 0), want[i]);
    EXPECT_EQ(cell(0, 1), 1);  // the capacitor is open at 0 Hz
    EXPECT_EQ(table.substr(0, 35), "               0                1 \n");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 5);
}

TEST(Sweep, GroupDelayBelongsToTheOutputThatAsksForIt)
{
    // Two low-passes with different corners; only the first carries gdel.
    double r1 = 1e3, c1 = 1e-6, r2 = 1e3, c2 = 1e-8;
    start();
    uinput("in");
    r("r1", r1, "in", "a");
    c("c1", c1, "a", "gnd");
    r("r2", r2, "in", "b");
    c("c2", c2, "b", "gnd");
    freq(2, 10, 1e4, 30);
    uout("a", {OT_GDEL});
    uout("b", {OT_DEG});
    run_sweep();
    // The finite difference of the phase of output a between neighbouring
    // points, the first one against 0.9999 fmin.
    double fprev = 0.9999 * 10;
    for (int i = 0; i <= 30; i++) {
        double f = cell(i, 0);
        double dphi = std::arg(rc_lowpass(r1, c1, f)) - std::arg(rc_lowpass(r1, c1, fprev));
        EXPECT_NEAR(cell(i, 1), -dphi / (f - fprev) / (2 * kPi), 1e-9 * r1 * c1) << f;
        fprev = f;
    }
}

TEST(Sweep, SingleFrequencyGroupDelayIsFiniteAndUsesTheMatrixOfFmin)
{
    // At 1 Hz the group delay of the low-pass is close to RC; the value of
    // the row must be that of exactly 1 Hz, not of the preparing point.
    ScratchDir scratch;
    rc(1e3, 1e-6);
    freq(2, 1, 1, 0);
    uout("out", {OT_GDEL, OT_RE});
    testing::internal::CaptureStdout();
    run_sweep();
    std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::isfinite(cell(0, 1)));
    EXPECT_NEAR(cell(0, 1), 1e-3, 1e-6);
    EXPECT_NEAR(cell(0, 2), rc_lowpass(1e3, 1e-6, 1).real(), 1e-15);
    EXPECT_NE(dump.find("U[out]="), std::string::npos);
}

TEST(Sweep, DelaysAtZeroHertzAreTheirLimits)
{
    // An RC low-pass delays by RC near 0 Hz: the phase delay -arg(H)/(2 pi f)
    // and the group delay both tend to RC.  A high-pass has no value at
    // 0 Hz and so no phase delay there.
    const double r1 = 1e3, c1 = 1e-6;
    rc(r1, c1);
    freq(1, 0, 1e3, 4);
    uout("out", {OT_PDEL, OT_GDEL});
    run_sweep();
    EXPECT_NEAR(cell(0, 1), r1 * c1, 1e-6 * r1 * c1);
    EXPECT_NEAR(cell(0, 2), r1 * c1, 1e-6 * r1 * c1);
    for (int i = 1; i <= 4; i++) {
        const double f = cell(i, 0);
        EXPECT_NEAR(cell(i, 1), -std::arg(rc_lowpass(r1, c1, f)) / (2 * kPi * f), 1e-15) << f;
    }

    start();
    uinput("in");
    c("c1", c1, "in", "out");
    r("r1", r1, "out", "gnd");
    freq(1, 0, 1e3, 2);
    uout("out", {OT_PDEL, OT_RE});
    run_sweep();
    EXPECT_TRUE(std::isnan(cell(0, 1)));
    EXPECT_EQ(cell(0, 2), 0);
    EXPECT_TRUE(std::isfinite(cell(1, 1)));
}

TEST(Sweep, InputImpedanceOfAKnownNetwork)
{
    // 100 Ohm in series with 1 kOhm || 1 uF.
    start();
    uinput("in");
    r("r1", 100, "in", "a");
    r("r2", 1e3, "a", "gnd");
    c("c1", 1e-6, "a", "gnd");
    freq(2, 10, 1e5, 8);
    zin({OT_RE, OT_IM});
    run_sweep();
    for (int i = 0; i <= 8; i++) {
        double f = cell(i, 0);
        cd z = 100.0 + 1e3 / cd(1, 2 * kPi * f * 1e3 * 1e-6);
        EXPECT_NEAR(cell(i, 1), z.real(), 1e-12 * std::abs(z)) << f;
        EXPECT_NEAR(cell(i, 2), z.imag(), 1e-12 * std::abs(z)) << f;
    }
}

TEST(Sweep, InputImpedanceOfAFloatingInput)
{
    // 1 kOhm between the terminals, 10 kOhm from each to ground: 1k || 20k.
    start();
    uinput2("a", "b");
    r("r1", 1e3, "a", "b");
    r("r2", 1e4, "a", "gnd");
    r("r3", 1e4, "b", "gnd");
    freq(1, 1e3, 1e3, 1);
    zin({OT_RE, OT_IM});
    run_sweep();
    EXPECT_NEAR(cell(0, 1), 1e3 * 2e4 / 2.1e4, 1e-9);
    EXPECT_NEAR(cell(0, 2), 0, 1e-9);
}

TEST(Sweep, CurrentInputGivesVoltsPerAmpere)
{
    // 1 A into 2 kOhm || 1 uF.
    start();
    iinput("a");
    r("r1", 2e3, "a", "gnd");
    c("c1", 1e-6, "a", "gnd");
    freq(1, 100, 100, 1);
    uout("a", {OT_RE, OT_IM});
    zin({OT_RE, OT_IM});
    run_sweep();
    cd z = 2e3 / cd(1, 2 * kPi * 100 * 2e3 * 1e-6);
    EXPECT_NEAR(cell(0, 1), z.real(), 1e-9);
    EXPECT_NEAR(cell(0, 2), z.imag(), 1e-9);
    EXPECT_NEAR(cell(0, 3), z.real(), 1e-9);
    EXPECT_NEAR(cell(0, 4), z.imag(), 1e-9);
}

TEST(Sweep, InputFactorWithItsSignScalesEveryOutput)
{
    rc(1e3, 1e-6);
    circ.factor = 2.5;
    circ.factorsign = -1;
    freq(1, 100, 100, 1);
    uout("out", {OT_RE, OT_IM});
    zin({OT_RE, OT_IM});
    run_sweep();
    cd h = -2.5 * rc_lowpass(1e3, 1e-6, 100);
    cd z = -2.5 * (1e3 + 1.0 / cd(0, 2 * kPi * 100 * 1e-6));
    EXPECT_NEAR(cell(0, 1), h.real(), 1e-14);
    EXPECT_NEAR(cell(0, 2), h.imag(), 1e-14);
    EXPECT_NEAR(cell(0, 3), z.real(), 1e-9);
    EXPECT_NEAR(cell(0, 4), z.imag(), 1e-9);
}

TEST(Sweep, InputImpedanceWithZeroInputCurrentIsFatal)
{
    start();
    uinput("in");
    c("c1", 1e-6, "in", "gnd");
    freq(1, 0, 1, 1);
    zin({OT_ABS});
    EXPECT_EQ(fatal_text([] { run_sweep(); }), "zin: input current is zero");
}

TEST(Sweep, NodeWithOneTerminalDrawsTheErcWarning)
{
    rc(1e3, 1e-6);
    r("r2", 1e3, "out", "dangling");
    freq(1, 1, 2, 1);
    uout("out", {OT_DB});
    WarningCapture w;
    run_sweep();
    EXPECT_EQ(w.text(), "#** ERC Warning : node 'dangling' less than 2 currents\n");
}

TEST(Sweep, ProgressDisplayInAFileIsOneLineAtTheEnd)
{
    rc(1e3, 1e-6);
    freq(1, 1, 2, 1);
    uout("out", {OT_DB});
    in.pstep = 1e9;
    testing::internal::CaptureStdout();
    run_sweep(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "computing output:  100%\n\n");
}

TEST(Sweep, FollowerOfARealOpampInTheSweep)
{
    start();
    uinput("in");
    op("op1", 1e5, 1e6, "in", "out", "out");
    r("rl", 1e3, "out", "gnd");
    freq(2, 1e3, 1e7, 4);
    uout("out", {OT_RE, OT_IM});
    run_sweep();
    for (int i = 0; i <= 4; i++) {
        double f = cell(i, 0);
        cd a = 1e5 / cd(1, f * 1e5 / 1e6);
        cd want = a / (1.0 + a);
        EXPECT_NEAR(cell(i, 1), want.real(), 1e-12) << f;
        EXPECT_NEAR(cell(i, 2), want.imag(), 1e-12) << f;
    }
}

TEST(Sweep, FrequenciesTheSolverCannotMakeAccurateAreNotedInTheirRowsAndWarnedOnce)
{
    // A random circuit: a floating input, two op-amps of gain 1e9 and one
    // of 1.2e4 between coupled coils.  At some frequencies its matrix is so
    // near singular that not even exact residuals make every node voltage
    // accurate; there, and only there, the rows carry a note whose estimate
    // covers the error against the exact solution, and the run warns once.
    const std::string input =
        "r r1 9575460.7776244245 n1 gnd\n"
        "l l2 2.6724329318901024e-05 n2 n1\n"
        "r r3 1.7076343172420752 n3 n1\n"
        "c c4 9.8626290233462211e-10 n4 n3\n"
        "r r5 31621.903414637291 n5 n2\n"
        "r r6 2067.8073869815994 n6 n5\n"
        "l l7 0.039197687757677853 n7 n4\n"
        "r r8 7150.0117296882954 n8 n6\n"
        "c0805 c9 6.8395634327347418e-06 n7 n3\n"
        "op op10 ideal n6 n4 n8\n"
        "op op11 ideal n6 n4 n5\n"
        "op op12 slow n8 n6 n2\n"
        "m m13 0.67967368642235459 l2 l7\n"
        "uinput n3 n7 50\n"
        "freq log 51.532236741010678 3783.7413797776967 17\n"
        "uoutput all:re:im\n";
    SweepOutcome s = sweep_text(input, random_circuit::library());
    ASSERT_EQ(s.fatal, "");
    const double m = circ.factorsign * circ.factor * circ.ufactor;
    int inaccurate = 0, noted = 0;
    for (int i = 0; i < res_rows(); i++) {
        const double f = s.cell(i, 0);
        const auto x = exact_circuit::solution(f);
        ASSERT_FALSE(x.empty());
        double xmax = 0;
        for (const auto &v : x)
            xmax = std::max(xmax, std::abs(v));
        double error = 0;
        for (int k = 0; k < circ.nnodes; k++) {
            const cd want = m * x[circ.ncomp + k];
            const cd got(s.cell(i, 1 + 2 * k), s.cell(i, 2 + 2 * k));
            error = std::max(error, std::abs(got - want) /
                                        std::max(std::abs(want), kNegligibleUnknown * std::abs(m) * xmax));
        }
        const double note = exact_circuit::noted_accuracy(s.table, f);
        noted += note > 0;
        if (error > 1e-9) {
            inaccurate++;
            EXPECT_GE(10 * note, error) << "at " << f << " Hz";
        }
    }
    EXPECT_GT(inaccurate, 0) << "the circuit is here for its inaccurate frequencies";
    EXPECT_GE(noted, inaccurate);
    int warnings = 0;
    for (const std::string &w : s.warnings)
        if (w.rfind("WARNING: at ", 0) == 0) {
            warnings++;
            EXPECT_NE(w.find("(see the '#!!' notes in the result table)"), std::string::npos) << w;
        }
    EXPECT_EQ(warnings, 1);
}
