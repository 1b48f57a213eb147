// The controlled random search: its random points, its result against
// everything it evaluated, its stop rule, and its end on objectives that
// offer nothing to converge to.  The search on a real multi-modal fit is in
// fit_run_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/random.h"
#include "common/settings.h"
#include "fit/crs.h"
#include "fit_problems.h"
#include "test_support.h"

namespace {

class Crs : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_globals();
        frandseed(4711);
    }
    void TearDown() override { reset_globals(); }
};

TEST_F(Crs, RandomPointsFillTheBoxCoordinateByCoordinate)
{
    set_limits({{-1, 3}, {10, 10.5}});
    LeastSquares p = function_of(2, [](const double *x) { return x[0] + x[1]; });
    FitPoint point;
    const double f = crs_rndpt(p, point);
    // The same draws, made here from the same seed.
    frandseed(4711);
    const double x0 = -1 + 4 * frand();
    const double x1 = 10 + 0.5 * frand();
    EXPECT_EQ(point.x[0], x0);
    EXPECT_EQ(point.x[1], x1);
    EXPECT_EQ(f, x0 + x1);
    EXPECT_EQ(point.f, f);
    EXPECT_EQ(p.evaluations(), 1);
}

// The lowest point among all evaluations of `p` from now on.
struct Lowest {
    explicit Lowest(LeastSquares &p)
    {
        point.f = 1e300;
        p.trace = [this](const FitPoint &q) {
            if (q.f < point.f)
                point = q;
        };
    }
    FitPoint point;
};

TEST_F(Crs, StopsOnTheSpreadOnlyAfterTheMinimumOfTrials)
{
    // A cone with its minimum 0 at (1, -2): the interpolated trials are
    // often worse than the worst member, and the stop rule (spread below
    // crs_eps, tested at a rejected trial) ends the search.  Scaled down,
    // the spread is below crs_eps from the start, and only the minimum of
    // n crs_mintry evaluations holds the search.
    for (double scale : {1.0, 1e-4}) {
        for (int mintry : {25, 100}) {
            SetUp();
            set_limits({{-5, 5}, {-5, 5}});
            in.crs_mintry = mintry;
            LeastSquares p = function_of(2, [scale](const double *x) {
                return scale * (std::fabs(x[0] - 1) + std::fabs(x[1] + 2));
            });
            Lowest lowest(p);
            FitPoint point;
            WarningCapture warnings;
            crs(p, point);

            const std::string c = strf("scale %g mintry %d", scale, mintry);
            EXPECT_GE(p.evaluations(), 2 * mintry) << c;
            if (scale < 1) {
                EXPECT_LT(p.evaluations(), 2 * mintry + 20) << c;
            }
            EXPECT_EQ(point.f, lowest.point.f) << c;
            EXPECT_EQ(point.x[0], lowest.point.x[0]) << c;
            EXPECT_EQ(point.x[1], lowest.point.x[1]) << c;
            if (scale == 1) {
                // Every member is below crs_eps, so within crs_eps of the minimum.
                EXPECT_LT(std::fabs(point.x[0] - 1) + std::fabs(point.x[1] + 2), in.crs_eps)
                    << c;
            }
            EXPECT_EQ(warnings.text(), "") << c;
            EXPECT_EQ(p.stages.front(), "Cinit");
            EXPECT_EQ(p.texts.front(), "ncrs=30");
            ASSERT_EQ(p.stages.back(), "C_out") << c;
            // The last line's spread is below the tolerance.
            double spread = 1;
            ASSERT_EQ(sscanf(p.texts.back().c_str(), "Deltaf=%lf", &spread), 1) << p.texts.back();
            EXPECT_LT(spread, in.crs_eps) << c;
        }
    }
}

TEST_F(Crs, OneParameterInterpolatesThroughTheBest)
{
    // With one parameter the first interpolation point is the best member,
    // so on a parabola every interpolated trial is its vertex exactly (to
    // rounding): the search reaches the minimum at once.
    set_limits({{-10, 10}});
    LeastSquares p = function_of(1, [](const double *x) { return (x[0] - 2.5) * (x[0] - 2.5); });
    FitPoint point;
    WarningCapture warnings;
    crs(p, point);
    EXPECT_NEAR(point.x[0], 2.5, 1e-6);
}

// The warning of a search ended by the limit of accepted trials in a row:
// a limit reached, not a failure.
std::string maxo2_warning()
{
    return strf("#** CRS stopped after %d accepted trials in a row (crs_maxo2); the local stages "
                "go on from its best member\n",
                in.crs_maxo2 + 1);
}

TEST_F(Crs, ASmoothBowlEndsByTheLimitOfAcceptedTrials)
{
    // On a bowl nearly every interpolated trial beats the worst member, so
    // the population collapses onto the minimum without rejections, and the
    // limit of crs_maxo2 accepted trials in a row ends the search.
    set_limits({{-5, 5}, {-5, 5}});
    LeastSquares p = function_of(2, [](const double *x) {
        return (x[0] - 1) * (x[0] - 1) + (x[1] + 2) * (x[1] + 2);
    });
    Lowest lowest(p);
    FitPoint point;
    WarningCapture warnings;
    crs(p, point);
    EXPECT_EQ(warnings.text(), maxo2_warning());
    EXPECT_EQ(point.f, lowest.point.f);
    EXPECT_LT(std::hypot(point.x[0] - 1, point.x[1] + 2), 1e-3);
    EXPECT_GT(p.evaluations(), 30 + in.crs_maxo2);
}

