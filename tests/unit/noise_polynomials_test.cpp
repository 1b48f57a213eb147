#include <gtest/gtest.h>

#include <vector>

#include "noise_model_support.h"
#include "root/noise_polynomials.h"
#include "test_support.h"

namespace {

// (1 + s/a)(1 - s/(b q) + s^2/b^2)(c0 + c1 s), a = 2 pi 100 and b = 2 pi
// 50 (a right half-plane pair), multiplied out by hand.
TEST(NoisePolynomials, ExpandsPolesZerosAndCoefficients)
{
    reset_globals();
    mpf_set_default_prec(512);
    const std::vector<PoleZero> list = {real_at(100), pair_at(50, 4, -1)};
    const double coef[] = {2, 0.5};
    std::vector<mpf_class> p = rnd_pzprod(list.data(), 2, coef, 2);
    ASSERT_EQ(p.size(), 5u);
    // The time constants are formed in double precision.
    const mpf_class ta = 1 / (100 * 6.283185307179586), tb = 1 / (50 * 6.283185307179586);
    const mpf_class x1 = -tb / 4, x2 = tb * tb;                   // the pair
    const mpf_class y[4] = {1, ta + x1, ta * x1 + x2, ta * x2};  // (1 + ta s) times the pair
    const mpf_class want[5] = {2 * y[0], 2 * y[1] + 0.5 * y[0], 2 * y[2] + 0.5 * y[1],
                               2 * y[3] + 0.5 * y[2], 0.5 * y[3]};
    for (int k = 0; k < 5; k++)
        EXPECT_LT(log10_reldiff(p[k], want[k]), -140) << k;
}

TEST(NoisePolynomials, LimitsAndBadEntriesAreFatal)
{
    reset_globals();
    mpf_set_default_prec(256);
    // 20 pairs give 41 coefficients; 11 more make 51, the most there is.
    std::vector<PoleZero> pairs(20, pair_at(1000, 1));
    std::vector<double> coef(12, 1.0);
    EXPECT_EQ(rnd_pzprod(pairs.data(), 20, coef.data(), 11).size(), 51u);
    EXPECT_EQ(fatal_text([&] { rnd_pzprod(pairs.data(), 20, coef.data(), 12); }),
              "mpf_polyprod : polynomial too long");

    PoleZero odd = real_at(10);
    odd.d = 3;
    EXPECT_EQ(fatal_text([&] { rnd_pzprod(&odd, 1, nullptr, 0); }), "mpf_pzprod:pzp->d");

    // A frequency so small that its time constant overflows a double.
    PoleZero tiny = real_at(1e-310);
    EXPECT_EQ(fatal_text([&] { rnd_pzprod(&tiny, 1, nullptr, 0); }),
              "rndgen: the time constant of a pole or zero is not a finite number");
}

}  // namespace
