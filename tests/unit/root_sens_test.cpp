// Sensitivities of root-mode transfer functions against their derivatives
// in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "common/options.h"
#include "common/sens_table.h"
#include "reader_harness.h"
#include "root/root_sweep.h"
#include "run/setup_count.h"

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// Reads `text`, sets it up and runs the root-mode sweep; returns the table.
ReadOutcome run_root(const std::string &text, std::string *table = nullptr)
{
    // Reading, setup and sweep hand their data on through globals, so the state of an earlier run
    // has to go first, and the three calls below must keep their order. Fatal errors and warnings
    // come back in the outcome.
    reset_run();
    FILE *out = tmpfile();
    ReadOutcome o = capture_run([&] {
        readfile_text(text);
        opt.perl1 = 1;
        setup_count();
        computer(out, nullptr, circ);
    });
    // Going back to the start is needed before the output can be read, and C also demands a
    // repositioning between writing and reading a stream. Without a `table` the loop ends at once
    // and the text is dropped.
    rewind(out);
    int c;
    while (table && (c = getc(out)) != EOF)
        *table += static_cast<char>(c);
    fclose(out);
    return o;
}

// Null if the last run made no entry of this name. The pointer leads into the table behind
// sens_entries(), so look it up again after another run_root().
const SensEntry *entry(const std::string &name)
{
    for (const SensEntry &e : sens_entries())
        if (e.name == name)
            return &e;
    return nullptr;
}

// rms of |D| and of |D/H| over `freqs`.
void expect_rms(const std::string &name, const std::vector<double> &freqs,
                const std::function<cd(double)> &d, const std::function<cd(double)> &h)
{
    // `d` is the derivative of H with respect to the logarithm of the value, p dH/dp, and dividing
    // it by H gives the relative form. The trace adds the entry's name to failures, which would
    // otherwise all point to the same lines.
    SCOPED_TRACE(name);
    double a = 0, r = 0;
    for (double f : freqs) {
        a += std::norm(d(f));
        r += std::norm(d(f) / h(f));
    }
    a = std::sqrt(a / freqs.size());
    r = std::sqrt(r / freqs.size());
    const SensEntry *e = entry(name);
    ASSERT_NE(e, nullptr);
    // The added 1e-12 keeps the tolerance above zero where the expected value itself is 0.
    EXPECT_NEAR(e->absrms, a, 1e-6 * a + 1e-12);
    EXPECT_NEAR(e->relrms, r, 1e-6 * r + 1e-12);
    // `last` is the real part at the final frequency of the sweep, so `freqs` must end where the
    // sweep ends.
    EXPECT_NEAR(e->last, d(freqs.back()).real(), 1e-6 * std::abs(d(freqs.back())) + 1e-12);
}

// `steps` counts intervals, so both ends are included: 100 to 10k in 20 steps gives 21 points,
// each 10^0.1 = 1.259 times the one before. This must match the "freq log" line of the input, or
// the rms values differ.
std::vector<double> log_freqs(double f1, double f2, int steps)
{
    std::vector<double> v;
    for (int i = 0; i <= steps; i++)
        v.push_back(f1 * std::pow(f2 / f1, static_cast<double>(i) / steps));
    return v;
}

TEST(RootSens, PolesZerosFactorsAndDelay)
{
    // H = K Z(x) / P(x) e^(-j 2 pi x tau) with x = f / ff,
    // Z = 1 + j x/fz, P = 1 + j x/(f0 q) - x^2/f0^2.
    const double k = -3, fz = 5e3, f0 = 1e3, q = 2, tau = 10e-6, ff = 2;
    std::string table;
    ReadOutcome o = run_root("pole 1k 2\nzero 5k\nfactor -3\ndelay 10u\nffactor 2\n"
                             "freq log 100 10k 20\nsens rel\n",
                             &table);
    ASSERT_EQ(o.fatal, "");
    auto p = [&](double x) { return cd(1 - x * x / (f0 * f0), x / (f0 * q)); };
    auto z = [&](double x) { return cd(1, x / fz); };
    auto h = [&](double f) {
        const double x = f / ff;
        return k * z(x) / p(x) * std::exp(cd(0, -2 * kPi * x * tau));
    };
    // H is proportional to the factor, so its logarithmic derivative is H itself. The delay sits
    // in the exponent and brings down -j 2 pi x tau.
    std::map<std::string, std::function<cd(double)>> d = {
        {"factor", h},
        {"delay", [&](double f) { return cd(0, -2 * kPi * f / ff * tau) * h(f); }},
        {"ffactor",
         [&](double f) {
             const double x = f / ff;
             // Derivative of ln H with respect to x: Z'/Z - P'/P - j 2 pi tau. As x = f / ff, a
             // relative change of ff moves x by -x, which gives the outer factor.
             const cd dlnh = cd(0, 1 / fz) / z(x) - cd(-2 * x / (f0 * f0), 1 / (f0 * q)) / p(x) -
                             cd(0, 2 * kPi * tau);
             return -x * dlnh * h(f);
         }},
        {"pole0:f",
         [&](double f) {
             // dP/dln f0 is 2 x^2/f0^2 - j x/(f0 q), with a minus in front because P is in the
             // denominator. At x = f0 and q = 2 it is 2 - 0.5j. For q below, only the imaginary
             // term remains.
             const double x = f / ff;
             return -h(f) * cd(2 * x * x / (f0 * f0), -x / (f0 * q)) / p(x);
         }},
        {"pole0:q",
         [&](double f) {
             const double x = f / ff;
             return -h(f) * cd(0, -x / (f0 * q)) / p(x);
         }},
        {"zero0:f",
         [&](double f) {
             const double x = f / ff;
             return h(f) * cd(0, -x / fz) / z(x);
         }},
    };
    // The loop below finds missing entries, but only the count shows a surplus one.
    EXPECT_EQ(sens_entries().size(), d.size());
    const std::vector<double> freqs = log_freqs(100, 10e3, 20);
    for (const auto &x : d)
        expect_rms(x.first, freqs, x.second, h);
    EXPECT_NE(table.find("#Sensitivity Analysis:\n#Name    Abs_rms Abs_max"), std::string::npos)
        << table;
}

