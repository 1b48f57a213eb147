// The end of every fit: parameters held at their limits while the others
// are fitted (closed-form regression with one coefficient fixed), the
// fixed-parameter view of an objective, the figures of fit quality
// (Student's t from SciPy's t.ppf, residuals chosen to give round rms
// values), and the searches' bounds on objectives too large to converge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "common/random.h"
#include "common/settings.h"
#include "fit/cobyla.h"
#include "fit/crs.h"
#include "fit/dsa.h"
#include "fit/fit_coordinates.h"
#include "fit/fit_driver.h"
#include "fit/fit_quality.h"
#include "fit/fixed_parameters.h"
#include "fit_problems.h"
#include "test_support.h"

namespace {

class FitEndStages : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_globals();
        frandseed(4711);
    }
    void TearDown() override { reset_globals(); }
};

// y = a + b t on t = 1 .. 10 with data from a = 3, b = 0.5 plus a
// deterministic wiggle.
LeastSquares line_problem()
{
    LeastSquares p(
        2, [](double t, const double *x) { return x[0] + x[1] * t; },
        [](double t, const double *, double *g) {
            g[0] = 1;
            g[1] = t;
        });
    for (int t = 1; t <= 10; t++)
        p.add(t, 3 + 0.5 * t + 0.01 * std::sin(3.0 * t));
    return p;
}

TEST_F(FitEndStages, AParameterBeyondItsLimitIsHeldThereAndTheOtherFittedGivenIt)
{
    // The data want a = 3; with a <= 2 the fit ends at a = 2 exactly and b
    // at the least-squares slope through the data minus 2, sum t (y - 2) /
    // sum t^2.  Also for a limit below and for a wide box (nothing held).
    struct Case {
        const char *name;
        double lo, hi, a;  // limits of a, and where it must end (NaN: free)
    } cases[] = {
        {"upper limit active", -10, 2, 2},
        {"lower limit active", 4, 10, 4},
        {"inside the limits", -10, 10, NAN},
    };
    for (const Case &c : cases) {
        set_limits({{c.lo, c.hi}, {-10, 10}});
        LeastSquares p = line_problem();
        FitPoint point = start_point(p, {0.5 * (c.lo + c.hi), 0.1});
        MarquardtWork work(2);
        EXPECT_TRUE(fit_local(p, point, work, {0, 0}, 0, 0)) << c.name;
        double st2 = 0, sty = 0, st = 0, sy = 0, n = 0;
        for (int t = 1; t <= 10; t++) {
            const double y = 3 + 0.5 * t + 0.01 * std::sin(3.0 * t);
            st2 += t * t;
            st += t;
            sy += y;
            sty += t * y;
            n++;
        }
        if (std::isnan(c.a)) {
            // Ordinary least squares.
            const double b = (n * sty - st * sy) / (n * st2 - st * st);
            EXPECT_NEAR(point.x[1], b, 1e-6) << c.name;
            EXPECT_NEAR(point.x[0], (sy - b * st) / n, 1e-5) << c.name;
        } else {
            EXPECT_EQ(point.x[0], c.a) << c.name;
            // The alternation ends on a relative tolerance of chi^2.
            EXPECT_NEAR(point.x[1], (sty - c.a * st) / st2, 1e-6) << c.name;
            EXPECT_NE(std::find(p.stages.begin(), p.stages.end(), "Limit"), p.stages.end())
                << c.name;
        }
        EXPECT_TRUE(inside_limits(point.x)) << c.name;
    }
}

TEST_F(FitEndStages, AHeldParameterThatWantsBackInsideIsReleased)
{
    // Residuals x0 - x1 and 0.1 (x1 - 3): the free minimum (3, 3) lies
    // beyond both upper limits x0 <= 2.5, x1 <= 2, but with x1 held at 2 the
    // best x0 is 2, inside: the end is (2, 2), the minimum within the box
    // (its gradient there points out of the box through x1 alone).
    set_limits({{-10, 2.5}, {-10, 2}});
    LeastSquares p(
        2, [](double t, const double *x) { return t == 0 ? x[0] - x[1] : 0.1 * x[1]; },
        [](double t, const double *, double *g) {
            g[0] = t == 0 ? 1 : 0;
            g[1] = t == 0 ? -1 : 0.1;
        });
    p.add(0, 0);
    p.add(1, 0.3);
    in.mar_quickout = 1e-24;  // the objective is small: no quick way out
    FitPoint point = start_point(p, {0, 0});
    MarquardtWork work(2);
    ASSERT_TRUE(fit_local(p, point, work, {0, 0}, 0, 0));
    EXPECT_EQ(point.x[1], 2);
    EXPECT_NEAR(point.x[0], 2, 1e-6);
    EXPECT_NEAR(point.f, 0.01, 1e-10);
}

