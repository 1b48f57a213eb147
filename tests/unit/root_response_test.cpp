/*
 * Compares compute_one_root(), the complex response at one frequency, with closed forms for poles,
 * zeros, delay, coefficient polynomials and digital filters, then does the same for
 * alias_sum_root() and for root_output_value(), which converts a complex value to dB, degrees,
 * delay and the like. Input travels through the global `root` record: a test resets it, fills
 * arrays together with their counts, and then calls the code. Several tests reset again between
 * two configurations, because leftover entries would still multiply into the response.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "circuit/circuit.h"
#include "root/root_record.h"
#include "root/root_response.h"
#include "test_support.h"

namespace {

using cplx = std::complex<double>;

double db(cplx v) { return 20 * std::log10(std::abs(v)); }
// arg() covers -180 to 180 degrees, so the phases expected through this helper stay in that range.
double deg(cplx v) { return std::arg(v) * 180 / M_PI; }

// Builds a single real root. The frequency stays positive and `sign` carries the half-plane, with
// -1 for the right one; pair_root() starts from this entry and turns it into a pair with a quality
// factor.
PoleZero real_root(double f, int sign = 1)
{
    PoleZero pz;
    pz.d = 1;
    pz.f = f;
    pz.sign = sign;
    return pz;
}

PoleZero pair_root(double f, double q, int sign = 1)
{
    PoleZero pz = real_root(f, sign);
    pz.d = 2;
    pz.q = q;
    return pz;
}

// The reset has to come first, since it would wipe rmode as well. Mode 1 takes a and b as
// polynomials in s, mode 2 as digital filter coefficients in z^-1.
void start_root_mode(int rmode = 1)
{
    reset_globals();
    root.rmode = rmode;
}

TEST(ComputeOneRoot, WithoutRootsIsTheSignedFactorAtEveryFrequency)
{
    start_root_mode();
    root.factor = 2;
    root.factorsign = -1;
    for (double f : {0.0, 1.0, 1e3, 1e9}) {
        cplx v = compute_one_root(f);
        EXPECT_EQ(v, cplx(-2, 0));
        EXPECT_DOUBLE_EQ(root_output_value(OT_DEG, f, v, 0, 0), 180);
    }
}

TEST(ComputeOneRoot, RealPoleIsThreeDecibelsDownAtItsFrequency)
{
    start_root_mode();
    root.pole[0] = real_root(1000);
    root.npole = 1;
    // At its own frequency the pole gives 1 / (1 + j): magnitude 1 / sqrt(2), or -3.0103 dB, and
    // phase -45 degrees.
    cplx v = compute_one_root(1000);
    EXPECT_NEAR(db(v), -3.0102999566, 1e-9);
    EXPECT_NEAR(deg(v), -45, 1e-12);

    // Given with a negative frequency the pole lies in the right
    // half-plane: same magnitude, mirrored phase.
    root.pole[0] = real_root(1000, -1);
    v = compute_one_root(1000);
    EXPECT_NEAR(db(v), -3.0102999566, 1e-9);
    EXPECT_NEAR(deg(v), 45, 1e-12);
}

TEST(ComputeOneRoot, ZerosMultiplyAndPairsPeakAtQ)
{
    start_root_mode();
    root.zero[0] = real_root(1000);
    root.nzero = 1;
    EXPECT_NEAR(db(compute_one_root(1000)), 3.0102999566, 1e-9);
    EXPECT_NEAR(deg(compute_one_root(1000)), 45, 1e-12);

    start_root_mode();
    root.pole[0] = pair_root(2000, 5);
    root.npole = 1;
    // At f = f0 the real part 1 - f^2/f0^2 vanishes and 1 / (j/q) = -j q remains, hence magnitude
    // 5 and phase -90 degrees.
    cplx v = compute_one_root(2000);
    EXPECT_NEAR(std::abs(v), 5, 1e-12);
    EXPECT_NEAR(deg(v), -90, 1e-12);
    // Far above the pair the response falls with 40 dB per decade.
    EXPECT_NEAR(db(compute_one_root(2e6)) - db(compute_one_root(2e7)), 40, 1e-3);
}

TEST(ComputeOneRoot, DelayTurnsThePhaseLinearly)
{
    start_root_mode();
    root.delay = 1e-3;
    cplx v = compute_one_root(100);  // -36 degrees
    EXPECT_NEAR(std::abs(v), 1, 1e-15);
    EXPECT_NEAR(deg(v), -36, 1e-9);
}

TEST(ComputeOneRoot, FrequencyFactorStretchesTheResponse)
{
    start_root_mode();
    root.pole[0] = pair_root(1000, 0.7);
    root.zero[0] = real_root(300, -1);
    root.npole = root.nzero = 1;
    root.delay = 2e-4;
    std::vector<cplx> plain;
    for (double f : {10.0, 300.0, 1000.0, 5000.0})
        plain.push_back(compute_one_root(f));
    // A factor of 2 evaluates the response at f / 2, delay included, so 600 Hz now has to give
    // what 300 Hz gave before. The loop below must visit the same frequencies in the same order as
    // the one that filled `plain`.
    root.ffactor = 2;
    int i = 0;
    for (double f : {10.0, 300.0, 1000.0, 5000.0}) {
        cplx v = compute_one_root(2 * f);
        EXPECT_NEAR(std::abs(v - plain[i]), 0, 1e-12) << f;
        i++;
    }

    // The same for a digital filter.
    start_root_mode(2);
    root.fsamp = 48000;
    root.a[0] = 0.25;
    root.a[1] = 0.5;
    root.na = 2;
    root.b[0] = 1;
    root.b[1] = -0.3;
    root.nb = 2;
    cplx at1k = compute_one_root(1000);
    root.ffactor = 2;
    EXPECT_NEAR(std::abs(compute_one_root(2000) - at1k), 0, 1e-14);
}

TEST(ComputeOneRoot, CoefficientsAreAPolynomialInSInRootMode)
{
    // a0 + a1 s with a1 = 1/(2 pi 1k) is a real zero at 1 kHz; b the same
    // for a pole at 5 kHz.
    start_root_mode();
    root.a[0] = 1;
    root.a[1] = 1 / (2 * M_PI * 1000);
    root.na = 2;
    root.b[0] = 1;
    root.b[1] = 1 / (2 * M_PI * 5000);
    root.nb = 2;
    std::vector<cplx> poly;
    for (double f : {50.0, 1000.0, 7000.0})
        poly.push_back(compute_one_root(f));

    start_root_mode();
    root.zero[0] = real_root(1000);
    root.pole[0] = real_root(5000);
    root.nzero = root.npole = 1;
    // EXPECT_NEAR evaluates its arguments once, so the i++ below moves on one entry per frequency.
    // The list must match the one that filled `poly`.
    int i = 0;
    for (double f : {50.0, 1000.0, 7000.0})
        EXPECT_NEAR(std::abs(compute_one_root(f) - poly[i++]), 0, 1e-14) << f;
}

TEST(ComputeOneRoot, FirFilterOfTwoEqualTapsIsACosine)
{
    start_root_mode(2);
    root.fsamp = 10000;
    // nb stays 0, which counts as a denominator of 1, so a single tap of 1 has magnitude 1 at any
    // frequency.
    root.a[0] = 1;
    root.na = 1;
    for (double f : {0.0, 1234.0, 4999.0})
        EXPECT_NEAR(std::abs(compute_one_root(f)), 1, 1e-15);

    // 0.5 (1 + e^(-jw)) with w = 2 pi f / fsamp has the magnitude |cos(w/2)|. 9000 Hz lies above
    // half the sampling rate, where the cosine is negative; the absolute value there equals that
    // at 1000 Hz.
    root.a[0] = root.a[1] = 0.5;
    root.na = 2;
    for (double f : {0.0, 100.0, 2500.0, 4000.0, 9000.0})
        EXPECT_NEAR(std::abs(compute_one_root(f)), std::fabs(std::cos(M_PI * f / 10000)), 1e-15)
            << f;
}

// A recursive filter: a0..a2 over 1 + b1 z^-1 + b2 z^-2, stable.
void set_biquad()
{
    start_root_mode(2);
    root.fsamp = 44100;
    const double a[] = {0.2, 0.4, 0.2}, b[] = {1, -0.5, 0.3};
    for (int i = 0; i < 3; i++) {
        root.a[i] = a[i];
        root.b[i] = b[i];
    }
    root.na = root.nb = 3;
}

TEST(ComputeOneRoot, DigitalFilterMatchesItsTransferFunctionInZ)
{
    set_biquad();
    // At 22050 Hz, half the sampling rate, z^-1 is -1 and the numerator 0.2 - 0.4 + 0.2 is 0. The
    // absolute tolerance works there too, where a relative one would have nothing to scale with.
    for (double f : {0.0, 100.0, 5000.0, 11025.0, 20000.0, 22050.0}) {
        cplx zinv = std::exp(cplx(0, -2 * M_PI * f / 44100));
        cplx h = (0.2 + 0.4 * zinv + 0.2 * zinv * zinv) / (1.0 - 0.5 * zinv + 0.3 * zinv * zinv);
        EXPECT_NEAR(std::abs(compute_one_root(f) - h), 0, 1e-14) << f;
    }
}

TEST(ComputeOneRoot, DigitalFilterMatchesTheSpectrumOfItsImpulseResponse)
{
    // Run the difference equation on a unit impulse; the filter's poles
    // have radius sqrt(0.3), so 400 samples decay far below rounding.
    set_biquad();
    const int n = 400;
    std::vector<double> y(n, 0.0);
    for (int k = 0; k < n; k++) {
        // x0, x1 and x2 are the impulse delayed by 0, 1 and 2 samples. The feedback terms below
        // are skipped until the earlier output exists: y[0] = 0.2, then y[1] = 0.4 + 0.5 * 0.2 =
        // 0.5.
        double x0 = k == 0 ? 1 : 0, x1 = k == 1 ? 1 : 0, x2 = k == 2 ? 1 : 0;
        double acc = 0.2 * x0 + 0.4 * x1 + 0.2 * x2;
        if (k >= 1)
            acc -= -0.5 * y[k - 1];
        if (k >= 2)
            acc -= 0.3 * y[k - 2];
        y[k] = acc;
    }
    for (double f : {0.0, 440.0, 3000.0, 15000.0, 22050.0}) {
        cplx sum(0, 0);
        for (int k = 0; k < n; k++)
            sum += y[k] * std::exp(cplx(0, -2 * M_PI * f / 44100 * k));
        EXPECT_NEAR(std::abs(compute_one_root(f) - sum), 0, 1e-13) << f;
    }
}

TEST(ComputeOneRoot, BadEntryKindOrModeIsFatal)
{
    start_root_mode();
    root.pole[0] = real_root(1000);
    // Only 1 (real root) and 2 (pair) are valid here, so 3 has to end in the fatal error and not
    // be passed over.
    root.pole[0].d = 3;
    root.npole = 1;
    EXPECT_EQ(fatal_text([] { compute_one_root(1); }), "compute_one_root:pzp->d");

    start_root_mode(3);
    root.a[0] = 1;
    root.na = 1;
    EXPECT_EQ(fatal_text([] { compute_one_root(1); }), "compute_one_root:root.rmode");
}

TEST(AliasSumRoot, SumsTheSpectrumOverFiveAliasesOnEitherSide)
{
    start_root_mode();
    root.pole[0] = real_root(300);
    root.npole = 1;
    root.rndgenfsamp = 1000;
    for (double f : {0.0, 120.0, 499.0}) {
        // |H(f)|^2 = 1 / (1 + (f/300)^2), even in f.
        auto p = [](double x) { return 1 / (1 + x * x / 9e4); };
        double sum = p(f);
        // The aliases of f lie at k * 1000 - f and k * 1000 + f, for example 880 and 1120 Hz for f
        // = 120 and k = 1. Powers are added, not complex values, so the result is the root of the
        // sum and has no phase.
        for (int k = 1; k <= 5; k++)
            sum += p(k * 1000 - f) + p(k * 1000 + f);
        cplx v = alias_sum_root(f);
        EXPECT_NEAR(v.real(), std::sqrt(sum), 1e-14);
        EXPECT_EQ(v.imag(), 0);
    }
}

struct ValueCase {
    const char *name;
    int code;
    cplx v;
    double want;
};

// GoogleTest finds this overload through the argument's namespace and names the case in its
// messages instead of dumping the bytes of the struct.
void PrintTo(const ValueCase &c, std::ostream *os) { *os << c.name; }

class RootOutputValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(RootOutputValue, ConvertsTheComplexValue)
{
    const ValueCase &c = GetParam();
    reset_globals();
    // The last two arguments are a second frequency and the value there, as the group delay test
    // passes them. The conversions in this table need one point, so zeros will do.
    double x = root_output_value(c.code, 50, c.v, 0, 0);
    EXPECT_NEAR(x, c.want, 1e-12);
    // EXPECT_NEAR takes -0.0 for 0, so the sign bit needs its own check; otherwise a zero phase
    // could print as "-0".
    if (c.want == 0) {
        EXPECT_FALSE(std::signbit(x)) << "negative zero";
    }
}

// The three phase outputs differ in range: OT_DEGP wraps to 0 and above, OT_DEGM to 0 and below,
// so -90 degrees becomes 270 in the first and +90 becomes -270 in the second. A negative real
// value reads 180 in OT_DEG whichever sign its zero imaginary part has.
INSTANTIATE_TEST_SUITE_P(
    Cases, RootOutputValue,
    ::testing::Values(
        ValueCase{"db_of_ten", OT_DB, {6, 8}, 20},
        ValueCase{"deg_of_minus_one", OT_DEG, {-1, 0}, 180},
        ValueCase{"deg_of_minus_one_negative_zero", OT_DEG, {-1, -0.0}, 180},
        ValueCase{"degp_of_minus_one", OT_DEGP, {-1, 0}, 180},
        ValueCase{"degm_of_minus_one", OT_DEGM, {-1, 0}, -180},
        ValueCase{"degp_of_minus_90", OT_DEGP, {0, -1}, 270},
        ValueCase{"degm_of_plus_90", OT_DEGM, {0, 1}, -270},
        ValueCase{"degm_of_minus_90", OT_DEGM, {0, -1}, -90},
        ValueCase{"degp_of_zero_phase", OT_DEGP, {1, -0.0}, 0},
        ValueCase{"degm_of_zero_phase", OT_DEGM, {1, 0}, 0},
        ValueCase{"deg_of_zero_phase", OT_DEG, {2, -0.0}, 0},
        ValueCase{"re", OT_RE, {3, -4}, 3},
        ValueCase{"im", OT_IM, {3, -4}, -4},
        ValueCase{"abs", OT_ABS, {3, -4}, 5},
        // A phase of -18 degrees at 50 Hz is a phase delay of 1 ms.
        ValueCase{"pdel", OT_PDEL, std::polar(1.0, -M_PI / 10), 1e-3}));

TEST(RootOutputValue, GroupDelayIsThePhaseSlope)
{
    reset_globals();
    // Phase -2 pi f tau: a constant group delay tau.
    const double tau = 3e-4;
    auto v = [tau](double f) { return std::polar(2.0, -2 * M_PI * f * tau); };
    // Between 990 and 1000 Hz the phase falls by 0.01885 rad; divided by 2 pi * 10 Hz this gives
    // 3e-4 s. Neither phase passes -pi, so no wrap enters the difference.
    EXPECT_NEAR(root_output_value(OT_GDEL, 1000, v(1000), 990, v(990)), tau, 1e-15);
}

TEST(RootOutputValue, UnknownCodeIsFatal)
{
    reset_globals();
    for (int code : {0, 10, -1})
        EXPECT_EQ(fatal_text([code] { root_output_value(code, 1, 1.0, 0, 0); }),
                  "root.ot.otype[k]");
}

}  // namespace
