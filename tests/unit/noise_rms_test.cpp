// The rms noise over the swept band: power laws integrated exactly, the
// report lines and the plot legend of a noise run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/result_table.h"
#include "reader_harness.h"
#include "report/gnuplot_file.h"
#include "report/noise_rms.h"
#include "report_support.h"

namespace {

// n frequencies logarithmic from lo to hi.
std::vector<double> log_sweep(double lo, double hi, int n)
{
    std::vector<double> f;
    for (int i = 0; i < n; i++)
        f.push_back(lo * std::pow(hi / lo, i / (n - 1.0)));
    return f;
}

TEST(NoiseRms, PowerLawDensitiesIntegrateToTheirClosedForm)
{
    // Density d(f) = d0 (f/f0)^(k/2): power d0^2 (f/f0)^k, integrated over
    // [lo, hi] in closed form; a coarse sweep of 5 points must still give
    // it, since each segment is a power law.
    const double lo = 10, hi = 1e5, d0 = 4e-9, f0 = 1000;
    const struct {
        const char *name;
        double k;
    } cases[] = {{"white", 0}, {"1/f", -1}, {"1/f^2", -2}, {"rising f^2", 2}};
    for (const auto &c : cases) {
        std::vector<double> f = log_sweep(lo, hi, 5);
        std::vector<double> d;
        for (double x : f)
            d.push_back(d0 * std::pow(x / f0, c.k / 2));
        const double power = c.k == -1 ? d0 * d0 * f0 * std::log(hi / lo)
                                       : d0 * d0 * std::pow(f0, -c.k) *
                                             (std::pow(hi, c.k + 1) - std::pow(lo, c.k + 1)) /
                                             (c.k + 1);
        EXPECT_NEAR(band_rms(f, d), std::sqrt(power), 1e-9 * std::sqrt(power)) << c.name;
        // A descending sweep covers the same band.
        std::reverse(f.begin(), f.end());
        std::reverse(d.begin(), d.end());
        EXPECT_NEAR(band_rms(f, d), std::sqrt(power), 1e-9 * std::sqrt(power)) << c.name;
    }
}

TEST(NoiseRms, DegenerateSweeps)
{
    // From 0 Hz a white density is integrated as a straight line; a zero
    // density adds nothing; one point or a value that is not finite gives 0.
    EXPECT_NEAR(band_rms({0, 500, 1000}, {2e-9, 2e-9, 2e-9}), 2e-9 * std::sqrt(1000), 1e-20);
    EXPECT_NEAR(band_rms({10, 100, 1000}, {0, 0, 1e-9}), std::sqrt(0.5e-18 * 900), 1e-20);
    EXPECT_EQ(band_rms({10}, {1e-9}), 0);
    EXPECT_EQ(band_rms({10, 100}, {1e-9, NAN}), 0);
}

// A noise run at node out of resistors r1 and r2 and the sum, with a table
// of 41 rows from 10 Hz to 100 kHz: r1 white at 40 nV/sqrt(Hz), r2 with a
// 1/f corner at 1 kHz, the sum of both.
void noise_run()
{
    reset_run();
    circ.cmode = 1;
    for (const char *n : {"in", "out"})
        nodenr2(n);
    for (const char *n : {"r1", "r2"}) {
        Resistor r;
        r.name = n;
        r.noise = 1;
        circ.rlist.push_back(r);
    }
    circ.nr = 2;
    circ.noisemode = 1, circ.noisenode = 1, circ.noisesum = 1, circ.nnoise = 3;
    circ.inputmode = 1;
    circ.ftype = 2, circ.fmin = 10, circ.fmax = 1e5, circ.fsteps = 40;
    const int t = add_terminal("png", "set terminal pngcairo\n", "png");
    circ.gnuterm = {t};
    circ.gnufile = {"run.png"};
    circ.gnumfile = {"run-margin.png"};
    circ.ngnuterm = 1;
    makespace(40, 4);
    const std::vector<double> f = log_sweep(10, 1e5, 41);
    for (int i = 0; i <= 40; i++) {
        const double a = 40e-9, b = 10e-9 * std::sqrt(1 + 1000 / f[i]);
        res_set(i, 0, f[i]);
        res_set(i, 1, a);
        res_set(i, 2, b);
        res_set(i, 3, std::hypot(a, b));
    }
}

TEST(NoiseRms, ReportAndLegendGiveTheRmsOfEverySource)
{
    noise_run();
    // r1: 40 nV * sqrt(99990 Hz) = 12.6 uV; r2: 10 nV * sqrt(99990 +
    // 1000 ln(1e4)) = 3.30 uV; the sum: sqrt(12.648^2 + 3.3046^2) = 13.1 uV.
    const double r1 = 40e-9 * std::sqrt(1e5 - 10);
    const double r2 = 10e-9 * std::sqrt(1e5 - 10 + 1000 * std::log(1e4));
    const std::vector<double> rms = table_noise_rms();
    ASSERT_EQ(rms.size(), 3u);
    EXPECT_NEAR(rms[0], r1, 1e-9 * r1);
    // The 1/f corner bends the power law between points: 40 points over 4
    // decades keep it within 0.1 %.
    EXPECT_NEAR(rms[1], r2, 1e-3 * r2);
    EXPECT_NEAR(rms[2], std::hypot(r1, r2), 1e-3 * std::hypot(r1, r2));

    const std::string report = written(noise_rms_report);
    EXPECT_EQ(report, "rms noise over the sweep:\n"
                      "  RNoise(r1): rms 10 Hz–100 kHz: 12.6 µV\n"
                      "  RNoise(r2): rms 10 Hz–100 kHz: 3.3 µV\n"
                      "  Sum Noise: rms 10 Hz–100 kHz: 13.1 µV\n");
    const std::string file = written([](FILE *fp) { gnufile(fp, "run.out"); });
    EXPECT_NE(file.find("title 'RNoise(r1), rms 10 Hz–100 kHz: 12.6 µV'"), std::string::npos)
        << file;
    EXPECT_NE(file.find("title 'Sum Noise, rms 10 Hz–100 kHz: 13.1 µV'"), std::string::npos);
    // A current noise is in A.
    circ.noisemode = 2;
    EXPECT_EQ(rms_text(2.5e-12, 10, 1e5), "rms 10 Hz–100 kHz: 2.5 pA");
}

}  // namespace
