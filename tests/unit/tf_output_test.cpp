// Current outputs and op-amp differential voltages of the transfer-function
// sweep, against closed-form results.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

#include "sweep_harness.h"

namespace {

using cd = std::complex<double>;
const double kPi = 3.14159265358979323846;

// The single-pole op-amp of these tests.
const char *const kLibrary =
    "name = single\na0 = 100k\ngbw = 1M\nun = 10n\nuc = 0\nin = 1p\nic = 0\n"
    "umax = 10\nimax = 10m\nsr = 1M\n";

// Complex open-loop gain a0 / (1 + j f a0 / gbw). The values a0 = 1e5 and gbw = 1e6 repeat those
// in kLibrary, so both places must change together. The pole lies at gbw / a0 = 10 Hz, where the
// magnitude is 1e5 / sqrt(2).
cd gain(double f)
{
    return 1e5 / cd(1, f * 1e5 / 1e6);
}

// Relative agreement asked for: the table holds ten significant digits.
constexpr double kTol = 2e-9;

// Measures the length of the complex difference against the length of `want`, so one bound covers
// both parts and a part near zero needs no limit of its own. `want` is the divisor and must not be
// zero.
void expect_near_complex(cd got, cd want, const std::string &what)
{
    EXPECT_NEAR(std::abs(got - want) / std::abs(want), 0, kTol) << what << ": got " << got
                                                                << ", want " << want;
}

// Each input asks for a single re:im output, because the test reads columns 1 and 2 as the two
// parts of the current.
struct CurrentCase {
    const char *name;
    std::string input;                    // the whole input, with "ioutput x:re:im" first output
    std::function<cd(double f)> current;  // closed form, A per unit input
};

TEST(TfOutput, CurrentOutputsAgreeWithClosedForms)
{
    const double r = 1e3, c = 100e-9;
    // One volt across R and C in series. The same current flows through the resistor, the
    // capacitor and the source, so the first three cases share this form. The values of r and c
    // must match the 1k and 100n in the inputs.
    auto rc_current = [=](double f) { return 1.0 / cd(r, -1 / (2 * kPi * f * c)); };
    const CurrentCase cases[] = {
        {"resistor of an RC low-pass",
         "r r1 1k in out\nc c1 100n out gnd\nuinput in\nfreq log 10 100k 8\nioutput r1:re:im\n",
         rc_current},
        {"capacitor of the RC low-pass",
         "r r1 1k in out\nc c1 100n out gnd\nuinput in\nfreq log 10 100k 8\nioutput c1:re:im\n",
         rc_current},
        {"input-source current of the RC low-pass",
         "r r1 1k in out\nc c1 100n out gnd\nuinput in\nfreq log 10 100k 8\nioutput iin:re:im\n",
         rc_current},
        {"input factor with its sign",
         "r r1 1k in out\nc c1 100n out gnd\nuinput in\nfactor -2\nfreq log 10 100k 8\n"
         "ioutput r1:re:im\n",
         [=](double f) { return -2.0 * rc_current(f); }},
        {"current divider with a current input (A per A)",
         "r r1 1k in gnd\nr r2 3k in gnd\niinput in\nfreq lin 1 2 1\nioutput r2:re:im\n",
         [](double) { return cd(0.25); }},
        {"source current of a current input",
         "r r1 1k in gnd\niinput in\nfreq lin 1 2 1\nioutput iin:re:im\n",
         [](double) { return cd(1); }},
        {"matched lossless line: current into its first port",
         "tr t1 1 50 100p 0 0 1G in gnd out gnd\nr rl 50 out gnd\nuinput in\n"
         "freq log 1M 100M 4\nioutput t1in:re:im\n",
         [](double) { return cd(1.0 / 50); }},
        {"matched lossless line: current out of its second port",
         "tr t1 1 50 100p 0 0 1G in gnd out gnd\nr rl 50 out gnd\nuinput in\n"
         "freq log 1M 100M 4\nioutput t1out:re:im\n",
         // delay len z0 c = 5 ns
         [](double f) { return std::exp(cd(0, -2 * kPi * f * 5e-9)) / 50.0; }},
        {"op-amp output current of an inverting amplifier into 2 kOhm",
         "r r1 1k in m\nr r2 10k m out\nr rl 2k out gnd\nop op1 single gnd m out\nuinput in\n"
         "freq log 10 1M 5\nioutput op1:re:im\n",
         [](double f) {
             // Vm = (Vin r2 + Vout r1)/(r1 + r2), Vout = -A Vm.
             cd a = gain(f);
             // Putting Vm into Vout = -A Vm with Vin = 1 and solving for Vout. For large A this
             // tends to -10, the ratio -r2/r1.
             cd vout = -a * (10e3 / 11e3) / (1.0 + a * (1e3 / 11e3));
             cd vm = -vout / a;
             // The output feeds the 2 kOhm load and the 10 kOhm feedback resistor, and current
             // leaving the op-amp counts as positive. For large A that is -5 mA - 1 mA = -6 mA per
             // volt of input.
             return vout / 2e3 + (vout - vm) / 10e3;
         }},
    };
    for (const CurrentCase &c : cases) {
        SCOPED_TRACE(c.name);
        SweepOutcome s = sweep_text(c.input, kLibrary);
        ASSERT_EQ(s.fatal, "");
        // Frequency, real part and imaginary part; the cells read below rely on this layout.
        ASSERT_EQ(circ.ncols, 3);
        for (int i = 0; i < res_rows(); i++) {
            double f = s.cell(i, 0);
            expect_near_complex(cd(s.cell(i, 1), s.cell(i, 2)), c.current(f),
                                "at " + std::to_string(f) + " Hz");
        }
    }
}

TEST(TfOutput, ColumnsComeInTheOrderVoltagesCurrentsZinMaxinputOpdiff)
{
    // The outputs are requested in a different order from the expected columns, so a table that
    // merely followed the input would fail. Frequency plus five outputs make six columns.
    SweepOutcome s = sweep_text(
        "r r1 1k in m\nr r2 10k m out\nop op1 single gnd m out\nuinput in\nfreq lin 1 2 1\n"
        "opdiff op1:re\nzin re\nmaxinput\nioutput r1:re\nuoutput out:re\n",
        kLibrary);
    ASSERT_EQ(s.fatal, "");
    ASSERT_EQ(circ.ncols, 6);
    double f = s.cell(0, 0);
    cd a = gain(f);
    cd vout = -a * (10e3 / 11e3) / (1.0 + a * (1e3 / 11e3));
    cd vm = -vout / a;
    EXPECT_NEAR(s.cell(0, 1) / vout.real(), 1, kTol);                       // uoutput
    EXPECT_NEAR(s.cell(0, 2) / ((1.0 - vm) / 1e3).real(), 1, kTol);         // ioutput
    EXPECT_NEAR(s.cell(0, 3) / (1e3 / (1.0 - vm)).real(), 1, kTol);         // zin
    // Vout is about -10 V per volt of input, so the 10 V limit is met at about 1 V. The feedback
    // current is then only about 1 mA, well under imax = 10m, so the voltage limit decides.
    EXPECT_NEAR(s.cell(0, 4) / (10 / std::abs(vout)), 1, kTol);             // maxinput: Umax
    // The positive input is grounded, which leaves 0 - Vm.
    EXPECT_NEAR(s.cell(0, 5) / (-vm).real(), 1, kTol);                      // opdiff
}

// The input sets factor 3, yet the expected values are for a plain 1 A: an output scaled by the
// factor would be three times too large.
TEST(TfOutput, OpdiffIsTheInputDifferenceWithoutTheInputFactor)
{
    // A non-inverting amplifier of gain 11 with a current input: the
    // differential voltage is Vout/A, in volts per ampere of input.
    SweepOutcome s = sweep_text(
        "r rs 1k in gnd\nr r2 10k out m\nr r1 1k m gnd\nop op1 single in m out\niinput in\n"
        "factor 3\nfreq log 10 1M 5\nopdiff op1:re:im\n",
        kLibrary);
    ASSERT_EQ(s.fatal, "");
    for (int i = 0; i < res_rows(); i++) {
        double f = s.cell(i, 0);
        cd a = gain(f);
        cd vin = 1e3;  // 1 A into 1 kOhm
        // The feedback divider returns 1k / (1k + 10k) = 1/11 of Vout to m. At low frequency Vout
        // / A is then about 1000 / 9092 = 0.11 V per ampere.
        cd vout = vin * a / (1.0 + a / 11.0);
        expect_near_complex(cd(s.cell(i, 1), s.cell(i, 2)), vout / a, "at " + std::to_string(f));
    }
}

TEST(TfOutput, OpdiffOfAnInputAtGroundCountsItAsZero)
{
    // Both inputs at ground: the difference is exactly zero, dB -inf.
    SweepOutcome s = sweep_text(
        "r r1 1k in out\nop op1 single gnd gnd out\nuinput in\nfreq lin 1 2 1\n"
        "opdiff op1:re:db\n",
        kLibrary);
    ASSERT_EQ(s.fatal, "");
    EXPECT_EQ(s.cell(0, 1), 0);
    // The logarithm of a magnitude of exactly zero is infinite, which is why the real part above
    // is compared without a tolerance.
    EXPECT_TRUE(std::isinf(s.cell(0, 2)));
}

}  // namespace
