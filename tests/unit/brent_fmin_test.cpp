// Brent's minimiser on functions with known minima, its first argument, and
// the early stop.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "fit/brent_fmin.h"

namespace {

// Keeps the arguments in call order and can ask for a stop at a chosen evaluation.
class Fn : public BrentFunction {
public:
    explicit Fn(std::function<double(double)> f) : f_(std::move(f)) {}
    double operator()(double t, bool *stop) override
    {
        args.push_back(t);
        // The argument is already recorded, so the count includes this call: 4 raises the flag in
        // the fourth evaluation, 0 never does.
        if (stop_after > 0 && static_cast<int>(args.size()) >= stop_after)
            *stop = true;
        return f_(t);
    }
    std::vector<double> args;
    int stop_after = 0;

private:
    std::function<double(double)> f_;
};

TEST(BrentFmin, FindsKnownMinimaWithinTheTolerance)
{
    // tmin comes from a zero derivative: exp(t) = 2 gives ln 2; with u = t + 7.25, 4u^3 + 0.1 = 0
    // gives u = -cbrt(0.025), about -0.292. The straight line has none, so its minimum is the
    // lower end, 2.
    struct Case {
        const char *name;
        std::function<double(double)> f;
        double a, b, tmin;
    } cases[] = {
        {"parabola", [](double t) { return (t - 1.3) * (t - 1.3) + 2; }, -5, 5, 1.3},
        {"exp(t) - 2t", [](double t) { return std::exp(t) - 2 * t; }, -3, 4, std::log(2.0)},
        {"quartic off centre", [](double t) { return std::pow(t + 7.25, 4) + 0.1 * (t + 7.25); },
         -11.5, 11.5, -7.25 - std::cbrt(0.1 / 4)},
        {"minimum at the end", [](double t) { return t; }, 2, 3, 2},
    };
    const double tol = 1e-6;
    for (const Case &c : cases) {
        Fn g(c.f);
        // Starts as true, so the check below shows that brent_fmin clears it.
        bool stopped = true;
        const double t = brent_fmin(c.a, c.b, tol, g, &stopped);
        EXPECT_FALSE(stopped) << c.name;
        EXPECT_NEAR(t, c.tmin, 3 * tol) << c.name;
        // The first trial is the golden-section point, about 0.382 of the way from a to b: -1.18
        // for -5 to 5.
        EXPECT_NEAR(g.args.front(), c.a + (3 - std::sqrt(5.0)) / 2 * (c.b - c.a), 1e-14 * (c.b - c.a))
            << c.name;
        EXPECT_LT(g.args.size(), 60u) << c.name;
    }
}

TEST(BrentFmin, ParabolaNeedsOnlyAFewSteps)
{
    Fn g([](double t) { return 3 * (t - 0.4) * (t - 0.4); });
    bool stopped = false;
    brent_fmin(-11.5, 11.5, 0.01, g, &stopped);
    // Golden-section steps alone would need about 22 steps for this range.
    EXPECT_LT(g.args.size(), 12u);
}

TEST(BrentFmin, StopsAtOnceWhenAnEvaluationAsksTo)
{
    for (int n : {1, 4}) {
        Fn g([](double t) { return t * t; });
        g.stop_after = n;
        bool stopped = false;
        // A stopped search returns 0.0 and not its last trial: with n = 1 the only point tried is
        // about 0.528.
        EXPECT_EQ(brent_fmin(-1, 3, 1e-3, g, &stopped), 0.0);
        EXPECT_TRUE(stopped);
        EXPECT_EQ(g.args.size(), static_cast<std::size_t>(n));
    }
}

}  // namespace
