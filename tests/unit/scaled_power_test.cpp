// Scaled powers against plain double arithmetic where it stays normal (bit
// for bit) and against closed forms in powers of ten where it would not.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "common/scaled_power.h"

namespace {

using cd = std::complex<double>;

TEST(ScaledPower, OrdinaryValuesAreThePlainResultBitForBit)
{
    // The squares run from about 1e-280 to 5e281, still normal doubles, and zero is included. For
    // all of them the exponent e must stay 0 and m must be the plain norm, so results are compared
    // exactly, without a tolerance.
    const cd zs[] = {{3, 4}, {1e-100, -2e-120}, {0, 7e140}, {-1.25e-140, 3}, {0, 0}};
    for (cd z : zs) {
        const ScaledPower p = scaled_norm(z);
        EXPECT_EQ(p.e, 0);
        EXPECT_EQ(p.m, std::norm(z));
        EXPECT_EQ(scaled_sqrt(p), std::sqrt(std::norm(z)));
        const ScaledPower q = scaled_mul(1.6e-20, p);
        EXPECT_EQ(scaled_value(q), 1.6e-20 * std::norm(z));
        EXPECT_EQ(scaled_value(scaled_add(q, scaled_plain(2.5))), 1.6e-20 * std::norm(z) + 2.5);
        EXPECT_EQ(scaled_value(scaled_div(scaled_plain(7), scaled_plain(3))), 7.0 / 3);
    }
}

TEST(ScaledPower, SquaresBeyondTheDoubleRangeKeepTheirDigits)
{
    struct Case {
        const char *name;
        // The result itself often fits no double: |3e200 + 4e200 i|^2 is 2.5e401. Its root, 5e200,
        // does.
        double root;  // the square root of the result, in the double range
        ScaledPower p;
    };
    const Case cases[] = {
        {"|3e200 + 4e200 i|^2", 5e200, scaled_norm({3e200, 4e200})},
        {"|1e-170|^2", 1e-170, scaled_norm({0, -1e-170})},
        {"1e-20 |1e160|^2", 1e150, scaled_mul(1e-20, scaled_norm({1e160, 0}))},
        {"1e170 |1e-170|^2 / |1e-170|^2", std::sqrt(1e170),
         scaled_div(scaled_mul(1e170, scaled_norm({1e-170, 0})), scaled_norm({0, 1e-170}))},
        {"|1e200|^2 + |1e190|^2", std::hypot(1e200, 1e190),
         scaled_add(scaled_norm({1e200, 0}), scaled_norm({1e190, 0}))},
        {"|1e200|^2 + 1 (the 1 lost below the last digit)", 1e200,
         scaled_add(scaled_plain(1), scaled_norm({1e200, 0}))},
        {"|1e-200|^2 + |2e-200|^2", std::sqrt(5.0) * 1e-200,
         scaled_add(scaled_norm({1e-200, 0}), scaled_norm({2e-200, 0}))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Dividing by the expected root makes the tolerance relative, whatever the magnitude.
        EXPECT_NEAR(scaled_sqrt(c.p) / c.root, 1, 1e-15);
    }
    // Converting back to a double gives infinity for 1e400 and 0 for 1e-400.
    EXPECT_EQ(scaled_value(scaled_norm({1e200, 0})), HUGE_VAL);
    EXPECT_EQ(scaled_value(scaled_norm({1e-200, 0})), 0);
}

TEST(ScaledPower, ComparisonFollowsTheValuesAcrossExponents)
{
    const ScaledPower tiny = scaled_norm({1e-200, 0}), one = scaled_plain(1),
                      huge = scaled_norm({1e200, 0}), zero = scaled_plain(0);
    // In ascending order, so less must hold exactly when i < j, and not for equal values. As
    // doubles, zero and tiny (1e-400) would be the same.
    const ScaledPower order[] = {zero, tiny, one, huge};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(scaled_less(order[i], order[j]), i < j) << i << " " << j;
}

}  // namespace
