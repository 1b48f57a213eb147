// The COBYLA fit: the limits, the mininput requirement and the phase
// margin demand as hard constraints, its evaluation limit, the second form
// that lowers the noise under a chi^2 limit, the result it drops when it
// is worse than the start, and the settings and objectives it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "common/random.h"
#include "common/settings.h"
#include "fit/cobyla.h"
#include "fit_problems.h"
#include "test_support.h"

namespace {

class Cobyla : public ::testing::Test {
protected:
    void SetUp() override { reset_globals(); }
    void TearDown() override { reset_globals(); }
};

// The numbers of the "Pout" text "NFVALS = %d F = %g MAXCV = %g".
struct Pout {
    long nfvals = -1;
    double f = -1, maxcv = -1;
};

Pout pout(const LeastSquares &p)
{
    Pout r;
    EXPECT_FALSE(p.stages.empty());
    if (p.stages.empty())
        return r;
    EXPECT_EQ(p.stages.back(), "Pout");
    EXPECT_EQ(sscanf(p.texts.back().c_str(), "NFVALS = %ld F = %lg MAXCV = %lg", &r.nfvals, &r.f,
                     &r.maxcv),
              3)
        << p.texts.back();
    return r;
}

// f = (x0 - a)^2 + (x1 - b)^2 as the weighted residuals of two data points
// (chi2 = f), the model y(t) = x_t.
LeastSquares bowl(double a, double b)
{
    LeastSquares p(
        2, [](double t, const double *x) { return x[static_cast<int>(t)]; },
        [](double t, const double *, double *g) {
            g[0] = t == 0;
            g[1] = t == 1;
        });
    p.add(0, a);
    p.add(1, b);
    return p;
}

TEST_F(Cobyla, AMinimumOutsideTheLimitsEndsOnTheLimit)
{
    // The bowl's minimum (3, 0.5) lies beyond the upper limit 2 of x0; the
    // constrained minimum is (2, 0.5), with the constraint active and F = 1.
    set_limits({{-2, 2}, {-2, 2}});
    LeastSquares p = bowl(3, 0.5);
    // A soft penalty the constrained form must not see: it would hold x0
    // at 1.5.
    p.penalty = [](const double *x) { return x[0] > 1.5 ? 10 * (x[0] - 1.5) : 0.0; };
    FitPoint point = start_point(p, {0, 0});
    powell(p, point, 0);

    EXPECT_NEAR(point.x[0], 2, 1e-9);
    EXPECT_LE(point.x[0], 2 + 1e-12);
    EXPECT_NEAR(point.x[1], 0.5, 1e-3);
    const Pout r = pout(p);
    EXPECT_NEAR(r.f, 1, 1e-5);
    EXPECT_LT(r.maxcv, 1e-12);
    EXPECT_GT(p.constrained_evaluations, 0);
    // Every line of the table but the last comes from the fit itself.
    for (std::size_t k = 0; k + 1 < p.stages.size(); k++)
        EXPECT_EQ(p.stages[k], "Pow");
}

TEST_F(Cobyla, AStartOutsideTheLimitsMovesInside)
{
    // Minimum at (-1, 0) inside; the start (5, 4) violates both upper
    // limits.
    set_limits({{-2, 2}, {-3, 3}});
    LeastSquares p = bowl(-1, 0);
    FitPoint point = start_point(p, {5, 4});
    powell(p, point, 0);
    EXPECT_NEAR(point.x[0], -1, 1e-3);
    EXPECT_NEAR(point.x[1], 0, 1e-3);
    EXPECT_LT(pout(p).maxcv, 1e-12);
}

TEST_F(Cobyla, TheMininputRequirementIsMetWhereItCanBe)
{
    // The requirement x0 >= r (shortfall max(0, r - x0)) against the
    // bowl's minimum at x0 = 0: met on its boundary for r = 1; for r = 3,
    // beyond the upper limit 2, it cannot be met: the least largest
    // violation, 0.5 at x0 = 2.5, shares it between the limit and the
    // requirement.
    struct Case {
        double r;
        double x0;      // expected result
        double maxcv;   // expected largest violation
    } cases[] = {{1, 1, 0}, {3, 2.5, 0.5}};
    for (const Case &c : cases) {
        SetUp();
        set_limits({{-2, 2}, {-2, 2}});
        ke.mininput = 1;
        LeastSquares p = bowl(0, 0.5);
        const double r = c.r;
        p.shortfall = [r](const double *x) { return std::fmax(0.0, r - x[0]); };
        FitPoint point = start_point(p, {-1, -1});
        WarningCapture warnings;
        powell(p, point, 0);
        const Pout res = pout(p);
        EXPECT_NEAR(res.maxcv, c.maxcv, 1e-4) << c.r;
        if (c.maxcv == 0) {
            EXPECT_NEAR(point.x[0], c.x0, 1e-4) << c.r;
            EXPECT_GE(point.x[0], c.x0 - 1e-12) << c.r;
            EXPECT_NEAR(point.x[1], 0.5, 1e-3) << c.r;
        }
    }
}

TEST_F(Cobyla, StopsAfterTheEvaluationLimit)
{
    set_limits({{-2, 2}, {-2, 2}});
    in.cobyla_maxfun = 5;
    LeastSquares p = bowl(1, 1);
    FitPoint point = start_point(p, {-1, -1});
    const long before = p.evaluations();
    WarningCapture warnings;
    powell(p, point, 0);
    EXPECT_EQ(pout(p).nfvals, 5);
    // The limit that stopped it is said.
    EXPECT_EQ(warnings.text(), "#** COBYLA stopped at its limit of 5 evaluations (cobyla_maxfun); "
                               "its best point is kept\n");
    // The five of the fit, the constrained form at the result unless it
    // was the last of them, and the ordinary one.
    EXPECT_GE(p.evaluations() - before, 6);
    EXPECT_LE(p.evaluations() - before, 7);
}

// The second form: chi2 = 4 (x0 - 1)^2, the rms noise 1 + (x0 + 1)^2
// (lowest at x0 = -1); with the chi^2 limit 1 the lowest noise allowed is
// at x0 = 0.5.  The ordinary objective adds `noise_weight` times the noise,
// as a minnoise penalty would.
LeastSquares noisy_fit(double noise_weight)
{
    LeastSquares p(
        1, [](double, const double *x) { return x[0]; }, [](double, const double *, double *g) {
            g[0] = 1;
        });
    p.add(0, 1, 4);
    p.noise = [](const double *x) { return 1 + (x[0] + 1) * (x[0] + 1); };
    p.penalty = [noise_weight](const double *x) {
        return noise_weight * (1 + (x[0] + 1) * (x[0] + 1));
    };
    return p;
}

TEST_F(Cobyla, TheSecondFormLowersTheNoiseUnderTheChiSquareLimit)
{
    set_limits({{-3, 3}});
    ke.minnoise = 1;
    ke.minnoiseval = 2;
    in.cobyla2_ssqlim = 1;
    LeastSquares p = noisy_fit(2);
    FitPoint point = start_point(p, {1});
    const double noise0 = point.rmsnoise;
    powell(p, point, 1);
    EXPECT_NEAR(point.x[0], 0.5, 1e-4);
    EXPECT_LT(point.rmsnoise, noise0);
    EXPECT_LE(point.chi2, 1 + 1e-6);
    // F is the noise relative to the required value.
    EXPECT_NEAR(pout(p).f, 3.25 / 2, 1e-4);
}

TEST_F(Cobyla, APhaseMarginDemandIsAConstraintInBothForms)
{
    // The margin's slack x0 - m (>= 0 where it holds) against the first
    // form's bowl minimum at x0 = 0 (constrained minimum x0 = 1, F = 1),
    // and against the second form's quietest point within the chi^2
    // limit, x0 = 0.5 (constrained: x0 = 0.8, F = (1 + 1.8^2) / 2).
    struct Case {
        int second;
        double m, x0, f;
    } cases[] = {{0, 1, 1, 1}, {1, 0.8, 0.8, (1 + 1.8 * 1.8) / 2}};
    for (const Case &c : cases) {
        SetUp();
        ke.nminmargin = 1;
        LeastSquares p = c.second ? noisy_fit(2) : bowl(0, 0.5);
        if (c.second) {
            set_limits({{-3, 3}});
            ke.minnoise = 1;
            ke.minnoiseval = 2;
            in.cobyla2_ssqlim = 1;
        } else {
            set_limits({{-2, 2}, {-2, 2}});
        }
        const double m = c.m;
        p.demand[DEMAND_MARGIN] = [m](const double *x) { return x[0] - m; };
        FitPoint point = start_point(p, {c.second ? 1.0 : -1.0, -1});
        powell(p, point, c.second);
        EXPECT_NEAR(point.x[0], c.x0, 1e-4) << c.second;
        EXPECT_GE(point.slack[DEMAND_MARGIN], 0) << c.second;
        const Pout r = pout(p);
        EXPECT_NEAR(r.f, c.f, 1e-4) << c.second;
        EXPECT_EQ(r.maxcv, 0) << c.second;
    }
}

TEST_F(Cobyla, AResultWorseThanTheStartIsIgnored)
{
    // Without a noise term in the ordinary objective the quieter point has
    // the larger objective: it is dropped and the start kept.
    set_limits({{-3, 3}});
    ke.minnoise = 1;
    ke.minnoiseval = 1;
    in.cobyla2_ssqlim = 1;
    LeastSquares p = noisy_fit(0);
    const FitPoint start = start_point(p, {1});
    FitPoint point = start;
    WarningCapture warnings;
    powell(p, point, 1);
    EXPECT_EQ(warnings.text(), "#** cobyla result ignored\n");
    EXPECT_EQ(point.x[0], start.x[0]);
    EXPECT_EQ(point.f, start.f);
    EXPECT_EQ(p.stages.back(), "Pout");
}

TEST_F(Cobyla, RefusesWhatItCannotRun)
{
    struct Case {
        const char *name;
        void (*set)();
        int second;
        const char *text;
    } cases[] = {
        {"second form without minnoise", [] {}, 1,
         "option 'p2' can only be used with 'minnoise' or 'mininputnoise'"},
        {"end radius above the start radius", [] { in.cobyla_rho1 = 1; }, 0,
         "init file: cobyla_rho0 = 0.5 and cobyla_rho1 = 1: the COBYLA fit needs 0 < "
         "cobyla_rho1 <= cobyla_rho0"},
        {"no evaluations", [] { in.cobyla_maxfun = 0; }, 0,
         "init file: cobyla_maxfun = 0 is out of range for the COBYLA fit (at least 1)"},
    };
    for (const Case &c : cases) {
        SetUp();
        set_limits({{-2, 2}, {-2, 2}});
        c.set();
        LeastSquares p = bowl(0, 0);
        FitPoint point;
        EXPECT_EQ(fatal_text([&] { powell(p, point, c.second); }), c.text) << c.name;
        EXPECT_EQ(p.evaluations(), 0) << c.name;
    }
}

}  // namespace
