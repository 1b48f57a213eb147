// The sensitivity table on functions whose derivatives are known exactly:
// the accumulation, the sort order of every measure, the near-zero rule,
// the column widths and the restored values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "common/sens_table.h"
#include "common/settings.h"
#include "reader_harness.h"

namespace {

using cd = std::complex<double>;

// F(f_i) = c_i + sum_k a_k(f_i) x_k with every x_k = 1: the derivative with
// respect to ln x_k is a_k(f_i) exactly, the nominal value F0_i.  The
// values are chosen so that the five measures sort the four entries in
// five different orders.
const double kF0[3] = {5, 10, 2};
const double kA[4][3] = {{0, 1, 60}, {40, 13, 0}, {3, 60, 8}, {5, 20, 13}};

std::vector<double> values;

// Builds the table p0..p3 over `values` and runs the three frequencies 1,
// 2, 3 Hz.
void run_linear()
{
    values.assign(4, 1.0);
    sens_clear();
    for (int k = 0; k < 4; k++)
        sens_add("p" + std::to_string(k), {&values[k]});
    for (int i = 0; i < 3; i++) {
        double c = kF0[i];
        for (int k = 0; k < 4; k++)
            c -= kA[k][i];
        sens_update(i + 1, kF0[i], [&] {
            double v = c;
            for (int k = 0; k < 4; k++)
                v += kA[k][i] * values[k];
            return cd(v, 0);
        });
    }
}

std::vector<std::string> names()
{
    std::vector<std::string> v;
    for (const SensEntry &e : sens_entries())
        v.push_back(e.name);
    return v;
}

TEST(SensTable, EveryMeasureSortsByItsOwnValue)
{
    reset_run();
    std::vector<std::vector<std::string>> orders;
    for (int measure = SENS_ABS; measure <= SENS_REAL; measure++) {
        SCOPED_TRACE(measure);
        run_linear();
        sensout(measure, 3, 3);
        // The measures computed here from the derivatives a and F0.
        double m[4][5];
        for (int k = 0; k < 4; k++) {
            double a2 = 0, r2 = 0, amax = 0, rmax = 0;
            for (int i = 0; i < 3; i++) {
                a2 += kA[k][i] * kA[k][i];
                r2 += kA[k][i] * kA[k][i] / (kF0[i] * kF0[i]);
                amax = std::max(amax, kA[k][i]);
                rmax = std::max(rmax, kA[k][i] / kF0[i]);
            }
            const double v[5] = {std::sqrt(a2 / 3), amax, std::sqrt(r2 / 3), rmax, kA[k][2]};
            std::copy(v, v + 5, m[k]);
        }
        std::vector<int> idx = {0, 1, 2, 3};
        std::stable_sort(idx.begin(), idx.end(),
                         [&](int a, int b) { return m[a][measure - 1] > m[b][measure - 1]; });
        std::vector<std::string> want;
        for (int k : idx)
            want.push_back("p" + std::to_string(k));
        EXPECT_EQ(names(), want);
        orders.push_back(want);
        for (const SensEntry &e : sens_entries()) {
            const int k = e.name[1] - '0';
            EXPECT_NEAR(e.absrms, m[k][0], 1e-9 * m[k][0] + 1e-12) << e.name;
            EXPECT_NEAR(e.absmax, m[k][1], 1e-9 * m[k][1] + 1e-12) << e.name;
            EXPECT_NEAR(e.relrms, m[k][2], 1e-9 * m[k][2] + 1e-12) << e.name;
            EXPECT_NEAR(e.relmax, m[k][3], 1e-9 * m[k][3] + 1e-12) << e.name;
            EXPECT_NEAR(e.last, m[k][4], 1e-9 * m[k][4] + 1e-12) << e.name;
        }
        // Every value is back as it was.
        EXPECT_EQ(values, std::vector<double>(4, 1.0));
    }
    std::vector<std::vector<std::string>> distinct = orders;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 5);
}

