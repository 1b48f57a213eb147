#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "circuit/circuit_setup.h"
#include "circuit/frequency_solver.h"
#include "circuit/nodal_matrix.h"
#include "circuit/opamp_model.h"
#include "circuit/unknowns.h"
#include "circuit_fixture.h"
#include "common/settings.h"
#include "run/setup_count.h"
#include "scratch_dir.h"

using namespace fixture;
using cd = std::complex<double>;

namespace {

const double kPi = 3.14159265358979323846;

// The solution of the last solve().
std::vector<cd> sol;

// Orders, factors and solves the matrix of the set-up circuit at f.
void solve(double f, int mode = SPA_TF_VOLTAGE, int k = 0)
{
    FrequencySolver solver(mode, k);
    sol = solver.solve(f);
}

// How many handles were obtained for entry (i, j) of the matrix.
int registrations(int i, int j)
{
    return static_cast<int>(std::count(spa.nij.begin(), spa.nij.end(), std::make_pair(i, j)));
}

// The value of entry (i, j) as the matrix holds it: the sum of its stamps.
cd entry_value(int i, int j)
{
    for (size_t k = 0; k < spa.nij.size(); k++)
        if (spa.nij[k] == std::make_pair(i, j))
            return *spa.handles[k];
    ADD_FAILURE() << "no entry " << i << ", " << j;
    return 0;
}

cd v(const char *node)
{
    return sol[vidx(node)];
}

// Runs `f` in a scratch directory, so that files it writes do not land in
// the build tree.
template <class F>
void in_temp_dir(F f)
{
    ScratchDir scratch;
    f();
}

}  // namespace

TEST(NodalMatrix, NumbersComponentCurrentsThenNodesThenTheSource)
{
    // 2 R, 1 C, 1 op-amp, 4 nodes: 2 + 1 + 1 + 4 + 1 = 9 unknowns.
    start();
    uinput("in");
    r("r1", 1e3, "in", "m");
    r("r2", 1e4, "m", "out");
    c("c1", 1e-9, "out", "x");
    op("op1", 1e5, 1e6, "gnd", "m", "out");
    freq(2, 10, 1e3, 2);
    uout("out", {OT_DB});
    setup_count();
    EXPECT_EQ(circ.nunk, 9);
    EXPECT_EQ(circ.nfdep, 2);
    EXPECT_EQ(circ.ncomp, 4);
    // The handles sit at the rows and columns of that numbering.
    EXPECT_EQ(circ.clist[0].h[0], spa.m->element(0, 0));
    EXPECT_EQ(circ.oplist[0].h[2], spa.m->element(1, 4 + 2));  // op row, node out
    EXPECT_EQ(circ.rlist[0].h[0], spa.m->element(2, 2));
    EXPECT_EQ(circ.rlist[1].h[0], spa.m->element(3, 3));
    EXPECT_EQ(circ.rlist[0].h[1], spa.m->element(2, 4));      // r1 row, node in
    EXPECT_EQ(spa.hin[0], spa.m->element(8, 8));
    EXPECT_EQ(spa.hin[1], spa.m->element(8, 4));
    // Terminals counted per node: in (r1, source), m (r1, r2, op -), out
    // (r2, c1, op output), x (c1).
    EXPECT_EQ(circ.nodelist[nodenr1("in")].ncur, 2);
    EXPECT_EQ(circ.nodelist[nodenr1("m")].ncur, 3);
    EXPECT_EQ(circ.nodelist[nodenr1("out")].ncur, 3);
    EXPECT_EQ(circ.nodelist[nodenr1("x")].ncur, 1);
}

TEST(NodalMatrix, ResistorBetweenTwoGroundsOnlyHasItsBranchEquation)
{
    start();
    uinput("a");
    r("r1", 1e3, "a", "gnd");
    r("r2", 1e3, "gnd", "gnd");
    freq(1, 1, 1, 1);
    uout("a", {OT_DB});
    setup_count();
    EXPECT_EQ(circ.rlist[1].h[1], nullptr);
    EXPECT_EQ(circ.rlist[1].h[4], nullptr);
    solve(1);
    EXPECT_EQ(sol[circ.nfdep + 1], cd(0));
    EXPECT_NEAR(std::abs(v("a") - 1.0), 0, 1e-15);
}

