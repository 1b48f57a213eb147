// Limit factors and the penalty shape: the smooth start at the limits and
// at u = 1 checked by finite differences, the cap far outside, and the
// cases the objective relies on.
#include <gtest/gtest.h>

#include <cmath>

#include "fit/fit_penalty.h"
#include "test_support.h"

namespace {

FitParam param(int lin, double min, double max, double alpha)
{
    FitParam p;
    p.lin = lin;
    p.min = min;
    p.max = max;
    p.alpha = alpha;
    p.tmin = lin ? min : std::log(min);
    p.tmax = lin ? max : std::log(max);
    return p;
}

TEST(LimitFactor, OneInsideAndAtTheLimits)
{
    for (int lin : {0, 1}) {
        FitParam p = param(lin, 2, 5, 3);
        for (double v : {2.0, 3.5, 5.0})
            EXPECT_EQ(limit_factor(p, v), 1.0) << lin << " " << v;
    }
}

TEST(LimitFactor, LeavesTheLimitsWithZeroSlopeAndCurvature)
{
    // From the limit on, F - 1 grows like e^3/6 of the scaled excess e, so
    // F, F' and F'' are continuous there.
    const double h = 1e-3;
    struct Case {
        const char *name;
        FitParam p;
        double limit, dir, scale;  // d e / d v at the limit
    } cases[] = {
        {"linear above max", param(1, 2, 5, 3), 5, +1, 3},
        {"linear below min", param(1, 2, 5, 3), 2, -1, 3},
        {"logarithmic above max", param(0, 2, 5, 3), 5, +1, 3.0 / 5},
        {"logarithmic below min", param(0, 2, 5, 3), 2, -1, 3.0 * 2 / (2 * 2)},
    };
    for (const Case &c : cases) {
        const double f1 = limit_factor(c.p, c.limit + c.dir * h);
        const double f2 = limit_factor(c.p, c.limit + c.dir * 2 * h);
        const double e1 = c.scale * h, e2 = c.scale * 2 * h;
        EXPECT_NEAR(f1 - 1, e1 * e1 * e1 / 6, 0.2 * e1 * e1 * e1) << c.name;
        EXPECT_NEAR(f2 - 1, e2 * e2 * e2 / 6, 0.2 * e2 * e2 * e2) << c.name;
    }
}

TEST(LimitFactor, FarOutsideItIsCapped)
{
    FitParam p = param(1, 0, 1, 1);
    const double cap = std::exp(100.0) - 5100;
    EXPECT_DOUBLE_EQ(limit_factor(p, 1 + 101), cap);
    EXPECT_DOUBLE_EQ(limit_factor(p, 1e300), cap);
    EXPECT_TRUE(std::isfinite(limit_factor(p, 1 + 100)));
    FitParam bad = param(1, 0, 1, 0);
    EXPECT_EQ(fatal_text([&] { limit_factor(bad, 2); }), "pap->alpha > 0");
}

TEST(LimitPenalty, APerfectFitOutsideTheLimitsIsStillPenalised)
{
    const double punish_min = 0.001;
    EXPECT_DOUBLE_EQ(limit_penalty(0, 1.5, punish_min), punish_min * 0.5);
    EXPECT_EQ(limit_penalty(0, 1, punish_min), 0);
    // Inside the limits a small chi2 is kept exactly, not rounded through
    // chi2 + punish_min.
    EXPECT_EQ(limit_penalty(1.234567e-9, 1, punish_min), 1.234567e-9);
    EXPECT_DOUBLE_EQ(limit_penalty(2, 1.5, punish_min), 3);
    // Continuous where the two forms meet.
    EXPECT_NEAR(limit_penalty(punish_min * (1 + 1e-12), 1.5, punish_min),
                limit_penalty(punish_min, 1.5, punish_min), 0.5 * punish_min);
}

TEST(PenaltyShape, SmoothAtOneAndVanishingAtZero)
{
    EXPECT_DOUBLE_EQ(penalty_shape(1), 1);
    const double h = 1e-6;
    EXPECT_NEAR((penalty_shape(1) - penalty_shape(1 - h)) / h, 2, 1e-5);
    EXPECT_NEAR((penalty_shape(1 + h) - penalty_shape(1)) / h, 2, 1e-5);
    EXPECT_DOUBLE_EQ(penalty_shape(0.5), std::exp(-2.0));
    EXPECT_LT(penalty_shape(0.05), 1e-16);
    EXPECT_EQ(penalty_shape(0), 0);
    EXPECT_EQ(penalty_shape(-1), 0);
    // Logarithmic growth: a hundredfold shortfall costs about 2 ln(10^4).
    EXPECT_NEAR(penalty_shape(100), 1 + 2 * std::log(10001.0 / 2), 1e-12);
}

TEST(PenaltyShape, ShortfallSumOfOneHalfDoublesTheObjectivePlusOne)
{
    // A shortfall sum S = 0.5 gives u = 2 S = 1 and P = 1.
    const double chi2lim = 0.37;
    EXPECT_DOUBLE_EQ(add_penalty(chi2lim, penalty_shape(2 * 0.5)), 1 + 2 * chi2lim);
}

}  // namespace
