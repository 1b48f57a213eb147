// The maximum-input column and the report of its limiting quantity,
// against closed-form limits of an inverting amplifier.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "common/format.h"
#include "common/numbers.h"
#include "sweep_harness.h"

namespace {

using cd = std::complex<double>;
const double kPi = 3.14159265358979323846;

const char *const kLibrary =
    "name = single\na0 = 100k\ngbw = 1M\nun = 10n\nuc = 0\nin = 1p\nic = 0\n"
    "umax = 10\nimax = 10m\nsr = 1M\n";

constexpr double kTol = 2e-9;

// Inverting amplifier of gain -10 (1 kOhm in, 10 kOhm feedback) loaded with
// rl, on the single-pole op-amp: output voltage and output current per
// volt of input.
struct Amp {
    cd vout, iout, vm, ir1;
    Amp(double f, double rl)
    {
        cd a = 1e5 / cd(1, f * 1e5 / 1e6);
        vout = -a * (10e3 / 11e3) / (1.0 + a * (1e3 / 11e3));
        vm = -vout / a;
        iout = vout / rl + (vout - vm) / 10e3;
        ir1 = (1.0 - vm) / 1e3;
    }
};

std::string amp_input(const char *rl, const char *request,
                      const char *freq = "freq log 100 10M 10")
{
    return std::string("r r1 1k in m\nr r2 10k m out\nr rl ") + rl +
           " out gnd\nop op1 single gnd m out\nuinput in\n" + freq + "\n" + request + "\n";
}

// The smallest of the three limits and its name.
double expected_limit(double f, double rl, double a_ref, std::string *which)
{
    Amp amp(f, rl);
    double u = std::abs(amp.vout), c = std::abs(amp.iout);
    double lim[3] = {a_ref * 10 / u, a_ref * 1e6 / (2 * kPi * f * u), a_ref * 10e-3 / c};
    const char *names[3] = {"Umax(op1)", "SR(op1)", "Imax(op1)"};
    int k = 0;
    for (int j = 1; j < 3; j++)
        if (lim[j] < lim[k])
            k = j;
    *which = names[k];
    return lim[k];
}

TEST(MaxInput, SmallestLimitAndOneReportLinePerChange)
{
    // The voltage limit 10/u and the slew-rate limit 1e6/(2 pi f u) cross
    // at 15.9 kHz; with 100 Ohm load the current limit 0.99/u and the
    // slew-rate limit cross at 161 kHz.
    struct Case {
        const char *name;
        double rl;
        const char *first, *second;
    } cases[] = {
        {"voltage limit, then slew rate", 2e3, "Umax(op1)", "SR(op1)"},
        {"heavy load: current limit, then slew rate", 100, "Imax(op1)", "SR(op1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SweepOutcome s = sweep_text(amp_input(strf("%g", c.rl).c_str(), "maxinput"), kLibrary);
        ASSERT_EQ(s.fatal, "");
        ASSERT_EQ(circ.ncols, 2);
        std::vector<std::string> want_lines;
        std::string last;
        for (int i = 0; i < res_rows(); i++) {
            std::string which;
            double f = s.cell(i, 0);
            double want = expected_limit(f, c.rl, 1, &which);
            EXPECT_NEAR(s.cell(i, 1) / want, 1, kTol) << "at " << f << " Hz";
            if (which != last)
                want_lines.push_back("#from " + fform(f) + " onwards input is limited by " +
                                     which + ".");
            last = which;
        }
        ASSERT_EQ(want_lines.size(), 2u);
        EXPECT_EQ(want_lines[0], std::string("#from 100 Hz onwards input is limited by ") +
                                     c.first + ".");
        EXPECT_NE(want_lines[1].find(c.second), std::string::npos);

        std::vector<std::string> lines;
        size_t pos = 0;
        while ((pos = s.table.find("#from ", pos)) != std::string::npos) {
            size_t end = s.table.find('\n', pos);
            lines.push_back(s.table.substr(pos, end - pos));
            pos = end;
        }
        EXPECT_EQ(lines, want_lines);
    }
}

TEST(MaxInput, MaxsignalRefersTheLimitToANodeOrACurrent)
{
    // At the op-amp's own output the voltage limit is umax whatever the
    // gain; through r1 it is the input current that drives the output to
    // its limit.
    SweepOutcome s = sweep_text(amp_input("2k", "maxsignal out"), kLibrary);
    ASSERT_EQ(s.fatal, "");
    for (int i = 0; i < res_rows(); i++) {
        std::string which;
        double f = s.cell(i, 0);
        double want = expected_limit(f, 2e3, std::abs(Amp(f, 2e3).vout), &which);
        EXPECT_NEAR(s.cell(i, 1) / want, 1, kTol);
        if (which == "Umax(op1)") {
            EXPECT_NEAR(s.cell(i, 1), 10, 1e-8);
        }
    }
    s = sweep_text(amp_input("2k", "maxsignal r1"), kLibrary);
    ASSERT_EQ(s.fatal, "");
    for (int i = 0; i < res_rows(); i++) {
        std::string which;
        double f = s.cell(i, 0);
        double want = expected_limit(f, 2e3, std::abs(Amp(f, 2e3).ir1), &which);
        EXPECT_NEAR(s.cell(i, 1) / want, 1, kTol);
    }
}

TEST(MaxInput, WithoutOpampsNothingLimits)
{
    SweepOutcome s = sweep_text("r r1 1k in out\nr r2 1k out gnd\nuinput in\nfreq lin 0 10 2\n"
                                "maxinput\n");
    ASSERT_EQ(s.fatal, "");
    for (int i = 0; i < res_rows(); i++)
        EXPECT_EQ(s.cell(i, 1), 9e99);
    EXPECT_EQ(s.table.find("onwards"), std::string::npos);
}

TEST(MaxInput, AtZeroHertzTheSlewRateSetsNoLimit)
{
    SweepOutcome s = sweep_text(amp_input("2k", "maxinput", "freq lin 0 1 1"), kLibrary);
    ASSERT_EQ(s.fatal, "");
    EXPECT_NEAR(s.cell(0, 1), 10 / std::abs(Amp(0, 2e3).vout), 1e-9);
    EXPECT_NE(s.table.find("#from 0 Hz onwards input is limited by Umax(op1)."), std::string::npos);
}

TEST(MaxInput, DbColumnsDrawAWarning)
{
    SweepOutcome s = sweep_text(amp_input("2k", "maxinput\nuoutput out"), kLibrary);
    ASSERT_EQ(s.fatal, "");
    EXPECT_TRUE(
        s.has_warning("'maxinput' is plotted as absolute value, makes not much sense with dB values"));
}

}  // namespace
