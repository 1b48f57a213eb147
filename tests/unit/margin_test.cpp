// Phase margins against closed forms of the loop gain: the loops are built
// so that T(f) = -A(f) beta(f) is known in closed form; the unity-gain
// frequencies are solved from it here (analytically where the equation
// allows, else by bisection on a fine grid) and the margins are its
// continuous phase there.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/margin.h"
#include "common/settings.h"
#include "reader_harness.h"
#include "run/setup_count.h"

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180 / kPi;

// What the issue asks of a crossing: its frequency within 1e-6 (Brent's
// method stops within marg_fprec = 1e-6 of the frequency) and its margin
// within 0.01 degree.
constexpr double kFreqTol = 1e-6;
constexpr double kMarginTol = 0.01;

const char *const kLibrary =
    "name = single\na0 = 100k\ngbw = 1.2345M\n"
    "name = twopole\na0 = 100k\ngbw = 1.2345M\npole = 3M\n"
    "name = threepole\na0 = 100k\ngbw = 1.2345M\npole = 200k\npole = 200k\n"
    "name = resonant\na0 = 100k\ngbw = 1.2345M\npole = 5M 10\n"
    "name = delayed\na0 = 100k\ngbw = 1.2345M\ndelay = 213.8n\n"
    "name = weak\na0 = 100\ngbw = 1.2345M\n";

// gbw 1.2345 MHz keeps the crossing frequencies away from the rounding
// edges of the six digits the reports print.
constexpr double kA0 = 1e5, kGbw = 1.2345e6;

struct MarginRun {
    ReadOutcome outcome;
    MarginResult result;
    double penalty45 = -1;
};

// Reads `text`, sets the circuit up and searches op-amp 0's loop.
MarginRun search(const std::string &text)
{
    reset_run(kLibrary);
    MarginRun m;
    m.outcome = capture_run([&] {
        readfile_text(text);
        opt.perl1 = 1;
        setup_count();
        m.result = margin(0, true);
    });
    // The note on the library's path is not the search's.
    std::vector<std::string> kept;
    for (const std::string &w : m.outcome.warnings)
        if (w.compare(0, 8, "Path to ") != 0)
            kept.push_back(w);
    m.outcome.warnings = kept;
    return m;
}

// Every unity-gain frequency of |t| between 1 Hz and 1 GHz: sign changes of
// |t| - 1 on a grid of 2000 points per decade, each bisected in ln f to the
// last bit.
std::vector<double> crossings(const std::function<cd(double)> &t)
{
    std::vector<double> out;
    const int n = 18000;
    auto g = [&](double lf) { return std::abs(t(std::exp(lf))) - 1; };
    const double l0 = 0, l1 = std::log(1e9);
    double a = l0, ga = g(a);
    for (int i = 1; i <= n; i++) {
        double b = l0 + (l1 - l0) * i / n, gb = g(b);
        if ((ga > 0) != (gb > 0)) {
            double lo = a, hi = b, glo = ga;
            for (int k = 0; k < 200 && hi - lo > 1e-15; k++) {
                double mid = 0.5 * (lo + hi), gm = g(mid);
                if ((gm > 0) == (glo > 0)) {
                    lo = mid;
                    glo = gm;
                } else {
                    hi = mid;
                }
            }
            out.push_back(std::exp(0.5 * (lo + hi)));
        }
        a = b;
        ga = gb;
    }
    return out;
}

// The single-pole open-loop gain's phase (degrees, 0 .. -90).
double pole_phase(double f, double fp)
{
    return -std::atan(f / fp) * kDeg;
}

void expect_crossing(const MarginPoint &got, double f, double margin)
{
    EXPECT_NEAR(got.f / f, 1, kFreqTol) << "crossing near " << f << " Hz";
    EXPECT_NEAR(got.phase, margin, kMarginTol) << "crossing near " << f << " Hz";
    EXPECT_NEAR(got.gain, 0, 1e-4);
}

