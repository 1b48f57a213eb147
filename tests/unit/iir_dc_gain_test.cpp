// a0 from the wanted dc gain of a digital filter.
#include <gtest/gtest.h>

#include <complex>

#include "circuit/circuit.h"
#include "root/iir_dc_gain.h"
#include "root/root_record.h"
#include "root/root_response.h"
#include "test_support.h"

namespace {

TEST(IirDcGain, A0GivesTheWantedGainAtZeroHertz)
{
    reset_globals();
    root.rmode = 2;
    root.fsamp = 8000;
    root.na = 2;
    root.a[1] = 0.5;
    root.nb = 2;
    root.b[0] = 1;
    root.b[1] = -0.5;
    root.iirdcgain = 1;
    root.iirdcgain_val = 2;
    iirgainadjust();
    EXPECT_DOUBLE_EQ(root.a[0], 0.5);  // 2 x (1 - 0.5) - 0.5
    // The response at 0 Hz, A(1)/B(1), is the gain.
    EXPECT_NEAR(compute_one_root(0).real(), 2, 1e-15);
    EXPECT_NEAR(compute_one_root(0).imag(), 0, 1e-15);
}

TEST(IirDcGain, FilterWithoutACoefficientsGetsA0)
{
    reset_globals();
    root.rmode = 2;
    root.nb = 3;
    root.b[0] = 1;
    root.b[1] = -1.2;
    root.b[2] = 0.5;
    // With no a coefficient set, a0 alone has to make up the sum of the numerator: 1 x (1 - 1.2 +
    // 0.5) = 0.3. The call also has to count the new a0, so na becomes 1.
    root.iirdcgain_val = 1;
    iirgainadjust();
    EXPECT_EQ(root.na, 1);
    EXPECT_NEAR(root.a[0], 0.3, 1e-15);
    EXPECT_NEAR(std::abs(compute_one_root(0)), 1, 1e-14);
}

TEST(IirDcGain, ANewValueForgetsTheFraction)
{
    reset_globals();
    root.rmode = 2;
    root.na = 1;
    root.a[0] = 0.25;
    root.anum[0] = 1;
    root.aden[0] = 4;
    root.aflag[0] = kCoefSet | kCoefFraction;
    root.iirdcgain_val = 0.25;
    iirgainadjust();  // the same value: the fraction stays
    EXPECT_EQ(root.aflag[0], kCoefSet | kCoefFraction);
    // 0.3 is not 1/4, so a kCoefFraction that stayed would leave anum and aden contradicting a[0].
    // The flag has to go, while kCoefSet stays because a0 still has a value.
    root.iirdcgain_val = 0.3;
    iirgainadjust();
    EXPECT_EQ(root.a[0], 0.3);
    EXPECT_EQ(root.aflag[0], kCoefSet);
}

}  // namespace
