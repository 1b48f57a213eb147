#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "common/result_table.h"
#include "root/root_record.h"
#include "root/root_sweep.h"
#include "run/root_setup.h"
#include "test_support.h"

namespace {

// Runs the root-mode set-up and sweep and returns the rows written.  The
// "#!!" notes go to `notes` when it is given; otherwise a note fails.
std::vector<std::vector<double>> sweep(std::vector<std::string> *notes = nullptr)
{
    root_setup_rules();
    FILE *out = tmpfile();
    computer(out, nullptr, circ);
    rewind(out);
    std::vector<std::vector<double>> rows;
    char buf[4096];
    while (fgets(buf, sizeof buf, out)) {
        if (notes && buf[0] == '#') {
            notes->push_back(buf);
            continue;
        }
        EXPECT_NE(buf[0], '#') << "unexpected note " << buf;
        std::istringstream in(buf);
        std::vector<double> row;
        double x;
        while (in >> x)
            row.push_back(x);
        rows.push_back(row);
    }
    fclose(out);
    return rows;
}

void one_pole(const std::vector<int> &types)
{
    reset_globals();
    root.rmode = 1;
    root.pole[0].d = 1;
    root.pole[0].f = 1000;
    root.pole[0].sign = 1;
    root.npole = 1;
    root.ot.set = 1;
    root.ot.n = static_cast<int>(types.size());
    for (size_t k = 0; k < types.size(); k++)
        root.ot.otype[k] = types[k];
}

void freq(int ftype, double fmin, double fmax, int steps)
{
    circ.ftype = ftype;
    circ.fmin = fmin;
    circ.fmax = fmax;
    circ.fsteps = steps;
}

TEST(Computer, WritesOneRowPerFrequencyOnALogarithmicAxis)
{
    one_pole({OT_DB, OT_DEG, OT_ABS});
    freq(2, 10, 100000, 4);
    auto rows = sweep();
    ASSERT_EQ(rows.size(), 5u);
    const double f[] = {10, 100, 1000, 10000, 100000};
    for (int i = 0; i < 5; i++) {
        ASSERT_EQ(rows[i].size(), 4u);
        EXPECT_NEAR(rows[i][0], f[i], f[i] * 1e-9);
        const double x = f[i] / 1000;
        EXPECT_NEAR(rows[i][1], -10 * std::log10(1 + x * x), 1e-8);
        EXPECT_NEAR(rows[i][2], -std::atan(x) * 180 / M_PI, 1e-8);
        EXPECT_NEAR(rows[i][3], 1 / std::sqrt(1 + x * x), 1e-9);
    }
    EXPECT_NEAR(rows[2][1], -3.0103, 1e-4);
    EXPECT_NEAR(rows[2][2], -45, 1e-9);
    // Phase columns widen the phase range, the others the value range.
    EXPECT_NEAR(degmin, -std::atan(100.0) * 180 / M_PI, 1e-9);
    EXPECT_NEAR(degmax, -std::atan(0.01) * 180 / M_PI, 1e-9);
    EXPECT_NEAR(y1max, 1 / std::sqrt(1 + 1e-4), 1e-12);
    EXPECT_NEAR(y1min, -10 * std::log10(1 + 1e4), 1e-9);
    EXPECT_EQ(circ.ncols, 4);
    EXPECT_EQ(circ.ntype[OT_DB], 1);
    EXPECT_EQ(circ.ntype[OT_ABS], 1);
}

TEST(Computer, LinearAxisAndSingleFrequency)
{
    one_pole({OT_RE, OT_IM});
    freq(1, 0, 3000, 3);
    auto rows = sweep();
    ASSERT_EQ(rows.size(), 4u);
    for (int i = 0; i < 4; i++) {
        const double x = i;  // f / 1 kHz
        EXPECT_EQ(rows[i][0], 1000.0 * i);
        EXPECT_NEAR(rows[i][1], 1 / (1 + x * x), 1e-12);
        EXPECT_NEAR(rows[i][2], -x / (1 + x * x), 1e-12);
    }

    one_pole({OT_DB});
    freq(2, 1000, 1e6, 0);
    rows = sweep();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0][0], 1000, 1e-9);
}

TEST(Computer, FirstGroupDelayComparesWithAPointJustBelowFmin)
{
    one_pole({OT_GDEL, OT_PDEL});
    freq(2, 1, 1000, 3);
    auto rows = sweep();
    ASSERT_EQ(rows.size(), 4u);
    // Near 0 Hz a real pole delays by 1/(2 pi f0).
    EXPECT_NEAR(rows[0][1], 1 / (2 * M_PI * 1000), 1e-9);
    EXPECT_NEAR(rows[0][2], 1 / (2 * M_PI * 1000), 1e-9);
    // Group delay of a real pole: tau0 / (1 + x^2); the differences
    // between the points of a decade are only a rough approximation, so
    // compare against the delay between the two points.
    const double f0 = 1000;
    for (int i = 1; i < 4; i++) {
        double fa = rows[i - 1][0], fb = rows[i][0];
        double want = (std::atan(fb / f0) - std::atan(fa / f0)) / (fb - fa) / (2 * M_PI);
        EXPECT_NEAR(rows[i][1], want, 1e-12);
    }
}

