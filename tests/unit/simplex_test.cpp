// The simplex: its start vectors against the regular simplex in closed
// form, convergence on problems with known minima, reproducibility from a
// seed, and the exits of the iteration.
#include <gtest/gtest.h>

#include <cmath>

#include "common/random.h"
#include "common/settings.h"
#include "fit/simplex.h"
#include "fit_problems.h"
#include "test_support.h"

namespace {

class Simplex : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_globals();
        frandseed(4711);
    }
};

TEST_F(Simplex, StartVectorsOfTwoParametersWithoutRandomisation)
{
    FitPoint v[3];
    startvectors(2, v, 0);
    const double expect[3][2] = {{1, 0}, {-0.5, std::sqrt(3.0) / 2}, {-0.5, -std::sqrt(3.0) / 2}};
    for (int k = 0; k < 3; k++)
        for (int j = 0; j < 2; j++)
            EXPECT_NEAR(v[k].x[j], expect[k][j], 1e-15) << k << "," << j;
}

TEST_F(Simplex, RandomisedStartVectorsFormARegularSimplexOfRadiusOne)
{
    for (int n : {1, 2, 3, 7, 20}) {
        std::vector<FitPoint> v(n + 1);
        startvectors(n, v.data(), 1);
        // Regular simplex with circumradius 1: all vertices at distance 1
        // from the origin, which is their centroid, and all edges of length
        // sqrt(2 (n + 1) / n).
        const double edge = std::sqrt(2.0 * (n + 1) / n);
        for (int j = 0; j < n; j++) {
            double s = 0;
            for (int k = 0; k <= n; k++)
                s += v[k].x[j];
            EXPECT_NEAR(s, 0, 1e-13) << "n=" << n;
        }
        for (int k = 0; k <= n; k++) {
            double r2 = 0;
            for (int j = 0; j < n; j++)
                r2 += v[k].x[j] * v[k].x[j];
            EXPECT_NEAR(std::sqrt(r2), 1, 1e-13) << "n=" << n;
            for (int m = k + 1; m <= n; m++) {
                double d2 = 0;
                for (int j = 0; j < n; j++)
                    d2 += (v[k].x[j] - v[m].x[j]) * (v[k].x[j] - v[m].x[j]);
                EXPECT_NEAR(std::sqrt(d2), edge, 1e-13) << "n=" << n;
            }
        }
        EXPECT_NEAR(getspan(v.data(), n), edge, 1e-13);
    }
}

TEST_F(Simplex, ConvergesToKnownMinimaAndNeverGetsWorse)
{
    struct Case {
        const char *name;
        int n;
        std::function<double(const double *)> f;
        std::vector<double> start, minimum;
    } cases[] = {
        {"Rosenbrock", 2,
         [](const double *x) {
             return 100 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1 - x[0], 2);
         },
         {-1.2, 1}, {1, 1}},
        {"shifted bowl in 4-D", 4,
         [](const double *x) {
             double s = 1;
             for (int i = 0; i < 4; i++)
                 s += (i + 1) * std::pow(x[i] - 0.5 * i, 2);
             return s;
         },
         {2, -1, 3, 0}, {0, 0.5, 1, 1.5}},
    };
    for (const Case &c : cases) {
        LeastSquares p = function_of(c.n, c.f);
        FitPoint x = start_point(p, c.start);
        // Shrinking sizes and tolerances, as the fit driver uses them.
        double len = 0.4, tol = 1e-3;
        for (int cycle = 0; cycle < 12; cycle++) {
            const double before = x.f;
            simplex(p, x, len, tol);
            EXPECT_LE(x.f, before) << c.name;
            len /= 3.3;
            tol /= 8;
        }
        for (int i = 0; i < c.n; i++)
            EXPECT_NEAR(x.x[i], c.minimum[i], 1e-4) << c.name << " coordinate " << i;
        ASSERT_FALSE(p.stages.empty());
        EXPECT_EQ(p.stages.back(), "Sout") << c.name;
    }
}

TEST_F(Simplex, SameSeedSameRun)
{
    auto run = [](uint32_t seed) {
        frandseed(seed);
        LeastSquares p = function_of(3, [](const double *x) {
            return std::pow(x[0] - 1, 2) + std::pow(x[1] * x[2] - 2, 2) + 0.1 * x[2] * x[2];
        });
        FitPoint x = start_point(p, {0, 1, 1});
        simplex(p, x, 0.4, 1e-6);
        return std::make_pair(x, p.evaluations());
    };
    const auto a = run(99), b = run(99), c = run(100);
    EXPECT_EQ(a.second, b.second);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(a.first.x[i], b.first.x[i]);
    EXPECT_NE(a.first.x[0], c.first.x[0]);
}

TEST_F(Simplex, EndlessNoiseEndsAfterTheEvaluationLimit)
{
    // A function that never settles: a fresh random value at every call.
    LeastSquares p = function_of(2, [](const double *) { return 1 + frand(); });
    FitPoint x = start_point(p, {0, 0});
    WarningCapture warnings;
    const long before = p.evaluations();
    simplex(p, x, 1, 0);
    EXPECT_NE(warnings.text().find("#** no progress in simplex2\n"), std::string::npos);
    const long used = p.evaluations() - before;
    // n + 1 start vertices, then the limit of 2500 n plus one last iteration
    // (at most a reflection, a contraction and a shrink of n vertices).
    EXPECT_GT(used, 2500 * 2);
    EXPECT_LE(used, 3 + 2500 * 2 + 2 + 2);
}

TEST_F(Simplex, FlatObjectiveOfOneParameterMakesNoProgress)
{
    LeastSquares p = function_of(1, [](const double *) { return 3.0; });
    FitPoint x = start_point(p, {0.5});
    WarningCapture warnings;
    simplex(p, x, 0.4, 0);
    EXPECT_EQ(warnings.text(), "#** no progress in simplex\n");
    EXPECT_EQ(x.x[0], 0.5);
    EXPECT_LT(p.evaluations(), 20);
}

TEST_F(Simplex, ContractionBelowTheToleranceEndsTheRun)
{
    // A sharp minimum whose values never agree to a relative tolerance.
    LeastSquares p = function_of(1, [](const double *x) { return std::sqrt(std::fabs(x[0] - 0.3)); });
    FitPoint x = start_point(p, {0});
    simplex(p, x, 1, 1e-3);
    ASSERT_FALSE(p.texts.empty());
    EXPECT_EQ(p.stages.back(), "Sout");
    double span = 0, tol = 0;
    ASSERT_EQ(sscanf(p.texts.back().c_str(), "span=%lg < %lg", &span, &tol), 2) << p.texts.back();
    EXPECT_LT(span, 1e-3);
    EXPECT_EQ(tol, 1e-3);
    EXPECT_NEAR(x.x[0], 0.3, 1e-3);
}

TEST(SimplexEqual, RelativeToTheLargerValueWithAFloor)
{
    EXPECT_TRUE(equal(1, 1 + 5e-11));
    EXPECT_FALSE(equal(1, 1 + 5e-10));
    EXPECT_TRUE(equal(0, 5e-21));   // the floor of 1e-10: 5e-21 / 1e-10 < 1e-10
    EXPECT_FALSE(equal(0, 5e-20));
    EXPECT_TRUE(equal(-3e5, -3e5 * (1 + 1e-11)));
}

}  // namespace
