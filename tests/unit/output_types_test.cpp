#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "circuit/circuit.h"
#include "common/output_types.h"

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