TEST_F(Crs, EndsAfterTheLimitOfRejectedTrialsInARow)
{
    // An objective that grows with every evaluation: no trial is ever
    // accepted, so no local phase runs, the spread never falls, and the
    // limit of rejected trials in a row ends the search after exactly that
    // many trials.
    set_limits({{-5, 5}, {-5, 5}});
    in.crs_maxreject = 57;
    long count = 0;
    LeastSquares p = function_of(2, [&count](const double *) { return static_cast<double>(++count); });
    FitPoint point;
    WarningCapture warnings;
    crs(p, point);
    EXPECT_EQ(p.evaluations(), 30 + 57);
    EXPECT_EQ(point.f, 1);
    EXPECT_NE(warnings.text().find("57 trials in a row that were all worse than the worst member"),
              std::string::npos)
        << warnings.text();
    EXPECT_EQ(p.stages.back(), "C_out");
}

TEST_F(Crs, EndsOnObjectivesWithNothingToConvergeTo)
{
    for (const EndlessObjective &o : endless_objectives()) {
        SetUp();
        set_limits({{-5, 5}, {-5, 5}});
        LeastSquares p = function_of(2, o.f);
        Lowest lowest(p);
        FitPoint point;
        WarningCapture warnings;
        crs(p, point);
        EXPECT_EQ(point.f, lowest.point.f) << o.name;
        EXPECT_EQ(point.f, o.f(point.x)) << o.name;
        EXPECT_LT(p.evaluations(), 200000) << o.name;
        // A constant objective accepts every trial (none is worse than the
        // worst member): the limit of accepted trials in a row ends it.
        if (std::string(o.name).find("constant") == 0) {
            EXPECT_EQ(warnings.text(), maxo2_warning()) << o.name;
        }
    }
}

TEST_F(Crs, TheEvaluationBoundEndsTheSearchWithAWarningNamingIt)
{
    // The rugged objective never lets the population agree: the search
    // ends at its bound of crs_evalfactor crs_mintry n evaluations after
    // the population, for any setting of the factor.
    for (int factor : {1, 7}) {
        SetUp();
        in.crs_evalfactor = factor;
        in.crs_mintry = 10;
        in.crs_maxo2 = 1000000;
        in.crs_maxreject = 1000000;
        set_limits({{-5, 5}, {-5, 5}});
        LeastSquares p = function_of(2, endless_objectives().back().f);
        Lowest lowest(p);
        FitPoint point;
        WarningCapture warnings;
        crs(p, point);
        const long population = in.crs_len * 3;
        const long bound = static_cast<long>(factor) * 10 * 2 + population;
        const std::string text = warnings.text();
        long used = -1;
        EXPECT_EQ(sscanf(text.c_str(), "#** CRS stopped after %ld evaluations", &used), 1) << text;
        EXPECT_NE(text.find(strf("(crs_evalfactor = %d times crs_mintry per parameter)", factor)),
                  std::string::npos)
            << text;
        // The bound is tested before each trial, which is one evaluation
        // or a new best's few more.
        EXPECT_GT(used, bound) << factor;
        EXPECT_LE(used, bound + 1 + in.crs_mmax) << factor;
        EXPECT_EQ(p.stages.back(), "C_out") << factor;
        EXPECT_EQ(point.f, lowest.point.f) << factor;
    }
}

TEST_F(Crs, SettingsItCannotWorkWithAreRefused)
{
    struct Case {
        const char *name;
        void (*set)();
        const char *text;
    } cases[] = {
        {"one member per point", [] { in.crs_len = 1; },
         "init file: crs_len = 1 is out of range for the random search (at least 2)"},
        {"no evaluation bound", [] { in.crs_evalfactor = 0; },
         "init file: crs_evalfactor = 0 is out of range for the random search (at least 1)"},
        {"no rejection limit", [] { in.crs_maxreject = 0; },
         "init file: crs_maxreject = 0 is out of range for the random search (at least 1)"},
        {"negative spread", [] { in.crs_eps = -1; },
         "init file: crs_eps = -1 is out of range for the random search (a finite number, at "
         "least 0)"},
        {"huge population", [] { in.crs_len = 1000000; },
         "init file: crs_len = 1000000 makes a population of more than 100000 members"},
    };
    for (const Case &c : cases) {
        SetUp();
        set_limits({{-5, 5}, {-5, 5}});
        c.set();
        LeastSquares p = function_of(2, [](const double *) { return 1.0; });
        FitPoint point;
        EXPECT_EQ(fatal_text([&] { crs(p, point); }), c.text) << c.name;
        EXPECT_EQ(p.evaluations(), 0) << c.name;
    }
}

}  // namespace
