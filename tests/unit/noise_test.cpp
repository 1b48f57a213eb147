// Noise analysis against closed forms: thermal noise of resistor networks,
// op-amp noise through followers and amplifiers, noise currents, input-
// referred noise, the dominant-source report and the 0 Hz rule.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "common/format.h"
#include "common/numbers.h"
#include "scratch_dir.h"
#include "sweep_harness.h"

namespace {

using cd = std::complex<double>;

// Boltzmann's constant as this program uses it; the tests need the
// temperature of the settings, 25 degrees C (298.16 K).
constexpr double kBoltzmann = 1.38066e-23;
constexpr double kT = 298.16;
const double kFourKT = 4 * kBoltzmann * kT;

// The table holds ten significant digits.
constexpr double kTol = 2e-9;

const char *const kLibrary =
    "name = single\na0 = 100k\ngbw = 1M\nun = 10n\nuc = 0\nin = 1p\nic = 0\n"
    "umax = 10\nimax = 10m\nsr = 1M\n"
    // A large gain, so that gain errors stay below 1e-9 at low frequencies.
    "name = ideal\na0 = 1e12\ngbw = 1e15\nun = 4n\nuc = 1k\nin = 2p\nic = 100\n";

struct Case {
    const char *name;
    std::string input;
    std::vector<double> columns;  // expected value of every noise column
    double tol;                   // relative
};

void check(const Case &c)
{
    SCOPED_TRACE(c.name);
    SweepOutcome s = sweep_text(c.input, kLibrary);
    ASSERT_EQ(s.fatal, "");
    ASSERT_EQ(circ.compmode, 4);
    ASSERT_EQ(circ.ncols, 1 + static_cast<int>(c.columns.size()));
    for (int i = 0; i < res_rows(); i++)
        for (size_t k = 0; k < c.columns.size(); k++)
            EXPECT_NEAR(s.cell(i, 1 + k) / c.columns[k], 1, c.tol)
                << "column " << k + 1 << " at " << s.cell(i, 0) << " Hz";
}

TEST(Noise, ResistorNetworksAgreeWithFourKTR)
{
    ScratchDir scratch;  // the matrix dump of a one-frequency sweep lands here
    // A 1 kOhm resistor at a node fed by a current input of 1 GOhm source
    // impedance: 4.06e-9 V/sqrt(Hz), less the 1e-6 that the source
    // impedance in parallel takes.
    const double one_k = sqrt(kFourKT * 1e3);
    ASSERT_NEAR(one_k, 4.06e-9, 0.01e-9);
    const double source = 1e9 / (1e9 + 1e3);
    const Case cases[] = {
        {"1 kOhm at a node", "r r1 1k a gnd\niinput a 1G\nfreq log 1 1M 6\nnoise a r1 sum\n",
         {one_k * source, one_k * source}, kTol},
        {"two 2 kOhm in parallel: the same sum, each its share",
         "r r1 2k a gnd\nr r2 2k a gnd\niinput a 1G\nfreq log 1 1M 6\nnoise a r1 r2 sum\n",
         {one_k * source / sqrt(2.0), one_k * source / sqrt(2.0), one_k * source}, 1e-8},
        {"divider: the noise of the lower resistor through the upper",
         "r r1 1k in a\nr r2 3k a gnd\nuinput in 0\nfreq lin 0 1k 2\nnoise a r1 r2 sum\n",
         // r1's source sees r2/(r1 + r2), r2's r1/(r1 + r2).
         {sqrt(kFourKT * 1e3) * 0.75, sqrt(kFourKT * 3e3) * 0.25, sqrt(kFourKT * 750)}, kTol},
        {"noise current through a shorted resistor: sqrt(4kT/R)",
         "r r1 1k in gnd\nuinput in 0\nfreq log 1 1k 3\nnoise r1 r1\n", {sqrt(kFourKT / 1e3)}, kTol},
        // Each source e in series with its 1 mS: e 1 mS / (3 mS + 1 nS).
        {"noisy sources add to the sum without columns",
         "r r1 1k a gnd\nr r2 1k a gnd\nr r3 1k a gnd\niinput a 1G\nfreq lin 0 10 1\n"
         "noisy allr\nnoise a r1 sum\n",
         {one_k * 1e-3 / (3e-3 + 1e-9), sqrt(3.0) * one_k * 1e-3 / (3e-3 + 1e-9)}, kTol},
    };
    for (const Case &c : cases)
        check(c);
}

TEST(Noise, OpampSourcesThroughAmplifiers)
{
    ScratchDir scratch;  // the matrix dump of a one-frequency sweep lands here
    const double un = 4e-9, uc = 1e3, in = 2e-12, ic = 100;
    auto un_at = [&](double f) { return un * sqrt(1 + uc / f); };
    auto in_at = [&](double f) { return in * sqrt(1 + ic / f); };
    // Follower with only the op-amp's voltage noise, well inside the
    // bandwidth: the output density is sqrt(op_unoise).
    for (double f : {10.0, 1e3, 1e5}) {
        SCOPED_TRACE(f);
        check({"follower", strf("r r1 1k in p\nop op1 ideal p out out\nuinput in 0\nfreq lin %g %g 0\n"
                                "noise out op1:u\n", f, f),
               {un_at(f)}, 1e-9});
    }
    // Non-inverting gain 10 (9k over 1k) with 1k at the + input: every
    // source, its gain to the output, and the sum.
    const double f = 1e3;
    const double vr1 = sqrt(kFourKT * 1e3) * 10, vr2 = sqrt(kFourKT * 9e3),
                 vr3 = sqrt(kFourKT * 1e3) * 9, vu = un_at(f) * 10, vip = in_at(f) * 1e3 * 10,
                 vim = in_at(f) * 9e3;
    const double sum = sqrt(vr1 * vr1 + vr2 * vr2 + vr3 * vr3 + vu * vu + vip * vip + vim * vim);
    check({"non-inverting gain 10",
           "r r1 1k in p\nr r2 9k out m\nr r3 1k m gnd\nop op1 ideal p m out\nuinput in 0\n"
           "freq lin 1k 1k 0\nnoise out all sum\n",
           {vr1, vr2, vr3, vu, vip, vim, sum}, 1e-9});
    // Referred to the voltage input the same amplifier's noise is ten
    // times smaller.
    check({"non-inverting gain 10 referred to the input",
           "r r1 1k in p\nr r2 9k out m\nr r3 1k m gnd\nop op1 ideal p m out\nuinput in 0\n"
           "freq lin 1k 1k 0\ninputnoise out all sum\n",
           {vr1 / 10, vr2 / 10, vr3 / 10, vu / 10, vip / 10, vim / 10, sum / 10}, 1e-9});
}

TEST(Noise, InputReferredNoiseHasTheUnitOfTheInput)
{
    ScratchDir scratch;  // the matrix dump of a one-frequency sweep lands here
    const double r1k = sqrt(kFourKT * 1e3);
    const Case cases[] = {
        // Current input into 1 kOhm: the resistor's noise voltage divided by
        // the transimpedance is its noise current sqrt(4kT/R).  The
        // transfer function is that of the ideal source, as every transfer
        // function of a circuit; the 1 GOhm source impedance takes its
        // share of 1e-6 only from the noise.
        {"current input, noise at a node: A/sqrt(Hz)",
         "r r1 1k a gnd\niinput a 1G\nfreq log 1 1k 3\ninputnoise a r1\n",
         {r1k / 1e3 / (1 + 1e-6)}, kTol},
        // Voltage input, noise current through r2 of a 1k/1k divider:
        // output current noise sqrt(2) r1k / 2k, transfer 1/2k A/V.
        {"voltage input, noise through a component: V/sqrt(Hz)",
         "r r1 1k in a\nr r2 1k a gnd\nuinput in 0\nfreq log 1 1k 3\ninputnoise r2 allr sum\n",
         {r1k, r1k, sqrt(2.0) * r1k}, kTol},
    };
    for (const Case &c : cases)
        check(c);
}

TEST(Noise, GainsBeyondTheRangeOfSquaresNeitherOverflowNorUnderflow)
{
    ScratchDir scratch;  // the matrix dump of a one-frequency sweep lands here
    // A divider of r1 = 1e170 Ohm over r2 = 1 Ohm passes 1e-170 of the
    // input: r1's noise reaches node a as e1 r2 / (r1 + r2), about 1e-95,
    // whose square is below the double range; referred to the input r2's
    // noise is e2 r1 / r2, about 1e160, whose square is above it.
    const double r1 = 1e170, r2 = 1;
    const double e1 = sqrt(kFourKT * r1), e2 = sqrt(kFourKT * r2);
    const double h = r2 / (r1 + r2);
    const double at_a1 = e1 * h, at_a2 = e2 * (r1 / (r1 + r2));
    const Case cases[] = {
        {"noise at the divider's node",
         "r r1 1e170 in a\nr r2 1 a gnd\nuinput in 0\nfreq log 1 1k 3\nnoise a r1 r2 sum\n",
         {at_a1, at_a2, std::hypot(at_a1, at_a2)}, kTol},
        {"the same referred to the input",
         "r r1 1e170 in a\nr r2 1 a gnd\nuinput in 0\nfreq log 1 1k 3\ninputnoise a r1 r2 sum\n",
         {at_a1 / h, at_a2 / h, std::hypot(at_a1 / h, at_a2 / h)}, kTol},
        // The mirror image: 1e-170 Ohm over 1 Ohm, a gain of 1 and a noise
        // of 1e-85 through it, squares near 1e-170 and 1e-340.
        {"a resistor of 1e-170 Ohm",
         "r r1 1e-170 in a\nr r2 1 a gnd\nuinput in 0\nfreq log 1 1k 3\ninputnoise a r1 r2 sum\n",
         {sqrt(kFourKT * 1e-170), sqrt(kFourKT) * 1e-170,
          std::hypot(sqrt(kFourKT * 1e-170), sqrt(kFourKT) * 1e-170)}, kTol},
    };
    for (const Case &c : cases)
        check(c);
}

TEST(Noise, InputThatDoesNotReachTheOutputGivesInfiniteReferredNoise)
{
    ScratchDir scratch;  // the matrix dump of a one-frequency sweep lands here
    // At 0 Hz the coupling capacitor blocks the input.
    SweepOutcome s = sweep_text(
        "c c1 1u in a\nr r1 1k a gnd\nuinput in 0\nfreq lin 0 1k 1\ninputnoise a r1\n");
    ASSERT_EQ(s.fatal, "");
    EXPECT_TRUE(std::isinf(s.cell(0, 1)));
    EXPECT_TRUE(std::isfinite(s.cell(1, 1)));
    // At 1 kHz: the output noise over |H|, H = R / (R + 1/(j w C)).
    cd h = 1e3 / cd(1e3, -1 / (2 * 3.14159265358979323846 * 1e3 * 1e-6));
    EXPECT_NEAR(s.cell(1, 1) / (sqrt(kFourKT * 1e3) * std::abs(1.0 - h) / std::abs(h)), 1, kTol);
    EXPECT_TRUE(s.has_warning("inputnoise: the input does not reach the noise output at 0 Hz; the "
                              "input-referred noise is infinite there"));
}

TEST(Noise, DominantSourceIsReportedWhereItChanges)
{
    ScratchDir scratch;  // the matrix dump of a one-frequency sweep lands here
    // Follower behind 10 kOhm: the op-amp's 1/f voltage noise dominates
    // below about 107 Hz, the resistor above; the resistor's share is also
    // the largest again on the next frequency, which writes nothing.
    SweepOutcome s = sweep_text(
        "r r1 10k in p\nop op1 ideal p out out\nuinput in 0\nfreq log 10 100k 4\n"
        "noise out r1 op1:u sum\n",
        kLibrary);
    ASSERT_EQ(s.fatal, "");
    EXPECT_NE(s.table.find("#\n#from 10 Hz onwards noise by OP:U (op1) dominates.\n"
                           "#from 1 kHz onwards noise by R(r1) dominates.\n#"),
              std::string::npos)
        << s.table;
    EXPECT_EQ(s.table.find("onwards noise by", s.table.find("R(r1) dominates") + 1),
              std::string::npos);
    // Each contribution is in its column.
    for (int i = 0; i < res_rows(); i++) {
        double f = s.cell(i, 0);
        double u = 4e-9 * sqrt(1 + 1e3 / f), r = sqrt(kFourKT * 1e4);
        EXPECT_NEAR(s.cell(i, 1) / r, 1, 1e-9);
        EXPECT_NEAR(s.cell(i, 2) / u, 1, 1e-9);
        EXPECT_NEAR(s.cell(i, 3) / hypot(u, r), 1, 1e-9);
    }
}

TEST(Noise, ZeroHertzNeedsResistorOnlySources)
{
    ScratchDir scratch;  // the matrix dump of a one-frequency sweep lands here
    const std::string amp = "r r1 1k in p\nr r2 9k out m\nr r3 1k m gnd\nop op1 single p m out\n"
                            "uinput in 0\nfreq lin 0 1k 2\n";
    EXPECT_EQ(sweep_text(amp + "noise out op1:u\n", kLibrary).fatal,
              "\nFrequency 0Hz invalid for op-amp noise calculation (due to 1/f corner)\n"
              "  Please choose finite lower frequency limit.");
    EXPECT_EQ(sweep_text(amp + "noise out op1:- r1\n", kLibrary).fatal,
              "\nFrequency 0Hz invalid for op-amp noise calculation (due to 1/f corner)\n"
              "  Please choose finite lower frequency limit.");
    SweepOutcome s = sweep_text(amp + "noise out r1 r3 sum\n", kLibrary);
    ASSERT_EQ(s.fatal, "");
    EXPECT_EQ(s.cell(0, 0), 0);
}

// Values that make a noise density negative are refused before the sweep,
// naming the component, instead of writing the square root of a negative
// number; the same components without noise run as before.
TEST(Noise, NegativeDensitiesAreRefusedNamingTheComponent)
{
    ScratchDir scratch;
    const std::string amp = "r r1 1k in p\nr r2 9k out m\nr r3 1k m gnd\nop op1 single p m out%s\n"
                            "uinput in 0\nfreq log 10 1k 3\n";
    auto with = [&](const char *over, const char *noise) {
        char text[512];
        snprintf(text, sizeof text, amp.c_str(), over);
        return std::string(text) + noise;
    };
    struct Refused {
        const char *name;
        std::string input, fatal;
    } cases[] = {
        {"negative resistor, noisy all",
         "r r1 1k in out\nr r2 -2k out gnd\nuinput in 0\nfreq log 10 1k 3\nnoise out sum\n"
         "noisy all\n",
         "noise of resistor 'r2': its value -2k is negative, and a negative resistance has no "
         "thermal noise density; name the noisy components without it"},
        {"negative voltage corner", with(" uc=-100", "noise out op1:u\n"),
         "noise of op-amp 'op1': its 1/f corner uc = -100 is negative, which makes its voltage "
         "noise density negative"},
        {"negative current corner", with(" ic=-5", "noise out op1:+\n"),
         "noise of op-amp 'op1': its 1/f corner ic = -5 is negative, which makes its current "
         "noise density negative"},
    };
    for (const Refused &c : cases)
        EXPECT_EQ(sweep_text(c.input, kLibrary).fatal, c.fatal) << c.name;

    // The negative resistor outside the noisy set: r1 alone, 4kTR through
    // the divider 1k/(1k - 2k) = -1, so sqrt(4kT 1k) times 2 at the output.
    SweepOutcome s = sweep_text(
        "r r1 1k in out\nr r2 -2k out gnd\nuinput in 0\nfreq log 10 1k 3\nnoise out r1\n",
        kLibrary);
    ASSERT_EQ(s.fatal, "");
    for (int i = 0; i < res_rows(); i++)
        EXPECT_NEAR(s.cell(i, 1) / (2 * sqrt(kFourKT * 1e3)), 1, kTol);
    // A negative corner of the noise the output does not include.
    EXPECT_EQ(sweep_text(with(" ic=-5", "noise out op1:u\n"), kLibrary).fatal, "");
}

}  // namespace