TEST_F(FitEndStages, TheConstrainedStageEndsOnAnActiveDemand)
{
    // (x0 - 3)^2 + (x1 - 3)^2 with the demand x0 + x1 <= 4: the optimum is
    // (2, 2) with chi^2 = 2, on the demand's boundary; from an infeasible
    // start and from a feasible one.  A demand that holds nowhere gives no
    // feasible point, and the stage says so.
    set_limits({{-10, 10}, {-10, 10}});
    LeastSquares p(
        2, [](double t, const double *x) { return x[static_cast<int>(t)]; },
        [](double t, const double *, double *g) {
            g[0] = t == 0 ? 1 : 0;
            g[1] = t == 0 ? 0 : 1;
        });
    p.add(0, 3);
    p.add(1, 3);
    p.demand[DEMAND_INPUT] = [](const double *x) { return 1 - (x[0] + x[1]) / 4; };
    for (const std::vector<double> &start : {std::vector<double>{3, 3}, {0, 0}}) {
        FitPoint point = start_point(p, start);
        ASSERT_TRUE(hold_demands(p, point)) << start[0];
        EXPECT_NEAR(point.x[0], 2, 1e-6) << start[0];
        EXPECT_NEAR(point.x[1], 2, 1e-6) << start[0];
        EXPECT_GE(point.slack[DEMAND_INPUT], -kDemandTol) << start[0];
        EXPECT_NEAR(point.f, 2, 1e-6) << start[0];
        EXPECT_EQ(p.stages.back(), "Cout");
        EXPECT_NE(p.texts.back().find("every demand met"), std::string::npos);
    }
    p.demand[DEMAND_INPUT] = [](const double *x) { return -1 - x[0] * x[0]; };
    FitPoint point = start_point(p, {1, 1});
    EXPECT_FALSE(hold_demands(p, point));
    EXPECT_NE(p.texts.back().find("NO point met every demand"), std::string::npos);
    EXPECT_NEAR(point.x[0], 0, 1e-3);  // the least violation
}

TEST_F(FitEndStages, TheFixedParameterViewFitsOnlyTheFreeCoordinates)
{
    // Three coordinates, the middle one held: the view has two, its
    // curvature is the full one without the held row and column, and its
    // evaluations are those of the full point.
    LeastSquares p(
        3, [](double t, const double *x) { return x[0] + x[1] * t + x[2] * t * t; },
        [](double t, const double *, double *g) {
            g[0] = 1;
            g[1] = t;
            g[2] = t * t;
        });
    for (int t = 0; t < 6; t++)
        p.add(t, 1 + t * t);
    FitPoint at = start_point(p, {0.5, 7, 2});
    FixedParameters view(p, at, {false, true, false});
    ASSERT_EQ(view.nparam(), 2);
    FitPoint free = view.reduce(at);
    EXPECT_EQ(free.x[0], 0.5);
    EXPECT_EQ(free.x[1], 2);
    free.x[1] = 3;
    view.evaluate(free);
    FitPoint full = at;
    full.x[2] = 3;
    p.evaluate(full);
    EXPECT_EQ(free.f, full.f);
    EXPECT_EQ(view.expand(free).x[1], 7);

    double alpha3[6], beta3[3], alpha2[3], beta2[2];
    p.fast_derivatives(full, alpha3, beta3);
    view.fast_derivatives(free, alpha2, beta2);
    EXPECT_EQ(alpha2[pi(0, 0)], alpha3[pi(0, 0)]);
    EXPECT_EQ(alpha2[pi(0, 1)], alpha3[pi(0, 2)]);
    EXPECT_EQ(alpha2[pi(1, 1)], alpha3[pi(2, 2)]);
    EXPECT_EQ(beta2[0], beta3[0]);
    EXPECT_EQ(beta2[1], beta3[2]);
}

