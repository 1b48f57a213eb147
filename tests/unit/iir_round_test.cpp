// Rounding of the filter coefficients to integer fractions: the fractions
// chosen equal the best of a brute-force search over the same candidates
// done here, with either denominator rule; the cost of the search, the
// texts left behind, and the ranges that leave nothing to try.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "circuit/circuit.h"
#include "root/iir_round.h"
#include "root/root_record.h"
#include "test_support.h"

namespace {

using cplx = std::complex<double>;

// With |b1| > 1 the denominator 1 + b1 z^-1 stays at least 0.654 away from zero on the unit
// circle, so the response is finite at every frequency. The pole lies outside the circle, which
// does not matter for comparing responses.
const double kA0 = 0.6234567, kA1 = 0.7345678, kB1 = -1.654321;
const double kFreqs[] = {0, 500, 1500, 3000};
constexpr double kFs = 8000;

cplx response(double a0, double a1, double b1, double f)
{
    const cplx z1 = std::polar(1.0, -2 * M_PI * f / kFs);
    return (a0 + a1 * z1) / (1.0 + b1 * z1);
}

// The squared deviation of a first-order filter from the unrounded one.
double deviation(double a0, double a1, double b1)
{
    // std::norm is the squared magnitude, so gain and phase errors both count, without a square
    // root.
    double s = 0;
    for (double f : kFreqs)
        s += std::norm(response(a0, a1, b1, f) - response(kA0, kA1, kB1, f));
    return s;
}

// The search puts each candidate into root before it calls this. The comparison therefore needs
// the constants: the unrounded values are no longer in root by then.
double objective_of_root() { return deviation(root.a[0], root.a[1], root.b[1]); }

// maxa and maxb set the centres of the denominator ranges, stepa and stepb how far the ranges
// extend to either side. b[0] is the fixed 1 and is not rounded.
void set_filter(int maxa, int maxb, int stepa, int stepb, int samedenom)
{
    reset_globals();
    root.rmode = 2;
    root.fsamp = kFs;
    root.na = 2;
    root.a[0] = kA0;
    root.a[1] = kA1;
    root.nb = 2;
    root.b[0] = 1;
    root.b[1] = kB1;
    root.iirround = 1;
    root.maxa = maxa;
    root.maxb = maxb;
    root.stepa = stepa;
    root.stepb = stepb;
    root.samedenom = samedenom;
}

// The huge starting value lets the first candidate replace it.
struct Best {
    int da = 0, db = 0, a0 = 0, a1 = 0, b1 = 0;
    double value = 9e99;
};

// Every denominator of a range and both roundings of every coefficient,
// the first strict minimum kept.
void try_all(Best &best, int da, int db)
{
    for (int u0 = 0; u0 < 2; u0++)
        for (int u1 = 0; u1 < 2; u1++)
            for (int ub = 0; ub < 2; ub++) {
                const int n0 = static_cast<int>(std::floor(da * kA0)) + u0;
                const int n1 = static_cast<int>(std::floor(da * kA1)) + u1;
                // floor matters for the negative coefficient: 60 * -1.654321 = -99.26 gives -100
                // and -99, the two neighbours. Truncation would give -99 and -98 and miss one of
                // them.
                const int nb = static_cast<int>(std::floor(db * kB1)) + ub;
                const double v = deviation(static_cast<double>(n0) / da,
                                           static_cast<double>(n1) / da,
                                           static_cast<double>(nb) / db);
                if (v < best.value)
                    best = {da, db, n0, n1, nb, v};
            }
}

void expect_chosen(const Best &best)
{
    EXPECT_EQ(root.aden[0], best.da);
    EXPECT_EQ(root.aden[1], best.da);
    EXPECT_EQ(root.bden[1], best.db);
    EXPECT_EQ(root.anum[0], best.a0);
    EXPECT_EQ(root.anum[1], best.a1);
    EXPECT_EQ(root.bnum[1], best.b1);
    // Exact comparison is fine, since both sides are the same quotient of the same integers in
    // double.
    EXPECT_EQ(root.a[0], static_cast<double>(best.a0) / best.da);
    EXPECT_EQ(root.b[1], static_cast<double>(best.b1) / best.db);
    EXPECT_TRUE(root.aflag[0] & kCoefFraction);
    EXPECT_TRUE(root.aflag[1] & kCoefFraction);
    EXPECT_TRUE(root.bflag[1] & kCoefFraction);
}

TEST(IirRound, SeparateDenominatorsAreTheBruteForceBest)
{
    // a: sum 1.358, 100 / 1.358 -> 73, denominators 70 .. 76;
    // b: 100 / 1.654 -> 60, denominators 57 .. 63.
    set_filter(100, 100, 3, 3, 0);
    Best best;
    // 7 * 7 denominator pairs with 8 rounding patterns each make 392 candidates.
    for (int da = 70; da <= 76; da++)
        for (int db = 57; db <= 63; db++)
            try_all(best, da, db);
    testing::internal::CaptureStdout();
    iir_round(objective_of_root);
    testing::internal::GetCapturedStdout();
    expect_chosen(best);
}

TEST(IirRound, CommonDenominatorIsTheBruteForceBest)
{
    // One denominator over the range of the set with the smaller centre:
    // b's, 57 .. 63.
    set_filter(100, 100, 3, 3, 1);
    Best best;
    // Both sets get the same d, which leaves 7 * 8 = 56 candidates.
    for (int d = 57; d <= 63; d++)
        try_all(best, d, d);
    testing::internal::CaptureStdout();
    iir_round(objective_of_root);
    testing::internal::GetCapturedStdout();
    expect_chosen(best);
}

TEST(IirRound, TwoPatternsPerDenominatorForOneCoefficientEach)
{
    reset_globals();
    root.rmode = 2;
    root.na = 1;
    root.a[0] = 0.3;
    root.nb = 1;
    root.b[0] = 1;
    root.maxa = root.maxb = 10;
    // The magnitudes sum to 0.3, yet the range is centred on maxa itself and not on 10 / 0.3 = 33.
    root.stepa = root.stepb = 2;  // a: 8 .. 12 -> 5 denominators
    int calls = 0;
    testing::internal::CaptureStdout();
    iir_round([&] {
        calls++;
        return std::fabs(root.a[0] - 0.3);
    });
    testing::internal::GetCapturedStdout();
    // The count is exact: one evaluation per candidate and no extra one for the unrounded start or
    // the final choice.
    EXPECT_EQ(calls, 5 * 2);
    EXPECT_EQ(root.a[0], 0.3);  // 3/10
    EXPECT_EQ(root.anum[0], 3);
    EXPECT_EQ(root.aden[0], 10);
}

TEST(IirRound, ChosenFractionsAreReportedAndKeptForTheRewrite)
{
    reset_globals();
    root.rmode = 2;
    root.na = 2;
    root.a[0] = 1;
    root.a[1] = -0.5;
    root.nb = 2;
    root.b[0] = 1;
    root.b[1] = -1.5;
    root.maxa = 6;
    root.maxb = 9;
    root.stepa = root.stepb = 0;  // a: 6/1.5 -> 4; b: 9/1.5 -> 6
    WarningCapture w;
    testing::internal::CaptureStdout();
    iir_round([] {
        return std::fabs(root.a[0] - 1) + std::fabs(root.a[1] + 0.5) +
               std::fabs(root.b[1] + 1.5);
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.text(), "#** a0                    1 # 4/4\n"
                        "#** a1                 -0.5 # -2/4\n"
                        "#** b1                 -1.5 # -9/6\n");
    // The same texts are kept without the "#** " prefix. The ASSERT guards the access to extra[2]
    // below.
    ASSERT_EQ(root.nextra, 3);
    EXPECT_EQ(root.extra[2], "b1                 -1.5 # -9/6");
    // The sums are those of the chosen numerators' magnitudes: 4 + 2 = 6 for a and 9 for b, which
    // here just reach maxa and maxb.
    EXPECT_EQ(out, "         4          0          6          0          0\n"
                   "# abssum=6\n# abssum=9\n");
}

TEST(IirRound, EmptyDenominatorRangesAreRefused)
{
    set_filter(0, 100, 0, 3, 0);
    EXPECT_EQ(fatal_text([] { iir_round(objective_of_root); }),
              "iirround: no denominator to try for the a coefficients: maxa=0 against the sum "
              "of their magnitudes 1.35802 and stepa=0 leave no denominator of at least 1; "
              "raise maxa or stepa");
    // The centre is -5 / 1.654 = -3, and a step of 1 raises it to no more than -2.
    set_filter(100, -5, 3, 1, 0);
    EXPECT_EQ(fatal_text([] { iir_round(objective_of_root); }),
              "iirround: no denominator to try for the b coefficients: maxb=-5 against the sum "
              "of their magnitudes 1.65432 and stepb=1 leave no denominator of at least 1; raise "
              "maxb or stepb");
    // The upper end is about 1581329090 + 1000000000, beyond the largest int of 2147483647; the
    // message must show it without wrapping around.
    set_filter(2147483647, 100, 1000000000, 3, 0);
    EXPECT_EQ(fatal_text([] { iir_round(objective_of_root); }),
              "iirround: denominators up to 2581329090 give a numerators beyond 32 bits; "
              "lower maxa or stepa");
}

// A search that would take more evaluations than the bound is narrowed
// around the centres of the denominator ranges with a message, and still
// finds the best fraction there; rounding directions beyond the bound are
// refused.
TEST(IirRound, TheSearchIsBoundedWithAMessage)
{
    struct Case {
        const char *name;
        int samedenom;
        std::vector<const char *> sets;  // sets whose range is narrowed
    } cases[] = {
        {"separate denominators", 0, {"a", "b"}},
        {"a common denominator", 1, {"common"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Unbounded, the separate ranges would need about 2000001 * 2000001 * 8 evaluations and
        // the common one 2000001 * 8.
        set_filter(100000000, 100000000, 1000000, 1000000, c.samedenom);
        long calls = 0;
        WarningCapture w;
        testing::internal::CaptureStdout();
        iir_round([&] {
            calls++;
            return objective_of_root();
        });
        testing::internal::GetCapturedStdout();
        EXPECT_LE(calls, 1000000);
        // The lower limit checks that the narrowing uses up most of the allowance instead of
        // cutting the range further than needed.
        EXPECT_GT(calls, 900000);
        for (const char *set : c.sets)
            EXPECT_NE(w.text().find(std::string("#** iirround: the ") + set +
                                    " denominators are limited to "),
                      std::string::npos)
                << w.text();
        // Still the fractions of the filter, to the denominators' resolution.
        EXPECT_NEAR(root.a[0], kA0, 1e-7);
        // Near a denominator of 60 million neighbouring fractions lie about 1.7e-8 apart, so 1e-7
        // leaves ample room.
        EXPECT_NEAR(root.b[1], kB1, 1e-7);
    }

    reset_globals();
    root.rmode = 2;
    root.na = 12;
    root.nb = 11;
    root.b[0] = 1;
    for (int i = 0; i < 12; i++)
        root.a[i] = 0.01 * (i + 1);
    for (int i = 1; i < 11; i++)
        root.b[i] = 0.01 * i;
    root.maxa = root.maxb = 1000;
    // b[0] does not count, so 12 + 10 = 22 coefficients with two directions each give 2^22 =
    // 4194304 patterns for a single denominator. Narrowing the range cannot help, hence the
    // refusal.
    EXPECT_EQ(fatal_text([] { iir_round([] { return 0.0; }); }),
              "iirround: 12 a and 10 b coefficients give 4194304 combinations of rounding "
              "directions, more than the 1000000 that can be tried: round fewer coefficients");
}

}  // namespace
