// The solver object of one caller: no solution outlives a change of the
// model or of the matrix kind, and the reorder window reaches upward, or
// both ways for the margin search.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "circuit/frequency_solver.h"
#include "circuit/nodal_matrix.h"
#include "circuit_fixture.h"
#include "run/setup_count.h"
#include "scratch_dir.h"

using namespace fixture;
using cd = std::complex<double>;

namespace {

const double kPi = 3.14159265358979323846;

TEST(FrequencySolver, AChangedValueAtTheSameFrequencyGivesTheNewAnswer)
{
    ScratchDir scratch;  // the matrix dump of a one-frequency sweep lands here
    // At the corner of R = 1k, C = 1u, |H| = 1/sqrt(2); with R = 2k at the
    // same frequency, |H| = 1/sqrt(1 + 4).
    rc_lowpass(1e3, 1e-6);
    setup_count();
    const double fc = 1 / (2 * kPi * 1e3 * 1e-6);
    FrequencySolver solver(SPA_TF_VOLTAGE);
    EXPECT_NEAR(std::abs(solver.solve(fc)[vidx("out")]), 1 / std::sqrt(2.0), 1e-12);
    circ.rlist[0].value = 2e3;
    EXPECT_NEAR(std::abs(solver.solve(fc)[vidx("out")]), 1 / std::sqrt(5.0), 1e-12);
    // Right after an ordering at that frequency too.
    circ.rlist[0].value = 1e3;
    solver.order_at(fc);
    circ.rlist[0].value = 3e3;
    EXPECT_NEAR(std::abs(solver.solve(fc)[vidx("out")]), 1 / std::sqrt(10.0), 1e-12);
}

TEST(FrequencySolver, TheMatrixKindCanChangeBetweenTwoSolvesAtOneFrequency)
{
    ScratchDir scratch;  // the matrix dump of a one-frequency sweep lands here
    // r1 = r2 = 1k in series to ground.  A 1 V source at in gives 0.5 V at
    // mid; a source of one scaled current unit (1/rscale = 1 mA) gives 1 V
    // there, and its transposed solve (the transfer from every equation to
    // mid) differs from both.
    start();
    uinput("in");
    r("r1", 1e3, "in", "mid");
    r("r2", 1e3, "mid", "gnd");
    freq(1, 1e3, 1e3, 0);
    uout("mid", {OT_RE});
    setup_count();
    ASSERT_DOUBLE_EQ(circ.rscale, 1e3);
    const double f = 1e3;
    FrequencySolver solver(SPA_TF_VOLTAGE);
    EXPECT_NEAR(solver.solve(f)[vidx("mid")].real(), 0.5, 1e-14);
    solver.set_kind(SPA_TF_CURRENT);
    EXPECT_NEAR(solver.solve(f)[vidx("mid")].real(), 1.0, 1e-14);
    solver.set_kind(SPA_TF_VOLTAGE);
    EXPECT_NEAR(solver.solve(f)[vidx("mid")].real(), 0.5, 1e-14);
    // Another solver in between, in another kind, changes nothing for
    // this one.
    FrequencySolver other(SPA_TF_CURRENT);
    EXPECT_NEAR(other.solve(f)[vidx("mid")].real(), 1.0, 1e-14);
    EXPECT_NEAR(solver.solve(f)[vidx("mid")].real(), 0.5, 1e-14);
}

TEST(FrequencySolver, TheWindowReachesUpwardOrBothWays)
{
    ScratchDir scratch;  // the matrix dump of a one-frequency sweep lands here
    rc_lowpass(1e3, 1e-6);
    setup_count();
    struct Case {
        const char *name;
        FrequencySolver::Window window;
        double freqs[5];
        int orderings;  // expected full orderings over the five solves
    };
    // With in.spa_reorder = 10: 100 orders, 900 and 1000 lie inside its
    // window, 1001 leaves it upward, 50 lies below 1001 / 10.
    const Case cases[] = {
        {"upward", FrequencySolver::Window::Upward, {100, 900, 1000, 1001, 50}, 2},
        {"both ways", FrequencySolver::Window::BothWays, {100, 900, 1000, 1001, 50}, 3},
        {"both ways, inside", FrequencySolver::Window::BothWays, {100, 11, 999, 10.5, 50}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FrequencySolver solver(SPA_TF_VOLTAGE, 0, c.window);
        const int before = spa.m->orderings();
        for (double f : c.freqs) {
            const cd h = solver.solve(f)[vidx("out")];
            // Every solve is right, ordered or refactored.
            const cd want = 1.0 / cd(1, 2 * kPi * f * 1e3 * 1e-6);
            EXPECT_NEAR(std::abs(h - want), 0, 1e-13) << f;
        }
        EXPECT_EQ(spa.m->orderings() - before, c.orderings);
    }
    // restart() makes the next solve order anew, wherever it lies.
    FrequencySolver solver(SPA_TF_VOLTAGE);
    solver.solve(100);
    const int before = spa.m->orderings();
    solver.solve(200);
    solver.restart();
    solver.solve(200);
    EXPECT_EQ(spa.m->orderings() - before, 1);
    EXPECT_EQ(solver.reorder_frequency(), 200);
}

}  // namespace