TEST_F(FitEndStages, StudentsTFactorsAgreeWithScipy)
{
    // scipy.stats.t.ppf(0.975, dof).
    struct Case {
        double dof, t;
    } cases[] = {
        {1, 12.706204736174707}, {2, 4.302652729749464}, {5, 2.570581835636314},
        {30, 2.042272456301238}, {1e6, 1.9599663568141066},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(student_t95(c.dof), c.t, 1e-9 * c.t) << c.dof;
    EXPECT_TRUE(std::isnan(student_t95(0)));
}

TEST_F(FitEndStages, FitQualityGivesTheRmsResidualsOfTheDataKinds)
{
    // Two points of magnitude 1: the values 2 and 1/2 are +-6.0206 dB off;
    // as complex data 1 with values 2j and -0.5j also +-90 degrees, and
    // the complex relative residuals |2j - 1| = sqrt 5, |-0.5j - 1| =
    // sqrt 1.25 (rms sqrt 3.125).  Bounds are not counted.
    using cd = std::complex<double>;
    struct Case {
        int filetype, type;
        std::vector<cd> values;
        const char *text;
    } cases[] = {
        {FT_DB, DP_MAG, {2, 0.5, 5},
         "Fit quality: chi^2/dof = 2.5, rms residual 6.02 dB\n"},
        {FT_DBDEG, DP_COMPLEX, {cd(0, 2), cd(0, -0.5), 5},
         "Fit quality: chi^2/dof = 2.5, rms residual 6.02 dB, 90 deg\n"},
        {FT_REIM, DP_COMPLEX, {cd(0, 2), cd(0, -0.5), 5},
         "Fit quality: chi^2/dof = 2.5, rms residual 6.02 dB, 90 deg, rms relative residual "
         "1.77\n"},
    };
    for (const Case &c : cases) {
        ke.filetype = c.filetype;
        ke.d.assign(3, DataPoint());
        for (int i = 0; i < 2; i++) {
            ke.d[i].type = c.type;
            ke.d[i].re = 1;
        }
        ke.d[2].type = DP_MAX;
        ke.d[2].re = 1;
        ke.nd = 3;
        EXPECT_EQ(fit_quality_line(5, 2, c.values), c.text) << c.filetype;
    }
}

TEST_F(FitEndStages, RandomSearchEndsOnAnObjectiveBeyondItsSpreadTest)
{
    // Near 1e303 neighbouring doubles lie 1e287 apart: the population can
    // never agree to within crs_eps; the search still ends, by the
    // rounding test or its bound on evaluations, at the bowl's bottom.
    set_limits({{-5, 5}, {-5, 5}});
    LeastSquares p = function_of(2, [](const double *x) {
        return 1e303 * (1 + (x[0] - 1) * (x[0] - 1) + (x[1] + 2) * (x[1] + 2));
    });
    in.crs_maxo2 = 1000000;  // only the spread or the bound can end it
    FitPoint point;
    crs(p, point);
    EXPECT_LT(p.evaluations(), 1000L * in.crs_mintry * 2 + 100);
    EXPECT_LT(std::hypot(point.x[0] - 1, point.x[1] + 2), 1e-3);
    EXPECT_EQ(p.stages.back(), "C_out");
}

TEST_F(FitEndStages, GlobalSearchesKeepTheStartWhenNothingInTheBoxIsBetter)
{
    // A narrow well around the start that random points do not find: the
    // start is a member, so the search ends no worse than it.
    set_limits({{-5, 5}, {-5, 5}});
    LeastSquares p = function_of(2, [](const double *x) {
        const double r2 = (x[0] - 4.9) * (x[0] - 4.9) + (x[1] + 4.9) * (x[1] + 4.9);
        return r2 < 1e-6 ? r2 : 1.0;
    });
    FitPoint start = start_point(p, {4.9, -4.9});
    for (int search = 0; search < 2; search++) {
        FitPoint point;
        if (search == 0)
            crs(p, point, &start);
        else
            dsa(p, point, &start);
        EXPECT_EQ(point.f, 0) << search;
    }
}

}  // namespace
