#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>

#include "common/numerics.h"
#include "test_support.h"

namespace {

using cplx = std::complex<double>;

TEST(Numerics, ComplexEqualityUsesTheTolerance)
{
    reset_globals();
    EXPECT_TRUE(ceq({1, 2}, {1 + 5e-14, 2 - 5e-14}));
    EXPECT_FALSE(ceq({1, 2}, {1 + 2e-13, 2}));
    EXPECT_FALSE(ceq({1, 2}, {1, 2 + 2e-13}));
}

// Smith's division against the textbook formula where that is exact, and
// where the textbook formula overflows (|den|^2 beyond the double range).
TEST(Numerics, SmithDivisionMatchesTheQuotientAndAvoidsOverflow)
{
    struct Case {
        cplx num, den, want;
    };
    const Case cases[] = {
        {{1, 0}, {0, 1}, {0, -1}},          // 1/j = -j
        {{3, 4}, {1, 2}, {2.2, -0.4}},      // (3+4j)/(1+2j) = (11 - 2j)/5
        {{-5, 10}, {3, -4}, {-2.2, 0.4}},   // (-5+10j)/(3-4j) = (-55 + 10j)/25
        {{2, 2}, {1, 1}, {2, 0}},           // equal parts of the divisor
        {{1e300, 1e300}, {1e300, 1e300}, {1, 0}},
        {{1e-300, 0}, {0, 1e-300}, {0, -1}},
    };
    for (const Case &c : cases) {
        cplx q = smith_div(c.num, c.den);
        EXPECT_NEAR(q.real(), c.want.real(), 4 * DBL_EPSILON * std::abs(c.want)) << c.num << c.den;
        EXPECT_NEAR(q.imag(), c.want.imag(), 4 * DBL_EPSILON * std::abs(c.want)) << c.num << c.den;
    }
}

TEST(Numerics, TwoPiHasOneDefinitionToDoublePrecision)
{
    EXPECT_EQ(kTwoPi, 2 * M_PI);
    EXPECT_EQ(static_cast<double>(kTwoPiL), kTwoPi);
    EXPECT_NEAR(kDegPerRad, 180 / M_PI, 1e-14);
    EXPECT_NEAR(kDbPerNeper2, 10 / std::log(10.0), 1e-15);
}

// Decibels against 20 log10 of the magnitude in long double (whose range
// holds the squares of every double), where squaring in doubles overflows
// or underflows, and in the ordinary range.
TEST(Numerics, DecibelsStayFiniteForEveryFiniteNonZeroMagnitude)
{
    const cplx cases[] = {
        {1e160, 0},       {-3e200, 4e200},    {0, -1.7e308},    {DBL_MAX, DBL_MAX},
        {1e-170, 0},      {3e-200, -4e-200},  {0, 4.9e-324},    {1e-310, 1e-311},
        {1, 0},           {0.6, 0.8},         {-2e-3, 7},       {1e150, 1e-150},
    };
    for (const cplx &z : cases) {
        const long double re = z.real(), im = z.imag();
        const double want = static_cast<double>(10 * std::log10(re * re + im * im));
        EXPECT_NEAR(db_value(z), want, 1e-13 * std::max(1.0, std::fabs(want))) << z;
    }
    EXPECT_NEAR(db_value({1e160, 0}), 3200, 1e-9);
    EXPECT_EQ(db_value({0, 0}), -HUGE_VAL);
    EXPECT_EQ(db_value({HUGE_VAL, 1}), HUGE_VAL);
    EXPECT_TRUE(std::isnan(db_value({0, NAN})));
    EXPECT_TRUE(std::isnan(db_value({NAN, 1e-300})));
}

}  // namespace