TEST(NodalMatrix, ParallelResistorsHaveTheirOwnHandlesAndEqualOpampInputsShareOne)
{
    start();
    uinput("a");
    r("r1", 1e3, "a", "b");
    r("r2", 1e3, "a", "b");
    r("r3", 1e3, "b", "gnd");
    op("op1", 1e5, 1e6, "b", "b", "o");
    r("r4", 1e3, "o", "gnd");
    freq(1, 1, 1, 1);
    uout("o", {OT_DB});
    WarningCapture w;
    setup_count();
    EXPECT_NE(circ.rlist[0].h[1], circ.rlist[1].h[1]);
    const int a = Unknowns::opamp(0), b = Unknowns::node(circ.oplist[0].nodep);
    EXPECT_EQ(registrations(a, b), 2);
    EXPECT_EQ(w.text().find("Several pointers"), std::string::npos);
    spa_fill(SPA_TF_VOLTAGE, 1, 0);
    EXPECT_EQ(entry_value(a, b), cd(0));
}

TEST(NodalMatrix, ElementWithBothEndsOnOneNodeIsWarnedAboutAndHasNoEffect)
{
    // A 1 kOhm resistor to ground plus a resistor from a to a: the input
    // impedance stays 1 kOhm.
    start();
    uinput("a");
    r("r1", 1e3, "a", "gnd");
    r("r2", 470, "a", "a");
    freq(1, 1, 1, 1);
    zin({OT_RE});
    WarningCapture w;
    setup_count();
    EXPECT_NE(w.text().find("#** WARNING: Several pointers to same location (i=1 j=2)"),
              std::string::npos)
        << w.text();
    solve(1);
    cd zin = circ.rscale * v("a") / sol[circ.nunk - 1];
    EXPECT_NEAR(zin.real(), 1e3, 1e-9);
    EXPECT_NEAR(zin.imag(), 0, 1e-9);
    EXPECT_EQ(sol[circ.nfdep + 1], cd(0));
}

TEST(NodalMatrix, CapacitorIsOpenAtZeroAndBelowTheTolerance)
{
    for (double f : {0.0, 1e-14}) {
        SCOPED_TRACE(f);
        start();
        uinput("a");
        r("r1", 1e3, "a", "b");
        c("c1", 1e-6, "b", "gnd");
        freq(1, f, f, 1);
        uout("b", {OT_DB});
        setup_count();
        solve(f);
        EXPECT_EQ(*circ.clist[0].h[0], cd(1));
        EXPECT_EQ(*circ.clist[0].h[1], cd(0));
        EXPECT_EQ(sol[0], cd(0));
        EXPECT_NEAR(std::abs(v("b") - 1.0), 0, 1e-15);
    }
}

TEST(NodalMatrix, PlainCapacitorOfZeroFaradIsOpenAtEveryFrequency)
{
    start();
    uinput("a");
    r("r1", 1e3, "a", "b");
    c("c1", 0, "b", "gnd");
    freq(1, 1e3, 1e3, 1);
    uout("b", {OT_DB});
    setup_count();
    solve(1e3);
    EXPECT_NEAR(std::abs(v("b") - 1.0), 0, 1e-15);
}