TEST(Margin, FollowerAndInvertingStageWithOnePoleOpamp)
{
    // T = -A beta with A = a0 / (1 + j f a0/gbw): |T| = 1 at
    // f = gbw x / a0 with x = sqrt((a0 beta)^2 - 1), margin 180 - atan x.
    struct Case {
        const char *name;
        const char *circuit;
        double beta;
    } cases[] = {
        {"follower", "r r1 1k in p\nop op1 single p out out\nr rl 2k out gnd\n", 1},
        {"inverting stage", "r r1 1k in m\nr r2 10k m out\nop op1 single gnd m out\n",
         1.0 / 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MarginRun m = search(std::string(c.circuit) + "uinput in 0\nfreq log 10 1M 10\nuoutput out\n"
                                                      "margin op1\n");
        ASSERT_EQ(m.outcome.fatal, "");
        const double x = std::sqrt(kA0 * c.beta * kA0 * c.beta - 1);
        ASSERT_EQ(m.result.cross.size(), 1u);
        expect_crossing(m.result.cross[0], kGbw * x / kA0, 180 - std::atan(x) * kDeg);
        // The start is found at once: the loop gain at marg_f0 lies on the
        // negative real axis.
        EXPECT_EQ(m.result.points.at(0).f, in.marg_f0);
        EXPECT_EQ(m.outcome.warnings,
                  std::vector<std::string>{"op-amp op1 phase margin +" +
                                           std::string(c.beta == 1 ? "90.00" : "90.01") +
                                           " degrees at " +
                                           std::string(c.beta == 1 ? "1.2345 MHz" : "112.227 kHz")});
    }
}

TEST(Margin, VerdictsOfSmallAndNegativeMargins)
{
    // Two-pole op-amp driving 15 nF through 100 Ohm (the capacitive load),
    // and an op-amp with two further poles at 200 kHz: one crossing each.
    struct Case {
        const char *name;
        const char *circuit;
        std::function<cd(double)> t;
        std::function<double(double)> phase;
        const char *verdict;
    } cases[] = {
        {"capacitive load",
         "r r1 1k in p\nop op1 twopole p out o\nr ro 100 o out\nc cl 15n out gnd\n",
         [](double f) {
             return -kA0 / cd(1, f * kA0 / kGbw) / cd(1, f / 3e6) / cd(1, 2 * kPi * f * 100 * 15e-9);
         },
         [](double f) {
             return 180 + pole_phase(f, kGbw / kA0) + pole_phase(f, 3e6) +
                    pole_phase(f, 1 / (2 * kPi * 100 * 15e-9));
         },
         "Phase margin <15 deg CIRCUIT NOT VERY STABLE **"},
        {"three poles", "r r1 1k in p\nop op1 threepole p out out\nr rl 2k out gnd\n",
         [](double f) { return -kA0 / cd(1, f * kA0 / kGbw) / cd(1, f / 2e5) / cd(1, f / 2e5); },
         [](double f) { return 180 + pole_phase(f, kGbw / kA0) + 2 * pole_phase(f, 2e5); },
         "Phase margin <0 CIRCUIT UNSTABLE *****"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MarginRun m = search(std::string(c.circuit) + "uinput in 0\nfreq log 10 1M 10\nuoutput out\n"
                                                      "margin op1\n");
        ASSERT_EQ(m.outcome.fatal, "");
        const std::vector<double> want = crossings(c.t);
        ASSERT_EQ(want.size(), 1u);
        ASSERT_EQ(m.result.cross.size(), 1u);
        expect_crossing(m.result.cross[0], want[0], c.phase(want[0]));
        ASSERT_EQ(m.outcome.warnings.size(), 2u) << testing::PrintToString(m.outcome.warnings);
        EXPECT_EQ(m.outcome.warnings[1], c.verdict);
    }
}

TEST(Margin, ResonantLoopCrossesThreeTimes)
{
    // A pole pair of Q 10 at 5 MHz lifts the gain above 1 again after the
    // first crossing.  The phase of the pair runs continuously from 0 to
    // -180 degrees.
    MarginRun m = search("r r1 1k in p\nop op1 resonant p out out\nuinput in 0\n"
                         "freq log 10 1M 10\nuoutput out\nmargin op1\n");
    ASSERT_EQ(m.outcome.fatal, "");
    auto t = [](double f) {
        return -kA0 / cd(1, f * kA0 / kGbw) / cd(1 - (f / 5e6) * (f / 5e6), f / (5e6 * 10));
    };
    auto phase = [](double f) {
        return 180 + pole_phase(f, kGbw / kA0) -
               std::atan2(f / (5e6 * 10), 1 - (f / 5e6) * (f / 5e6)) * kDeg;
    };
    const std::vector<double> want = crossings(t);
    ASSERT_EQ(want.size(), 3u);
    ASSERT_EQ(m.result.cross.size(), 3u);
    double penalty = 0;
    for (int i = 0; i < 3; i++) {
        expect_crossing(m.result.cross[i], want[i], phase(want[i]));
        penalty += std::fmax(0, 60 - phase(want[i]));
    }
    // After the second and the third report the multiple-crossing warning.
    int multiple = 0;
    for (const std::string &w : m.outcome.warnings)
        multiple += w == "Multiple unity gain frequencies CIRCUIT PROBABLY UNSTABLE ****";
    EXPECT_EQ(multiple, 2);
    // The fit's penalty for 60 degrees: the shortfalls, plus 90 for each
    // crossing after the first unless several crossings are allowed.
    double nomult = -1, mult = -1;
    capture_run([&] {
        nomult = fit_one_margin(0, 60, 0);
        mult = fit_one_margin(0, 60, 1);
    });
    EXPECT_NEAR(mult, penalty, 3 * kMarginTol);
    EXPECT_NEAR(nomult, penalty + 180, 3 * kMarginTol);
}

TEST(Margin, PhaseTrackedThroughManyTurnsUntilTheLimit)
{
    // A delay of 213.8 ns: |T| = |A|, so the crossing is the one-pole one,
    // and the phase loses 360 f tau: -5.02 degrees at the crossing, and
    // below -3600 degrees near 47 MHz, where the search gives up.
    MarginRun m = search("r r1 1k in p\nop op1 delayed p out out\nuinput in 0\n"
                         "freq log 10 1M 10\nuoutput out\nmargin op1\n");
    ASSERT_EQ(m.outcome.fatal, "");
    const double x = std::sqrt(kA0 * kA0 - 1), f = kGbw * x / kA0;
    ASSERT_EQ(m.result.cross.size(), 1u);
    expect_crossing(m.result.cross[0], f, 180 - std::atan(x) * kDeg - 360 * f * 213.8e-9);
    EXPECT_EQ(m.outcome.warnings,
              (std::vector<std::string>{"op-amp op1 phase margin -5.02 degrees at 1.2345 MHz",
                                        "Phase margin <0 CIRCUIT UNSTABLE *****",
                                        "phase < -3600"}));
    // Every point of the walk carries the continuous phase.
    for (const MarginPoint &p : m.result.points) {
        const double want = 180 + pole_phase(p.f, kGbw / kA0) - 360 * p.f * 213.8e-9;
        ASSERT_NEAR(p.phase, want, 1e-6) << p.f;
    }
    EXPECT_GT(m.result.points.back().phase, -3600);
    EXPECT_LT(m.result.points.back().phase, -3600 + 2 * in.marg_dphi / in.marg_safety);
}

TEST(Margin, LoopGainBelowOneEverywhere)
{
    // An op-amp of gain 100 behind a divider of 1/1000: |T| <= 0.1.  The
    // start frequency is halved 34 times (to 0.01 Hz / 2^34, the first
    // value below marg_fmin), the search goes on from there and finds no
    // crossing; for the fit such a loop costs 180.
    MarginRun m = search("r r1 1k in p\nop op1 weak p m out\nr ra 999k out m\nr rb 1k m gnd\n"
                         "uinput in 0\nfreq log 10 1M 10\nuoutput out\nmargin op1\n");
    ASSERT_EQ(m.outcome.fatal, "");
    EXPECT_EQ(m.outcome.warnings,
              std::vector<std::string>{"failure to locate low frequency limit for op1"});
    EXPECT_TRUE(m.result.cross.empty());
    EXPECT_EQ(m.result.points.at(0).f, 0.01 / std::pow(2.0, 34));
    double penalty = -1;
    capture_run([&] { penalty = fit_one_margin(0, 45, 0); });
    EXPECT_EQ(penalty, 180);
}

TEST(Margin, PenaltyOfOneCrossing)
{
    // The follower's margin is 90.0006 degrees: nothing to pay for 45, the
    // shortfall for 100.
    MarginRun m = search("r r1 1k in p\nop op1 single p out out\nuinput in 0\nfreq log 10 1M 10\n"
                         "uoutput out\nmargin op1\n");
    ASSERT_EQ(m.outcome.fatal, "");
    const double margin = 180 - std::atan(std::sqrt(kA0 * kA0 - 1)) * kDeg;
    double p45 = -1, p100 = -1;
    ReadOutcome r = capture_run([&] {
        p45 = fit_one_margin(0, 45, 0);
        p100 = fit_one_margin(0, 100, 0);
    });
    EXPECT_EQ(p45, 0);
    EXPECT_NEAR(p100, 100 - margin, kMarginTol);
    EXPECT_TRUE(r.warnings.empty());
}

TEST(Margin, SettingsThatCouldNeverEndAreRefused)
{
    struct Case {
        double Settings::*key;
        double value;
        const char *fatal;
    } cases[] = {
        {&Settings::marg_fdiv, 1, "init file: 'marg_fdiv' must be above 1 for phase margins (is 1)"},
        {&Settings::marg_step0, 0, "init file: 'marg_step0' must be above 0 for phase margins (is 0)"},
        {&Settings::marg_safety, 1.5,
         "init file: 'marg_safety' must be above 0 and at most 1 for phase margins (is 1.5)"},
        {&Settings::marg_fmin, 0, "init file: 'marg_fmin' must be above 0 for phase margins (is 0)"},
    };
    for (const Case &c : cases) {
        reset_run(kLibrary);
        ReadOutcome r = capture_run([&] {
            readfile_text("r r1 1k in p\nop op1 single p out out\nuinput in 0\nfreq log 10 1M 10\n"
                          "uoutput out\nmargin op1\n");
            opt.perl1 = 1;
            setup_count();
            in.*c.key = c.value;
            margin(0, false);
        });
        EXPECT_EQ(r.fatal, c.fatal);
    }
}

}  // namespace
