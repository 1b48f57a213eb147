#include <gtest/gtest.h>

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

}  // namespace
