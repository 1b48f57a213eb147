// Coordinates and model values: linear and logarithmic parameters, the
// clamp of logarithmic coordinates, dependents of every kind, the round
// trip through the model, and the limit marks.
#include <gtest/gtest.h>

#include <cmath>

#include "fit/fit_coordinates.h"
#include "test_support.h"

namespace {

// Sets up one logarithmic parameter with a dependent of each kind and one linear parameter, all
// pointing into the array model. Those pointers sit in the global ke, so TearDown resets it before
// model goes away with the fixture.
class FitCoordinates : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_globals();
        ke.param.assign(2, FitParam());
        ke.nparam = 2;
        FitParam &r = ke.param[0];
        r.name = "r1";
        r.lin = 0;
        r.min = 100;
        r.max = 10e3;
        // Limits are also kept as coordinates: logarithms here, the plain values for the linear
        // parameter below.
        r.tmin = std::log(r.min);
        r.tmax = std::log(r.max);
        r.p = &model[0];
        r.ndep = 3;
        r.dep[0] = &model[2];
        r.deptype[0] = DEP_SAME;
        r.dep[1] = &model[3];
        r.deptype[1] = DEP_PROP;
        r.depfactor[1] = 2.5;
        r.dep[2] = &model[4];
        r.deptype[2] = DEP_RECIP;
        r.depfactor[2] = 1e6;
        FitParam &a = ke.param[1];
        a.name = "a1";
        a.lin = 1;
        a.min = -2;
        a.max = 3;
        a.tmin = a.min;
        a.tmax = a.max;
        a.p = &model[1];
    }
    void TearDown() override { reset_globals(); }
    double model[5] = {};
};

TEST_F(FitCoordinates, ValuesAndDependentsReachTheModel)
{
    const double x[2] = {std::log(2000.0), -1.5};
    fillallparam(x);
    EXPECT_NEAR(model[0], 2000, 1e-9);
    EXPECT_EQ(model[1], -1.5);
    EXPECT_NEAR(model[2], 2000, 1e-9);
    EXPECT_NEAR(model[3], 5000, 1e-9);
    // With the parameter at 2000, the proportional dependent is 2.5 * 2000 = 5000 and the
    // reciprocal one 1e6 / 2000 = 500.
    EXPECT_NEAR(model[4], 500, 1e-9);

    double back[2];
    getallparam(back);
    // ln 2000 is about 7.6, where neighbouring doubles lie about 9e-16 apart, so the tolerance
    // leaves room for one rounding step.
    EXPECT_NEAR(back[0], x[0], 1e-15);
    EXPECT_EQ(back[1], x[1]);
}

TEST_F(FitCoordinates, LogarithmicCoordinatesAreHeldTenUnitsFromTheLimits)
{
    const FitParam &r = ke.param[0];
    // The coordinate 1e6 is cut to tmax + 10 before the exponential, which would otherwise
    // overflow to infinity. The tolerance is relative, 1e-14 of the expected value.
    EXPECT_NEAR(param_value(r, 1e6), 10e3 * std::exp(10.0), 1e-14 * 10e3 * std::exp(10.0));
    EXPECT_NEAR(param_value(r, -1e6), 100 * std::exp(-10.0), 1e-14 * 100 * std::exp(-10.0));
    // Nine units past the limit is still inside the ten allowed, so this value passes unclamped.
    EXPECT_NEAR(param_value(r, std::log(10e3) + 9), 10e3 * std::exp(9.0),
                1e-14 * 10e3 * std::exp(9.0));
    // A linear coordinate is the value, however far out.
    EXPECT_EQ(param_value(ke.param[1], 1e6), 1e6);
}

TEST_F(FitCoordinates, LimitMarks)
{
    // The marks compare coordinates, so parameter 0 is given logarithms. A value exactly on a
    // limit, such as 100 or 3.0, gets no mark.
    struct Case {
        int i;
        double x;
        char mark;
        const char *text;
    } cases[] = {
        {0, std::log(50.0), '_', "< MIN"},
        {0, std::log(100.0), ' ', ""},
        {0, std::log(20e3), '^', "> MAX"},
        {1, -2.5, '_', "< MIN"},
        {1, 3.0, ' ', ""},
        {1, 3.5, '^', "> MAX"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(limitmark(c.x, c.i), c.mark) << c.i << " " << c.x;
        EXPECT_EQ(limitmark2(c.x, c.i), c.text) << c.i << " " << c.x;
    }
}

TEST_F(FitCoordinates, InternalErrors)
{
    ke.param[0].deptype[1] = 7;
    const double x[2] = {5, 0};
    EXPECT_EQ(fatal_text([&] { fillallparam(x); }), "fillparam: pap->deptype[i]");
    // A logarithmic parameter has no coordinate for the value 0, so reading it back must end in
    // the fatal message.
    model[0] = 0;
    double back[2];
    EXPECT_EQ(fatal_text([&] { getallparam(back); }), "p > 0");
}

}  // namespace
