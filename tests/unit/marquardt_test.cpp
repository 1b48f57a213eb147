// The Marquardt iteration on least-squares problems with known answers:
// exact data recovered from a start 30 % off, a noisy straight line against
// its closed-form regression, the exact minimum left alone, a singular
// curvature, the line search on negative curvature, and which derivatives
// each choice takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "common/settings.h"
#include "fit/marquardt.h"
#include "fit_problems.h"
#include "test_support.h"

namespace {

class Marquardt : public ::testing::Test {
protected:
    void SetUp() override { reset_globals(); }
};

// y = A exp(-k t) + c; coordinates (A, k, c).
LeastSquares decay()
{
    return LeastSquares(
        3, [](double t, const double *x) { return x[0] * std::exp(-x[1] * t) + x[2]; },
        [](double t, const double *x, double *g) {
            g[0] = std::exp(-x[1] * t);
            g[1] = -x[0] * t * std::exp(-x[1] * t);
            g[2] = 1;
        });
}

std::vector<double> grid(double a, double b, int n)
{
    std::vector<double> t;
    for (int i = 0; i < n; i++)
        t.push_back(a + (b - a) * i / (n - 1));
    return t;
}

TEST_F(Marquardt, RecoversExactDataFromAStartThirtyPercentOff)
{
    in.mar_quickout = 1e-28;  // exact data: run until rounding stops the progress
    const double truth[3] = {2.5, 0.7, 0.3};
    struct Case {
        const char *name;
        DerivativeChoice choice;
    } cases[] = {{"fast", {0, 1}}, {"true", {1, 0}}};
    for (const Case &c : cases) {
        LeastSquares p = decay();
        p.make_data(grid(0, 10, 41), truth);
        FitPoint x = start_point(p, {3.25, 0.49, 0.39});
        MarquardtWork work(3);
        for (int rep = 0; rep < 5; rep++)
            ASSERT_EQ(manymarquardt(p, x, work, c.choice), 0) << c.name;
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(x.x[i], truth[i], 1e-9 * truth[i]) << c.name << " parameter " << i;
        EXPECT_EQ(work.derivtype, c.choice.fastderivs ? 1 : 2) << c.name;
    }
}

TEST_F(Marquardt, NoisyLineEndsAtTheClosedFormRegression)
{
    in.mar_quickout = 0;
    in.mar_reptol = 1e-14;
    LeastSquares p(
        2, [](double t, const double *x) { return x[0] + x[1] * t; },
        [](double t, const double *, double *g) {
            g[0] = 1;
            g[1] = t;
        });
    const double line[2] = {1.5, -0.25};
    const std::vector<double> ts = grid(-3, 7, 23);
    // A fixed, irregular perturbation.
    p.make_data(ts, line, [](int i) { return 0.1 * std::sin(1.7 * i * i + 0.3); });

    // Least squares by the normal equations, written out.
    double st = 0, sy = 0, stt = 0, sty = 0;
    const double m = static_cast<double>(ts.size());
    std::vector<double> ys;
    for (std::size_t i = 0; i < ts.size(); i++) {
        const double y = line[0] + line[1] * ts[i] + 0.1 * std::sin(1.7 * i * i + 0.3);
        ys.push_back(y);
        st += ts[i];
        sy += y;
        stt += ts[i] * ts[i];
        sty += ts[i] * y;
    }
    const double b = (m * sty - st * sy) / (m * stt - st * st);
    const double a = (sy - b * st) / m;
    double fmin = 0;
    for (std::size_t i = 0; i < ts.size(); i++)
        fmin += (a + b * ts[i] - ys[i]) * (a + b * ts[i] - ys[i]);

    FitPoint x = start_point(p, {1.0, 0.5});
    MarquardtWork work(2);
    ASSERT_EQ(manymarquardt(p, x, work, {0, 1}), 0);
    // The objective is flat to rounding within about sqrt(epsilon) of the
    // minimum, so the coordinates are only determined to that level.
    EXPECT_NEAR(x.x[0], a, 1e-8);
    EXPECT_NEAR(x.x[1], b, 1e-8);
    EXPECT_NEAR(x.f, fmin, 1e-12 * fmin);
    // The progress lines report each accepted iteration with its cost.
    ASSERT_FALSE(p.stages.empty());
    for (std::size_t k = 0; k < p.stages.size(); k++) {
        EXPECT_EQ(p.stages[k], "Marqf");
        EXPECT_EQ(p.texts[k].rfind("lam=", 0), 0u) << p.texts[k];
    }
}

TEST_F(Marquardt, StatusCountsTheEvaluationsOfTheIterationWithItsDerivatives)
{
    LeastSquares p = decay();
    const double truth[3] = {2.5, 0.7, 0.3};
    p.make_data(grid(0, 10, 41), truth);
    FitPoint x = start_point(p, {3.25, 0.49, 0.39});
    MarquardtWork work(3);
    const long before = p.evaluations();
    ASSERT_EQ(marquardt(p, x, work, {0, 0}), 0);
    ASSERT_EQ(p.texts.size(), 1u);
    long nf = -1;
    ASSERT_EQ(sscanf(p.texts[0].c_str(), "lam=%*g, nf=%ld", &nf), 1) << p.texts[0];
    EXPECT_EQ(nf, p.evaluations() - before);
    // Fast derivatives count 2n; the rest are the trials of the lambda search.
    EXPECT_GT(nf, 2 * 3);
}

TEST_F(Marquardt, LeavesAnExactMinimumAlone)
{
    LeastSquares p = decay();
    const double truth[3] = {2.5, 0.7, 0.3};
    p.make_data(grid(0, 10, 41), truth);
    FitPoint x = start_point(p, {2.5, 0.7, 0.3});
    ASSERT_EQ(x.f, 0.0);
    const FitPoint before = x;
    MarquardtWork work(3);
    EXPECT_EQ(manymarquardt(p, x, work, {0, 1}), 0);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(x.x[i], before.x[i]);
    EXPECT_TRUE(p.stages.empty());
}

TEST_F(Marquardt, CurvaturesManyOrdersApartAreNoSingularity)
{
    // y = a t + b t^2 with b in units 1e12 times too small: alpha's diagonal
    // spans 24 orders, the problem itself is a well-posed line fit.
    LeastSquares p(
        2, [](double t, const double *x) { return x[0] * t + 1e-12 * x[1] * t * t; },
        [](double t, const double *, double *g) {
            g[0] = t;
            g[1] = 1e-12 * t * t;
        });
    const double truth[2] = {2, 3e12};
    p.make_data(grid(1, 5, 9), truth);
    FitPoint x = start_point(p, {2.6, 2.1e12});
    MarquardtWork work(2);
    in.mar_quickout = 1e-28;
    ASSERT_EQ(manymarquardt(p, x, work, {0, 1}), 0);
    EXPECT_NEAR(x.x[0], 2, 1e-9);
    EXPECT_NEAR(x.x[1], 3e12, 1e-9 * 3e12);
}

TEST_F(Marquardt, ParameterWithoutInfluenceMakesTheSolverFail)
{
    // The second coordinate does not enter the model: its row of alpha is 0.
    LeastSquares p(
        2, [](double t, const double *x) { return x[0] * t; },
        [](double t, const double *, double *g) {
            g[0] = t;
            g[1] = 0;
        });
    const double truth[2] = {2, 0};
    p.make_data(grid(0, 1, 5), truth);
    FitPoint x = start_point(p, {3, 1});
    const FitPoint before = x;
    MarquardtWork work(2);
    EXPECT_EQ(marquardt(p, x, work, {0, 1}), 2);
    EXPECT_EQ(x.x[0], before.x[0]);

    WarningCapture warnings;
    EXPECT_EQ(manymarquardt(p, x, work, {0, 1}), 2);
    EXPECT_EQ(warnings.text(), "#** Marquardt : Matrix singular (info=2). Exiting.\n");
    EXPECT_EQ(x.x[0], before.x[0]);
}

TEST_F(Marquardt, NegativeCurvatureTurnsIntoALineSearchWithinTheStepRange)
{
    // f = (x^2 - 1)^2 has negative curvature at x = 0.2 and minima at +-1.
    LeastSquares p(
        1, [](double, const double *x) { return x[0] * x[0] - 1; },
        [](double, const double *x, double *g) { g[0] = 2 * x[0]; });
    p.add(0, 0);
    FitPoint x = start_point(p, {0.2});
    std::vector<double> steps;
    const long derivative_evaluations = 1 + 2 * 1;
    const long first = p.evaluations() + derivative_evaluations;
    p.trace = [&](const FitPoint &t) {
        if (p.evaluations() > first)
            steps.push_back(std::fabs(t.x[0] - 0.2));
    };
    MarquardtWork work(1);
    ASSERT_EQ(marquardt(p, x, work, {1, 0}), 0);
    ASSERT_EQ(p.stages.size(), 1u);
    EXPECT_EQ(p.stages[0], "Line");
    ASSERT_FALSE(steps.empty());
    for (double s : steps) {
        EXPECT_GE(s, in.mar_lammin * (1 - 1e-12));
        EXPECT_LE(s, in.mar_lammax * (1 + 1e-12));
    }
    EXPECT_LT(x.f, std::pow(0.2 * 0.2 - 1, 2));
}

TEST_F(Marquardt, DerivativesFollowTheOptionsAndThePenalty)
{
    struct Case {
        const char *name;
        DerivativeChoice choice;
        bool penalty;
        const char *stage;
    } cases[] = {
        {"default", {0, 0}, false, "Marqf"},
        {"default with a penalty active", {0, 0}, true, "Marqt"},
        {"true derivatives", {1, 0}, false, "Marqt"},
        {"fast derivatives with a penalty", {0, 1}, true, "Marqf"},
        {"both options", {1, 1}, true, "Marqf"},
    };
    const double truth[3] = {2.5, 0.7, 0.3};
    for (const Case &c : cases) {
        LeastSquares p = decay();
        p.make_data(grid(0, 10, 41), truth);
        if (c.penalty)
            p.penalty = [](const double *x) { return 0.01 * (x[2] - 1) * (x[2] - 1); };
        FitPoint x = start_point(p, {3.25, 0.49, 0.39});
        MarquardtWork work(3);
        ASSERT_EQ(marquardt(p, x, work, c.choice), 0) << c.name;
        ASSERT_EQ(p.stages.size(), 1u) << c.name;
        EXPECT_EQ(p.stages[0], c.stage) << c.name;
    }
}

}  // namespace