TEST(RootSens, CoefficientsOfAnAnalogueAndADigitalFilter)
{
    // Analogue: H = (a0 + a1 s) / (b0 + b1 s + b2 s^2), s = j 2 pi f;
    // dH/dln a_i = a_i s^i / N H, dH/dln b_i = -b_i s^i / D H.
    {
        const double a[2] = {1, 2e-4}, b[3] = {1, 1e-4, 2.5e-8};
        ReadOutcome o =
            run_root("a0 1\na1 200u\nb0 1\nb1 100u\nb2 25n\nfreq log 10 10k 10\nsens abs\n");
        ASSERT_EQ(o.fatal, "");
        auto s = [](double f) { return cd(0, 2 * kPi * f); };
        auto num = [&](double f) { return a[0] + a[1] * s(f); };
        auto den = [&](double f) { return b[0] + b[1] * s(f) + b[2] * s(f) * s(f); };
        auto h = [&](double f) { return num(f) / den(f); };
        const std::vector<double> freqs = log_freqs(10, 10e3, 10);
        // In a_i s^i / N * H the numerator N cancels, so dividing by the denominator is enough.
        // For b_i the factor H stays.
        for (int i = 0; i < 2; i++)
            expect_rms("a" + std::to_string(i), freqs,
                       [&, i](double f) { return a[i] * std::pow(s(f), i) / den(f); }, h);
        for (int i = 0; i < 3; i++)
            expect_rms("b" + std::to_string(i), freqs,
                       [&, i](double f) { return -b[i] * std::pow(s(f), i) / den(f) * h(f); }, h);
        EXPECT_EQ(sens_entries().size(), 5u);
    }
    // Digital: b0 is always 1 and has no entry.
    {
        ReadOutcome o = run_root("iir 48k\na0 0.25\na1 0.25\nb0 1\nb1 -0.5\n"
                                 "freq lin 0 24k 12\nsens abs\n");
        ASSERT_EQ(o.fatal, "");
        EXPECT_EQ(entry("b0"), nullptr);
        ASSERT_NE(entry("b1"), nullptr);
        EXPECT_EQ(sens_entries().size(), 3u);
        // H = (a0 + a1 u) / (1 + b1 u), u = e^(-j w): at 0 Hz dH/dln b1 =
        // -b1 / (1 + b1) H = 1 * 1 = 1 (last frequency: 24 kHz, u = -1,
        // H = 0).
        EXPECT_NEAR(entry("b1")->absmax, 1, 1e-6);
        // Both |1 + u| and 1 / |1 - 0.5 u| are largest at u = 1, so the maximum belongs to 0 Hz,
        // the first point of the sweep.
        EXPECT_EQ(entry("b1")->absfmax, 0);
    }
}

TEST(RootSens, NothingToVaryIsRefusedAndOpampWordsAreIgnored)
{
    // b0 is the sole coefficient here and is fixed at 1 in IIR mode, which leaves nothing to
    // differentiate by.
    ReadOutcome o = run_root("iir 48k\nb0 1\nfreq lin 0 24k 12\nsens\n");
    EXPECT_EQ(o.fatal, "sens: the transfer function has no value to vary");
    o = run_root("pole 1k\nfreq log 100 10k 2\nsens allop abs\n");
    EXPECT_EQ(o.fatal, "");
    EXPECT_EQ(o.warnings,
              std::vector<std::string>{"sens: 'allop' and 'sameop' are ignored in root mode (no "
                                       "op-amps)"});
    // The ignored word does not stop the analysis: the real pole still gets its one entry, for the
    // frequency, as it has no q. The assertion guards the index below.
    ASSERT_EQ(sens_entries().size(), 1u);
    EXPECT_EQ(sens_entries()[0].name, "pole0:f");
}

}  // namespace