// Derivatives whose squares overflow a double still give their rms and
// largest values: F = s x at three frequencies with s = 1e200, 3e200, 2e200.
TEST(SensTable, HugeDerivativesGiveFiniteMeasures)
{
    reset_run();
    values.assign(1, 1.0);
    sens_clear();
    sens_add("p0", {&values[0]});
    const double s[3] = {1e200, 3e200, 2e200};
    for (int i = 0; i < 3; i++)
        sens_update(i + 1, s[i], [&] { return cd(s[i] * values[0], 0); });
    sensout(SENS_ABS, 3, 3);
    const SensEntry &e = sens_entries()[0];
    // sqrt((1 + 9 + 4) / 3) 1e200, the largest 3e200 at 2 Hz; relative 1.
    EXPECT_NEAR(e.absrms / (std::sqrt(14.0 / 3) * 1e200), 1, 1e-9);
    EXPECT_NEAR(e.absmax / 3e200, 1, 1e-9);
    EXPECT_EQ(e.absfmax, 2);
    EXPECT_NEAR(e.relrms, 1, 1e-9);
    EXPECT_NEAR(e.relmax, 1, 1e-9);
}

TEST(SensTable, NearZeroNominalValueFallsBackToTheAbsoluteDerivative)
{
    reset_run();
    double x = 2;
    sens_clear();
    sens_add("x", {&x});
    ReadOutcome o = capture_run([&] {
        // F = 3 x - 6 is 0 at the nominal x = 2: dF/dln x = 3 x = 6.
        sens_update(1e3, 0, [&] { return cd(3 * x - 6, 0); });
        sens_update(2e3, 4, [&] { return cd(3 * x - 2, 0); });
    });
    EXPECT_EQ(o.fatal, "");
    EXPECT_EQ(o.warnings, std::vector<std::string>{"Division by near zero at f=" + fform(1e3) +
                                                   ", relative sensitivity invalid"});
    sensout(SENS_RELMAX, 2, 2e3);
    const SensEntry &e = sens_entries().at(0);
    EXPECT_NEAR(e.relmax, 6, 1e-9);  // R = D at the first frequency
    EXPECT_EQ(e.relfmax, 1e3);
    EXPECT_NEAR(e.relrms, std::sqrt((36 + 1.5 * 1.5) / 2), 1e-9);
    EXPECT_EQ(x, 2);
}

TEST(SensTable, ColumnsAreAsWideAsTheirWidestValue)
{
    reset_run();
    double r = 1, l = 1;
    sens_clear();
    sens_add("r1", {&r});
    sens_add("longername", {&l});
    sens_update(1, 2, [&] { return cd(1234567 * std::log(r) + 0.5 * std::log(l) + 2, 0); });
    sensout(SENS_ABS, 1, 1);
    const std::string hz = fform(1);
    const std::string w(hz.size() > 2 ? hz.size() - 2 : 0, ' ');
    EXPECT_EQ(sens_table_text(SENS_ABS, 1),
              "\nSensitivity Analysis:\n"
              "Name       ABS_RMS    Abs_max    at" + w + " Rel_rms    Rel_max    at" + w + "\n"
              "r1         1.2346e+06 1.2346e+06 " + hz + " 6.1728e+05 6.1728e+05 " + hz + "\n"
              "longername 0.50000    0.50000    " + hz + " 0.25000    0.25000    " + hz + "\n");
    EXPECT_EQ(sens_table_text(SENS_REAL, 1),
              "\nSensitivity Analysis at highest frequency " + hz + ":\n"
              "r1 1.23457e+06\nlongername   0.5\n");
}

TEST(SensTable, UnknownMeasureAndEmptyTableAreInternalErrors)
{
    reset_run();
    sens_clear();
    EXPECT_EQ(capture_run([] { sensout(SENS_ABS, 1, 1); }).fatal, "circ.nsens > 0");
    double x = 1;
    sens_add("x", {&x});
    EXPECT_EQ(capture_run([] { sensout(9, 1, 1); }).fatal, "senscomp:sensrel");
}

}  // namespace