TEST(Computer, DelaysAtZeroHertzAreTheirLimits)
{
    // Near 0 Hz a real pole at 1 kHz delays by 1/(2 pi 1 kHz), both as
    // phase delay and as group delay; a negative factor turns the phase at
    // 0 Hz to 180 degrees, where the phase delay has no limit.
    one_pole({OT_PDEL, OT_GDEL});
    freq(1, 0, 3000, 3);
    auto rows = sweep();
    ASSERT_EQ(rows.size(), 4u);
    const double tau = 1 / (2 * M_PI * 1000);
    EXPECT_NEAR(rows[0][1], tau, 1e-6 * tau);
    EXPECT_NEAR(rows[0][2], tau, 1e-6 * tau);
    EXPECT_NEAR(rows[2][1], std::atan(2.0) / (2 * M_PI * 2000), 1e-9 * tau);

    one_pole({OT_PDEL, OT_DEG});
    root.factorsign = -1;
    freq(1, 0, 3000, 3);
    std::vector<std::string> notes;
    sweep(&notes);
    const int ncols = root_columns();
    EXPECT_TRUE(std::isnan(restab[1])) << restab[1];
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "#!! at 0 Hz column 2 is not a number: the phase delay has no limit at "
                        "0 Hz (the phase there is not 0)\n");
    EXPECT_NEAR(std::fabs(restab[2]), 180, 1e-12);
    // -1/(1 + j) at 1 kHz has the phase 135 degrees.
    EXPECT_NEAR(restab[ncols + 1], -0.75 * M_PI / (2 * M_PI * 1000), 1e-9 * tau);
}

// Values that are not finite are written with a note naming the frequency
// and the column before their row, and only those rows have one: a pole on
// the sweep (1/(1 - z^-1) at 0 Hz), a group delay of frequencies that do
// not differ, the dB of an exact zero (a zero at 1 kHz).
TEST(Computer, ValuesThatAreNotFiniteGetANoteNamingFrequencyAndColumn)
{
    struct Case {
        const char *name;
        void (*make)();
        double fmin, fmax;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"integrator at 0 Hz",
         [] {
             one_pole({OT_DB, OT_DEG});
             root.npole = 0;
             root.nb = 2;
             root.b[0] = 0;
             root.b[1] = 1;
         },
         0, 200,
         {"#!! at 0 Hz column 2 is not a number: the output is not finite there (a pole at this "
          "frequency)\n",
          "#!! at 0 Hz column 3 is not a number: the output is not finite there (a pole at this "
          "frequency)\n"}},
        {"group delay at one frequency", [] { one_pole({OT_GDEL, OT_ABS}); }, 500, 500,
         {"#!! at 500 Hz column 2 is not a number: the group delay needs a previous frequency "
          "apart from this one\n",
          "#!! at 500 Hz column 2 is not a number: the group delay needs a previous frequency "
          "apart from this one\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        freq(1, c.fmin, c.fmax, 2);
        std::vector<std::string> notes;
        std::vector<std::vector<double>> rows = sweep(&notes);
        EXPECT_EQ(notes, c.want);
        ASSERT_EQ(rows.size(), 3u);
        if (c.fmin == c.fmax)
            continue;
        for (size_t i = 1; i < rows.size(); i++)
            for (double v : rows[i])
                EXPECT_TRUE(std::isfinite(v)) << "row " << i;
    }
}

TEST(Computer, BadFrequencyAxisIsFatal)
{
    one_pole({OT_DB});
    freq(-1, 1, 10, 3);
    EXPECT_EQ(fatal_text([] { sweep(); }), "freq instruction missing (computel:ftype)");

    one_pole({OT_DB});
    freq(2, 0, 10, 3);
    EXPECT_EQ(fatal_text([] { sweep(); }),
              "a logarithmic frequency sweep needs fmin > 0 and fmax > 0");
}

TEST(Computer, AliasModeTabulatesTheFoldedSpectrum)
{
    one_pole({OT_DB});
    root.rndgen = 2;
    root.rndgenfsamp = 4000;
    freq(1, 0, 1000, 2);
    auto rows = sweep();
    ASSERT_EQ(rows.size(), 3u);
    for (const auto &row : rows) {
        const double f = row[0];
        auto p = [](double x) { return 1 / (1 + x * x / 1e6); };
        double sum = p(f);
        for (int k = 1; k <= 5; k++)
            sum += p(k * 4000 - f) + p(k * 4000 + f);
        EXPECT_NEAR(row[1], 10 * std::log10(sum), 1e-9) << f;
    }
}

}  // namespace