TEST(NodalMatrix, StampsMatchTheScaledImpedances)
{
    // Scales: rscale 1000, cscale 1e-6 (one capacitor of 1 uF), so
    // wscale 1000 and lscale 1.
    start();
    uinput("a");
    r("r1", 1e3, "a", "b");
    c("c1", 1e-6, "b", "gnd");
    c("c2", 1e-6, "b", "gnd", 4);
    l("l1", 2e-3, "b", "c");
    l("l2", 8e-3, "c", "gnd");
    m("k1", 0.5, 0, 1);
    freq(1, 1, 1, 1);
    uout("c", {OT_DB});
    setup_count();
    ASSERT_DOUBLE_EQ(circ.rscale, 1e3);
    ASSERT_DOUBLE_EQ(circ.cscale, 1e-6);
    ASSERT_DOUBLE_EQ(circ.lscale, 1);
    ASSERT_DOUBLE_EQ(circ.wscale, 1e3);
    double f = 1e3, w = 2 * kPi * f / 1e3;
    spa_fill(SPA_TF_VOLTAGE, f, 0);
    EXPECT_NEAR(std::abs(*circ.rlist[0].h[0] - 1.0), 0, 1e-15);
    EXPECT_EQ(*circ.rlist[0].h[1], cd(-1));
    EXPECT_EQ(*circ.rlist[0].h[2], cd(-1));
    EXPECT_EQ(*circ.rlist[0].h[3], cd(1));
    EXPECT_EQ(*circ.rlist[0].h[4], cd(1));
    // 1 uF at 1 kHz: -j 159.15 Ohm, scaled by 1/1000.
    EXPECT_NEAR(circ.clist[0].h[0]->imag(), -1 / (2 * kPi * 1e3 * 1e-6) / 1e3, 1e-15);
    EXPECT_EQ(circ.clist[0].h[0]->real(), 0);
    // The chip model: loss exp(ra ln C + rb), series L, parallel C.
    double loss = exp(in.c0805_ra * log(1e-6) + in.c0805_rb);
    double x = -1 / (2 * kPi * f * (1e-6 + in.c0805_c)) + 2 * kPi * f * in.c0805_l;
    EXPECT_NEAR(circ.clist[1].h[0]->real(), loss / 1e3, 1e-15);
    EXPECT_NEAR(circ.clist[1].h[0]->imag(), x / 1e3, 1e-15);
    EXPECT_NEAR(circ.llist[0].h[0]->imag(), w * 2e-3, 1e-15);
    // M = k sqrt(L1 L2) = 2 mH.
    EXPECT_NEAR(circ.mlist[0].h[0]->imag(), w * 2e-3, 1e-15);
    EXPECT_NEAR(circ.mlist[0].h[1]->imag(), w * 2e-3, 1e-15);
}

namespace {

// A 50 Ohm line with c = 100 pF/m (lp = 250 nH/m, v = 2e8 m/s), driven at
// port 1 and terminated in 50 Ohm at port 2; returns V2/V1 at f.
cd terminated_line(double len, double rl, double gl, double f)
{
    start();
    uinput("in");
    tr("t1", len, 50, 100e-12, rl, gl, 1e300, "in", "gnd", "out", "gnd");
    r("rl", 50, "out", "gnd");
    freq(1, f, f, 1);
    uout("out", {OT_DB});
    setup_count();
    solve(f);
    return v("out") / v("in");
}

}  // namespace

TEST(NodalMatrix, LosslessMatchedLineDelaysByItsElectricalLength)
{
    // beta l = 2 pi f l / v = 1 rad.
    double f = 2e8 / (2 * kPi);
    cd h = terminated_line(1, 0, 0, f);
    EXPECT_NEAR(std::abs(h), 1, 1e-12);
    EXPECT_NEAR(std::arg(h), -1, 1e-12);
}

TEST(NodalMatrix, SlightlyLossyLineAttenuatesAndKeepsItsPhase)
{
    double f = 2e8 / (2 * kPi);
    cd h = terminated_line(1, 0.1, 0, f);
    EXPECT_LT(std::abs(h), 1);
    EXPECT_GT(std::abs(h), 0.99);
    EXPECT_NEAR(std::arg(h), -1, 1e-3);
}

