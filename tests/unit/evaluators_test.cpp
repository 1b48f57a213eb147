// The evaluators of circuit outputs, called on a solution outside any sweep
// (no result table exists), against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "circuit/evaluators.h"
#include "circuit/frequency_solver.h"
#include "circuit/nodal_matrix.h"
#include "circuit_fixture.h"
#include "common/result_table.h"
#include "run/setup_count.h"

using namespace fixture;
using cd = std::complex<double>;

namespace {

const double kPi = 3.14159265358979323846;
// 4kT at the settings' 25 degrees C, with the program's Boltzmann constant.
const double kFourKT = 4 * 1.38066e-23 * 298.16;

TEST(Evaluators, TransferFunctionsOfAnRcLowPass)
{
    // R = 1k from in to out, C = 100n from out to ground, input factor -2.
    start();
    uinput("in");
    r("r1", 1e3, "in", "out");
    c("c1", 100e-9, "out", "gnd");
    freq(2, 10, 1e5, 4);
    uout("out", {OT_DB});
    zin({OT_RE});
    circ.factor = 2;
    circ.factorsign = -1;
    setup_count();
    FrequencySolver solver(SPA_TF_VOLTAGE);
    for (double f : {10.0, 1591.5494309189535, 1e5}) {
        SCOPED_TRACE(f);
        const Solution &x = solver.solve(f);
        const cd zc = 1.0 / cd(0, 2 * kPi * f * 100e-9);
        const cd h = zc / (1e3 + zc);
        EXPECT_NEAR(std::abs(uoutput_value(x, nodenr1("out")) - -2.0 * h), 0, 1e-12);
        EXPECT_NEAR(std::abs(zin_value(x) - -2.0 * (1e3 + zc)), 0, 1e-9 * std::abs(1e3 + zc));
        // The current through r1 and c1 is the input current, 1 V / Zin.
        EXPECT_NEAR(std::abs(ioutput_value(x, curnr("r1")) - -2.0 / (1e3 + zc)), 0, 1e-15);
        EXPECT_NEAR(std::abs(ioutput_value(x, curnr("c1")) - -2.0 / (1e3 + zc)), 0, 1e-15);
        EXPECT_EQ(node_voltage(x, GNDNODE), cd(0));
    }
    EXPECT_TRUE(restab.empty());
}

TEST(Evaluators, FollowerDifferenceVoltageLoopGainAndMaximumInput)
{
    // A single-pole op-amp as a follower with 1k of load: the output is
    // A/(1 + A) of the input, the difference voltage 1/(1 + A) of it, and
    // with the op-amp under test the loop gain is -A.  The maximum input is
    // the smallest of umax/u, sr/(2 pi f u) and imax/(u / 1k).
    const double a0 = 1e5, gbw = 1e6;
    start();
    uinput("in", 0);
    op("op1", a0, gbw, "in", "out", "out");
    r("rl", 1e3, "out", "gnd");
    freq(2, 10, 1e5, 4);
    uout("out", {OT_RE});
    circ.maxinput = 1;
    setup_count();
    const OpAmp &o = circ.oplist[0];
    FrequencySolver tf(SPA_TF_VOLTAGE), loop(SPA_LOOP_GAIN, 0);
    for (double f : {10.0, 1e3, 2e4, 1e5}) {
        SCOPED_TRACE(f);
        const cd a = single_pole_gain(a0, gbw, f);
        const Solution &x = tf.solve(f);
        EXPECT_NEAR(std::abs(opdiff_value(f, x, 0) - 1.0 / (1.0 + a)), 0, 1e-15);
        const double u = std::abs(a / (1.0 + a));
        double want = o.umax / u;
        int kind = 1;
        if (o.sr / (2 * kPi * f * u) < want) {
            want = o.sr / (2 * kPi * f * u);
            kind = 3;
        }
        if (o.imax / (u / 1e3) < want) {
            want = o.imax / (u / 1e3);
            kind = 2;
        }
        const InputLimit limit = max_input_value(f, x);
        EXPECT_NEAR(limit.value / want, 1, 1e-12);
        EXPECT_EQ(limit.kind, kind);
        EXPECT_EQ(limit.op, 0);
        EXPECT_NEAR(std::abs(loop_gain(f, loop.solve(f), 0) - -a), 0, 1e-9 * std::abs(a));
    }
    EXPECT_TRUE(restab.empty());
}

TEST(Evaluators, NoiseOfTwoResistorsWithoutATable)
{
    // Two resistors from node n to ground and a current input into n with
    // a noiseless 1 GOhm source impedance: each contributes 4kT R_i Rp^2 /
    // R_i^2 at n, with Rp = R1 || R2 || 1G; the sum is their total.
    const double r1 = 1e3, r2 = 3e3, zs = 1e9;
    start();
    iinput("n");
    r("r1", r1, "n", "gnd");
    r("r2", r2, "n", "gnd");
    circ.zsource = zs;
    circ.zdefault = 0;
    freq(2, 10, 1e5, 4);
    circ.rlist[0].noisy = circ.rlist[1].noisy = 1;
    circ.rlist[1].noise = 1;
    circ.noisesum = 1;
    circ.noisemode = 1;
    circ.noisenode = nodenr1("n");
    setup_count();
    ASSERT_EQ(circ.compmode, SPA_NOISE);
    const std::vector<NoiseSource> sources = noise_sources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_FALSE(sources[0].column);
    EXPECT_TRUE(sources[1].column);
    const double rp = 1 / (1 / r1 + 1 / r2 + 1 / zs);
    FrequencySolver solver(SPA_NOISE);
    for (double f : {10.0, 1e5}) {
        const Solution &y = solver.solve_transposed(f);
        EXPECT_NEAR(noise_power(f, y, sources[0]) / (kFourKT * rp * rp / r1), 1, 1e-9);
        EXPECT_NEAR(noise_power(f, y, sources[1]) / (kFourKT * rp * rp / r2), 1, 1e-9);
        EXPECT_NEAR(noise_sum(f, y, sources, 1) / (kFourKT * rp * rp * (1 / r1 + 1 / r2)), 1,
                    1e-9);
    }
    EXPECT_EQ(refer_noise(0, 0), 0);
    EXPECT_EQ(refer_noise(8, 4), 2);
    EXPECT_TRUE(restab.empty());
}

TEST(Evaluators, InputTransferOfADivider)
{
    // Noise at mid of a 1k / 3k divider fed by a voltage input: the
    // transfer from the input is 3/4, squared.
    start();
    uinput("in");
    r("r1", 1e3, "in", "mid");
    r("r2", 3e3, "mid", "gnd");
    freq(2, 10, 1e5, 4);
    circ.rlist[0].noisy = circ.rlist[0].noise = 1;
    circ.noisemode = 1;
    circ.noisenode = nodenr1("mid");
    setup_count();
    FrequencySolver solver(circ.inputmode);
    EXPECT_NEAR(input_transfer(solver.solve(1e3)), 9.0 / 16, 1e-15);
    circ.noisemode = 2;
    circ.noisecomp = curnr("r1");
    // The current through r1 is 1 V / 4k, in units scaled by rscale.
    EXPECT_NEAR(input_transfer(solver.solve(1e3)), std::pow(circ.rscale / 4e3, 2), 1e-15);
}

}  // namespace
