// Loop gains of op-amps against the closed form L = -A beta.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "sweep_harness.h"

namespace {

using cd = std::complex<double>;

// The op-amp models the circuits below refer to by name. The closed forms in the tests repeat a0,
// gbw and pole as plain numbers, so a change here must be made there too.
const char *const kLibrary =
    "name = single\na0 = 100k\ngbw = 1M\nun = 10n\nuc = 0\nin = 1p\nic = 0\n"
    "umax = 10\nimax = 10m\nsr = 1M\n"
    "name = twopole\na0 = 1M\ngbw = 10M\npole = 30M 0.7\n";

constexpr double kTol = 2e-9;

// Gain of the 'single' model, with its pole at gbw/a0 = 10 Hz: at 10 Hz it is 1e5/(1 + j), at 1
// MHz its magnitude is close to 1.
cd single(double f)
{
    return 1e5 / cd(1, f * 1e5 / 1e6);
}

// Compares by the relative size of the complex difference, so an error in phase counts like one in
// magnitude. want must not be 0.
void expect_near_complex(cd got, cd want, const std::string &what)
{
    EXPECT_NEAR(std::abs(got - want) / std::abs(want), 0, kTol) << what << ": got " << got
                                                                << ", want " << want;
}

TEST(LoopGain, InvertingAmplifierIsMinusAbeta)
{
    // The source impedance stays in the circuit: beta = (r1 + zs)/(r1 + zs + r2).
    struct Case {
        const char *zs;
        double beta;
    } cases[] = {{"0", 1e3 / 11e3}, {"50", 1050.0 / 11050.0}, {"1k", 2e3 / 12e3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zs);
        // The load rl does not appear in the expected beta, so the result must not depend on it.
        SweepOutcome s = sweep_text(std::string("r r1 1k in m\nr r2 10k m out\nr rl 2k out gnd\n"
                                                "op op1 single gnd m out\nuinput in ") +
                                        c.zs + "\nfreq log 1 10M 14\nopstab op1:re:im\n",
                                    kLibrary);
        ASSERT_EQ(s.fatal, "");
        ASSERT_EQ(circ.compmode, 3);
        ASSERT_EQ(circ.ncols, 3);
        for (int i = 0; i < res_rows(); i++) {
            // The closed form is evaluated at the frequency the sweep itself reports, so rounding
            // of the grid does not enter the comparison.
            double f = s.cell(i, 0);
            expect_near_complex(cd(s.cell(i, 1), s.cell(i, 2)), -single(f) * c.beta,
                                "at " + std::to_string(f) + " Hz");
        }
    }
}

TEST(LoopGain, TwoOpampsShareTheFrequencyColumnAndFollowEachOther)
{
    // op1: inverting stage with beta 1/11 (a source of 0 Ohm); op2: a
    // follower of op1's output (beta 1, so L = -A with op2's two-pole
    // model); op3 has no loop-gain output.
    SweepOutcome s = sweep_text(
        "r r1 1k in m\nr r2 10k m out\nop op1 single gnd m out\nop op2 twopole out o2 o2\n"
        "op op3 single o2 m3 m3\nuinput in 0\nfreq log 10 10M 6\n"
        "opstab op1:db:deg op2:re:im:abs\n",
        kLibrary);
    ASSERT_EQ(s.fatal, "");
    // One shared frequency column, two columns for op1 and three for op2; op3 adds none.
    ASSERT_EQ(circ.ncols, 1 + 2 + 3);
    for (int i = 0; i < res_rows(); i++) {
        double f = s.cell(i, 0);
        // Six steps over six decades put row i at 10 * 10^i Hz.
        EXPECT_NEAR(f / (10 * std::pow(10.0, i)), 1, 1e-12);
        cd l1 = -single(f) / 11.0;
        EXPECT_NEAR(s.cell(i, 1), 20 * std::log10(std::abs(l1)), 1e-8);
        // At 10 Hz the gain has a phase of -45 degrees and the minus sign turns it to 135. At
        // higher frequencies it falls towards 90, so std::arg meets no jump at 180 degrees.
        EXPECT_NEAR(s.cell(i, 2), std::arg(l1) * 180 / 3.14159265358979323846, 1e-7);
        // Two-pole model: a0/(1 + j f a0/gbw) / (1 - (f/fp)^2 + j f/(fp q)).
        cd a2 = 1e6 / cd(1, f * 1e6 / 1e7) / cd(1 - (f / 30e6) * (f / 30e6), f / (30e6 * 0.7));
        expect_near_complex(cd(s.cell(i, 3), s.cell(i, 4)), -a2, "op2");
        EXPECT_NEAR(s.cell(i, 5) / std::abs(a2), 1, kTol);
    }
    // The source impedance of 0 was given explicitly, so it must not count as missing.
    EXPECT_FALSE(s.has_warning(
        "The input impedance was not specified and set to 50 Ohm. Make sure this is what you want."));
}

// The missing impedance of 'uinput in' is merely a warning, so the fatal text here comes from the
// output type.
TEST(LoopGain, DelayTypesAreRefused)
{
    for (const char *type : {"gdel", "pdel"}) {
        SweepOutcome s = sweep_text(std::string("r r1 1k in m\nr r2 10k m out\n"
                                                "op op1 single gnd m out\nuinput in\n"
                                                "freq log 10 1k 2\nopstab op1:") +
                                        type + "\n",
                                    kLibrary);
        EXPECT_EQ(s.fatal, "circ.oplist[i].opstab.otype[k]") << type;
    }
}

// The counterpart of the check for an explicit 0: leaving the impedance out lets the run finish
// but must produce the warning.
TEST(LoopGain, DefaultSourceImpedanceIsMentioned)
{
    SweepOutcome s = sweep_text("r r1 1k in m\nr r2 10k m out\nop op1 single gnd m out\nuinput in\n"
                                "freq log 10 1k 2\nopstab op1\n",
                                kLibrary);
    ASSERT_EQ(s.fatal, "");
    EXPECT_TRUE(s.has_warning(
        "The input impedance was not specified and set to 50 Ohm. Make sure this is what you want."));
}

}  // namespace