TEST(NodalMatrix, AttenuatingLinesOfAnyLengthAgreeWithTheLineEquations)
{
    // r = 2 kOhm/m and growing g take Re(gl) from 1.5 through the change of
    // stamp at 10 up to 4472; the input impedance must stay
    // Zc (RL + Zc tanh gl) / (Zc + RL tanh gl), also where the output is
    // far below anything representable, and V2/V1 = 1 / (cosh gl + Zc/RL
    // sinh gl) where it is.
    for (double g : {0.001, 0.049, 0.051, 1.0, 100.0, 1e4}) {
        double f = 1e6, len = 1, c = 100e-12, lp = 50 * 50 * c, rl = 50;
        cd jw(0, 2 * kPi * f);
        cd z = 2000.0 + jw * lp, y = g + jw * c;
        cd zc = std::sqrt(z / y), gl = len * std::sqrt(z * y);
        SCOPED_TRACE(gl.real());
        cd h = terminated_line(len, 2000, g, f);
        cd zin = circ.rscale * v("in") / sol[circ.nunk - 1];
        cd th = std::tanh(gl);
        EXPECT_NEAR(std::abs(zin / (zc * (rl + zc * th) / (zc + rl * th)) - 1.0), 0, 1e-13);
        if (gl.real() < 300) {
            cd want = 1.0 / (std::cosh(gl) + zc / rl * std::sinh(gl));
            EXPECT_NEAR(std::abs(h / want - 1.0), 0, 1e-12);
        }
    }
}

TEST(NodalMatrix, LosslessLineAtZeroHertzIsFatalAndNamesTheLine)
{
    start();
    uinput("in");
    tr("cable", 1, 50, 100e-12, 0, 0, 0, "in", "gnd", "out", "gnd");
    r("rl", 50, "out", "gnd");
    freq(1, 0, 1e6, 10);
    uout("out", {OT_DB});
    setup_count();  // fg = 0 is fine for a lossless line
    std::string e = fatal_text([] { solve(0); });
    EXPECT_NE(e.find("transmission line 'cable': characteristic impedance undefined at 0 Hz"),
              std::string::npos)
        << e;
}

TEST(NodalMatrix, LossyLineWithoutSkinEffectCornerIsFatal)
{
    start();
    uinput("in");
    tr("cable", 1, 50, 100e-12, 0.1, 0, 0, "in", "gnd", "out", "gnd");
    r("rl", 50, "out", "gnd");
    freq(1, 1e3, 1e6, 10);
    uout("out", {OT_DB});
    std::string e = fatal_text([] { setup_count(); });
    EXPECT_NE(e.find("transmission line 'cable'"), std::string::npos) << e;
    EXPECT_NE(e.find("fg > 0"), std::string::npos) << e;
}

TEST(NodalMatrix, FollowerGainIsAOverOnePlusA)
{
    start();
    uinput("in");
    op("op1", 1e5, 1e6, "in", "out", "out");
    r("rl", 1e3, "out", "gnd");
    freq(1, 1e5, 1e5, 1);
    uout("out", {OT_DB});
    setup_count();
    // (a, nodem) and (a, nodeo) are one entry holding 1/A + 1.
    const int row = Unknowns::opamp(0), o = Unknowns::node(circ.oplist[0].nodeo);
    EXPECT_EQ(registrations(row, o), 2);
    spa_fill(SPA_TF_VOLTAGE, 1e5, 0);
    EXPECT_EQ(entry_value(row, o), opigain(0, 1e5) + 1.0);
    solve(1e5);
    cd a = single_pole_gain(1e5, 1e6, 1e5);
    EXPECT_NEAR(std::abs(v("out") / (a / (1.0 + a)) - 1.0), 0, 1e-12);
}

TEST(NodalMatrix, LoopGainModeHoldsTheTestedOutputAtOneVolt)
{
    // Inverting amplifier, gain -10; the op-amp under test is replaced by a
    // 1 V source at its output.
    start();
    uinput("in");
    r("r1", 1e3, "in", "m");
    r("r2", 1e4, "m", "out");
    op("op1", 1e5, 1e6, "gnd", "m", "out");
    freq(1, 1e3, 1e3, 1);
    uout("out", {OT_DB});
    setup_count();
    solve(1e3, SPA_LOOP_GAIN, 0);
    EXPECT_DOUBLE_EQ(v("out").real(), 1);
    EXPECT_DOUBLE_EQ(v("out").imag(), 0);
    // The 50 Ohm source impedance stays in the circuit: divider
    // (r1 + 50) / (r1 + 50 + r2).
    EXPECT_NEAR(v("m").real(), 1050.0 / 11050.0, 1e-12);
}

