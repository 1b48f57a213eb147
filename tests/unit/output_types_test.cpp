#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "circuit/circuit.h"
#include "circuit/output_types.h"

using cd = std::complex<double>;

namespace {
const double kPi = 3.14159265358979323846;
}

TEST(OutputTypes, ValuesOfEveryTypeForKnownComplexNumbers)
{
    struct Case {
        const char *name;
        int type;
        cd z;
        double f;
        double want;
    };
    const double s = std::sqrt(0.5);
    const Case cases[] = {
        {"dB of an RC corner", OT_DB, cd(0.5, -0.5), 1, -3.0102999566398121},
        {"dB of 10", OT_DB, cd(0, 10), 1, 20},
        {"deg of the corner", OT_DEG, cd(0.5, -0.5), 1, -45},
        {"deg of -1 is +180", OT_DEG, cd(-1, 0), 1, 180},
        {"deg+ of -90", OT_DEGP, cd(0, -1), 1, 270},
        {"deg+ of exactly 0", OT_DEGP, cd(1, 0), 1, 0},
        {"deg- of +90", OT_DEGM, cd(0, 1), 1, -270},
        {"deg- of exactly 0", OT_DEGM, cd(1, 0), 1, 0},
        {"re", OT_RE, cd(-2, 3), 1, -2},
        {"im", OT_IM, cd(-2, 3), 1, 3},
        {"abs", OT_ABS, cd(3, -4), 1, 5},
        // A lag of 45 degrees at 1 kHz is 1/8 of a period: 125 us.
        {"phase delay", OT_PDEL, cd(s, -s), 1e3, 125e-6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(otype_value(c.type, c.z, c.f, 0, 0), c.want, 1e-12 * (1 + std::abs(c.want)));
    }
}

TEST(OutputTypes, GroupDelayIsThePhaseSlopeFromThePreviousValue)
{
    // A pure delay of 1 us: phase -2 pi f tau at both frequencies.
    double tau = 1e-6, f0 = 1e5, f1 = 1.1e5;
    cd z0 = std::polar(1.0, -2 * kPi * f0 * tau), z1 = std::polar(2.0, -2 * kPi * f1 * tau);
    EXPECT_NEAR(otype_value(OT_GDEL, z1, f1, z0, f0), tau, 1e-15);
    // The phase difference is taken modulo a turn, so a jump through 180
    // degrees between the two values does not matter.
    cd a = std::polar(1.0, 3.1), b = std::polar(1.0, -3.1);
    EXPECT_NEAR(otype_value(OT_GDEL, b, 2, a, 1), -(2 * kPi - 6.2) / (2 * kPi), 1e-12);
}

TEST(OutputTypes, PhaseTypesAreTheThreeDegreeRanges)
{
    for (int t = OT_DB; t <= OT_GDEL; t++)
        EXPECT_EQ(is_phase_type(t), t == OT_DEG || t == OT_DEGP || t == OT_DEGM) << t;
}

TEST(OutputTypes, SmithDivisionMatchesTheQuotientForBadlyScaledOperands)
{
    const cd cases[][2] = {
        {cd(1, 2), cd(3, -4)},
        {cd(1e300, 1e300), cd(1e300, 1e-300)},
        {cd(1e-300, 2e-300), cd(1e-300, 3e-300)},
        {cd(5, 0), cd(0, -1e-200)},
    };
    for (const auto &c : cases) {
        cd q = smith_div(c[0], c[1]);
        ASSERT_TRUE(std::isfinite(q.real()) && std::isfinite(q.imag())) << c[0] << "/" << c[1];
        // q * d must give back z (relative to the larger of the operands).
        cd back = q * c[1];
        EXPECT_NEAR(std::abs(back - c[0]) / std::abs(c[0]), 0, 1e-15) << c[0] << "/" << c[1];
    }
}
