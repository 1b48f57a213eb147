// The annealing search: its result against everything it evaluated, its
// table lines, and its end on objectives that offer nothing to converge to.
// The search on a real multi-modal fit is in fit_run_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/format.h"
#include "common/random.h"
#include "common/settings.h"
#include "fit/dsa.h"
#include "fit_problems.h"
#include "test_support.h"

namespace {

class Dsa : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_globals();
        frandseed(4711);
    }
    void TearDown() override { reset_globals(); }
};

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

TEST_F(Dsa, FindsTheLowestOfThreeBowlsAndEndsAtTheBestPointItEvaluated)
{
    // Three bowls, the deepest (0) at (3, 3), the others at (-3, -3) (0.5)
    // and (3, -3) (0.8).
    set_limits({{-5, 5}, {-5, 5}});
    LeastSquares p = function_of(2, [](const double *x) {
        auto bowl = [&](double cx, double cy, double depth) {
            return depth + (x[0] - cx) * (x[0] - cx) + (x[1] - cy) * (x[1] - cy);
        };
        return std::fmin(bowl(3, 3, 0), std::fmin(bowl(-3, -3, 0.5), bowl(3, -3, 0.8)));
    });
    for (unsigned seed : {1u, 2u, 3u}) {
        frandseed(seed);
        Lowest lowest(p);
        FitPoint point;
        dsa(p, point);
        EXPECT_EQ(point.f, lowest.point.f) << seed;
        EXPECT_EQ(point.x[0], lowest.point.x[0]) << seed;
        EXPECT_EQ(point.x[1], lowest.point.x[1]) << seed;
        // Inside the deepest bowl, below the floor of the others.
        EXPECT_LT(point.f, 0.5) << seed;
        EXPECT_LT(std::hypot(point.x[0] - 3, point.x[1] - 3), std::sqrt(0.5)) << seed;
    }
    // ndsa = 6 (n + 1) members, chains of 10 n trials.
    EXPECT_EQ(p.stages.front(), "Dinit");
    EXPECT_EQ(p.texts.front(), "ndsa=18 chainlen=20");
    EXPECT_EQ(p.stages[1], "D_T0");
    EXPECT_EQ(p.stages.back(), "D_out");
}

TEST_F(Dsa, EndsOnObjectivesWithNothingToConvergeTo)
{
    for (const EndlessObjective &o : endless_objectives()) {
        SetUp();
        set_limits({{-5, 5}, {-5, 5}});
        LeastSquares p = function_of(2, o.f);
        Lowest lowest(p);
        FitPoint point;
        WarningCapture warnings;
        dsa(p, point);
        EXPECT_EQ(point.f, lowest.point.f) << o.name;
        EXPECT_LT(p.evaluations(), 200000) << o.name;
        ASSERT_EQ(p.stages.back(), "D_out") << o.name;
        // A constant objective has no increases to take a temperature from,
        // and its chains have no spread.
        if (std::string(o.name).find("constant") == 0) {
            EXPECT_EQ(warnings.text(), "#** Negative t0 set to 500\n") << o.name;
            EXPECT_NE(p.texts.back().find(", no spread in the chain"), std::string::npos)
                << o.name << ": " << p.texts.back();
        }
    }
}

TEST_F(Dsa, TheChainLimitEndsTheSearchWithAWarningNamingIt)
{
    // The rugged objective never settles: the search ends after exactly
    // dsa_maxchains chains of n dsa_chainlen trials each.
    for (int chains : {1, 2, 3}) {
        SetUp();
        in.dsa_maxchains = chains;
        set_limits({{-5, 5}, {-5, 5}});
        LeastSquares p = function_of(2, endless_objectives().back().f);
        Lowest lowest(p);
        FitPoint point;
        WarningCapture warnings;
        dsa(p, point);
        EXPECT_EQ(warnings.text(),
                  strf("#** DSA stopped after %d chains (dsa_maxchains) without meeting its stop "
                       "test (dsa_eps); the best member is kept\n",
                       chains))
            << chains;
        EXPECT_EQ(p.stages.back(), "D_out") << chains;
        EXPECT_NE(p.texts.back().find(", the chain limit was reached"), std::string::npos)
            << p.texts.back();
        EXPECT_EQ(point.f, lowest.point.f) << chains;
        // The population, the temperature trials and the chains: each more
        // chain costs exactly one chain of trials.
        if (chains == 3) {
            const long three = p.evaluations();
            SetUp();
            in.dsa_maxchains = 4;
            set_limits({{-5, 5}, {-5, 5}});
            LeastSquares q = function_of(2, endless_objectives().back().f);
            FitPoint qpoint;
            WarningCapture more;
            dsa(q, qpoint);
            EXPECT_EQ(q.evaluations() - three, 2 * in.dsa_chainlen);
        }
    }
}

TEST_F(Dsa, SettingsItCannotWorkWithAreRefused)
{
    struct Case {
        const char *name;
        void (*set)();
        const char *text;
    } cases[] = {
        {"no members", [] { in.dsa_len = 0; },
         "init file: dsa_len = 0 is out of range for the annealing search (at least 1)"},
        {"empty chains", [] { in.dsa_chainlen = 0; },
         "init file: dsa_chainlen = 0 is out of range for the annealing search (at least 1)"},
        {"no chains", [] { in.dsa_maxchains = 0; },
         "init file: dsa_maxchains = 0 is out of range for the annealing search (at least 1)"},
        {"no average", [] { in.dsa_floatavg = 0; },
         "init file: dsa_floatavg = 0 is out of range for the annealing search (at least 1)"},
        {"probability above one", [] { in.dsa_q = 1.5; },
         "init file: dsa_q = 1.5 is out of range for the annealing search (0 .. 1)"},
        {"no cooling", [] { in.dsa_delta = 0; },
         "init file: dsa_delta = 0 is out of range for the annealing search (a positive number)"},
    };
    for (const Case &c : cases) {
        SetUp();
        set_limits({{-5, 5}, {-5, 5}});
        c.set();
        LeastSquares p = function_of(2, [](const double *) { return 1.0; });
        FitPoint point;
        EXPECT_EQ(fatal_text([&] { dsa(p, point); }), c.text) << c.name;
        EXPECT_EQ(p.evaluations(), 0) << c.name;
    }
}

}  // namespace