TEST(NodalMatrix, RightHandSideOfEachMode)
{
    start();
    uinput("in");
    r("r1", 1e3, "in", "m");
    op("op1", 1e5, 1e6, "gnd", "m", "out");
    r("r2", 1e3, "out", "m");
    freq(1, 1e3, 1e3, 1);
    uout("out", {OT_DB});
    setup_count();
    struct Case {
        int mode, noisemode, noisenode, noisecomp, row;
    };
    const Case cases[] = {
        {SPA_TF_VOLTAGE, 0, -2, -2, circ.nunk - 1},
        {SPA_TF_CURRENT, 0, -2, -2, circ.nunk - 1},
        {SPA_LOOP_GAIN, 0, -2, -2, 0},
        {SPA_NOISE, 1, nodenr1("m"), -2, circ.ncomp + nodenr1("m")},
        {SPA_NOISE, 2, -2, 2, 2},
    };
    for (const Case &c : cases) {
        circ.noisemode = c.noisemode;
        circ.noisenode = c.noisenode;
        circ.noisecomp = c.noisecomp;
        std::vector<cd> rhs(circ.nunk, 7.0);
        spa_rhs(c.mode, 0, rhs);
        for (int i = 0; i < circ.nunk; i++)
            EXPECT_EQ(rhs[i], cd(i == c.row ? 1 : 0)) << "mode " << c.mode << " row " << i;
    }
    circ.noisemode = 3;
    std::vector<cd> rhs(circ.nunk);
    EXPECT_EQ(fatal_text([&] { spa_rhs(SPA_NOISE, 0, rhs); }), "spa_rhs noisemode");
    EXPECT_EQ(fatal_text([&] { spa_rhs(5, 0, rhs); }), "spa_rhs mode");
    EXPECT_EQ(fatal_text([] { spa_fill(0, 1, 0); }), "spa_fill mode");
    EXPECT_EQ(fatal_text([] { spa_fill(5, 1, 0); }), "spa_fill mode");
}

TEST(NodalMatrix, FloatingInputDrivesTheDifferenceOfItsTerminals)
{
    // 1 V between a and b; the loop a - r1 - ground - r2 - b carries
    // 1 V / 4 kOhm.
    start();
    uinput2("a", "b");
    r("r1", 1e3, "a", "gnd");
    r("r2", 3e3, "b", "gnd");
    freq(1, 1, 1, 1);
    uout("a", {OT_DB});
    setup_count();
    solve(1);
    EXPECT_NEAR(std::abs(v("a") - v("b") - 1.0), 0, 1e-15);
    // The same current flows through both resistors: V(a) = 0.25, V(b) = -0.75.
    EXPECT_NEAR(v("a").real(), 0.25, 1e-15);
    EXPECT_NEAR(v("b").real(), -0.75, 1e-15);
}

TEST(NodalMatrix, InconsistentCircuitsEndTheRun)
{
    struct Case {
        const char *name;
        void (*build)();
        const char *error;
    };
    const Case cases[] = {
        {"op-amp output at ground",
         [] {
             uinput("a");
             r("r1", 1e3, "a", "gnd");
             op("op1", 1e5, 1e6, "a", "gnd", "gnd");
         },
         "opp->nodeo != GNDNODE"},
        {"floating input between a node and itself",
         [] {
             uinput2("a", "a");
             r("r1", 1e3, "a", "gnd");
         },
         "uinput: both terminals of the floating input are node 'a'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        c.build();
        freq(1, 1, 1, 1);
        uout("a", {OT_DB});
        EXPECT_EQ(fatal_text([] { setup_count(); }), c.error);
    }
}

TEST(NodalMatrix, SingularMatrixIsReportedWithItsFrequencyAndTheUndeterminedUnknown)
{
    struct Case {
        const char *name;
        void (*build)();
        double f;
        std::vector<std::string> errors;  // any of these
    };
    const Case cases[] = {
        {"node between two capacitors at 0 Hz (both open)",
         [] {
             uinput("a");
             c("c1", 1e-6, "a", "b");
             c("c2", 1e-6, "b", "gnd");
         },
         0,
         {"spa_order: the circuit matrix is singular at 0 Hz: node 'b' has no DC path"}},
        {"node between two capacitors of 0 F (open at every frequency)",
         [] {
             uinput("a");
             r("r1", 1e3, "a", "gnd");
             c("c1", 0, "a", "b");
             c("c2", 0, "b", "gnd");
         },
         1e3,
         {"spa_order: the circuit matrix is singular at 1 kHz: the voltage of node 'b' is not "
          "determined"}},
        {"loop of two coils at 0 Hz (either current is free)",
         [] {
             uinput("a");
             r("r1", 1e3, "a", "b");
             l("l1", 1e-3, "b", "gnd");
             l("l2", 1e-3, "b", "gnd");
         },
         0,
         {"spa_order: the circuit matrix is singular at 0 Hz: the current of inductor 'l1' is "
          "not determined",
          "spa_order: the circuit matrix is singular at 0 Hz: the current of inductor 'l2' is "
          "not determined"}},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        start();
        cs.build();
        freq(1, cs.f, 1e4, 1);
        uout("a", {OT_DB});
        setup_count();
        testing::internal::CaptureStderr();
        static double f;
        f = cs.f;
        std::string e = fatal_text([] { solve(f); });
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::find(cs.errors.begin(), cs.errors.end(), e), cs.errors.end()) << e;
        EXPECT_EQ(err.rfind("errcode=", 0), 0u) << err;
    }
}

TEST(NodalMatrix, HandleRegisterStopsAtTheBoundOfTheTableLimits)
{
    start();
    in.maxr = 100, in.maxc = 50, in.maxl = 10, in.maxm = 10, in.maxtr = 10, in.maxop = 25;
    // (100 R + 50 C + 10 L) 5 + 10 M 2 + 10 lines 14 + 25 op-amps 4 + 5 for the input.
    const int kPtr = 1065;
    ASSERT_EQ(table_limits().ptr, kPtr);
    circ.nunk = kPtr + 10;
    spa_create();
    for (int i = 0; i < kPtr; i++)
        spget1(i, i, 1);
    EXPECT_EQ(fatal_text([] { spget1(kPtr, kPtr, 1); }), "nijlist < MAXPTR");
}

TEST(NodalMatrix, ZeroStepSweepDumpsTheEquationsAndTheSolution)
{
    // r1 = 1 kOhm = rscale, so its scaled impedance is 1 and its scaled
    // current is 1 at 1 V.
    in_temp_dir([] {
        start();
        uinput("a");
        r("r1", 1e3, "a", "gnd");
        freq(1, 50, 50, 0);
        uout("a", {OT_DB});
        setup_count();
        testing::internal::CaptureStdout();
        solve(50);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out,
                  "\n"
                  "+(1 + 0i)*I_r1 +(-1 + 0i)*U_a  = (0 + 0i)\n"
                  "+(-1 + 0i)*I_r1 +(1 + 0i)*Iin  = (0 + 0i)\n"
                  "+(1 + 0i)*U_a  = (1 + 0i)\n"
                  "I[r1]=(1 + 0i)\n"
                  "U[a]=(1 + 0i)\n"
                  "Iin=(1 + 0i)\n");
        FILE *f = fopen("sparse.mat", "r");
        EXPECT_NE(f, nullptr);
        if (f)
            fclose(f);
    });
}

TEST(NodalMatrix, TransposedSolveSolvesTheTransposedSystem)
{
    // For any matrix, x^T (A y) = (A^T x)^T y; with y = A^-1 e_s and
    // x = A^-T e_j this gives y_j = x_s.
    start();
    uinput("in");
    r("r1", 1e3, "in", "m");
    c("c1", 1e-8, "m", "gnd");
    op("op1", 1e5, 1e6, "m", "out", "out");
    r("r2", 2e3, "out", "gnd");
    freq(1, 1e4, 1e4, 1);
    uout("out", {OT_DB});
    setup_count();
    solve(1e4);
    cd forward = v("out");
    std::vector<cd> x(circ.nunk, 0.0);
    x[vidx("out")] = 1;
    spa_tsol(x);
    EXPECT_NEAR(std::abs(x[circ.nunk - 1] - forward), 0, 1e-12);
}
