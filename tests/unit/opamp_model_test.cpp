// The op-amp model against closed-form values and an independent
// evaluation of the same transfer function.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "circuit/circuit.h"
#include "circuit/opamp_model.h"
#include "reader_harness.h"

namespace {

using cplx = std::complex<double>;

// Rounding of a few dozen complex operations.
constexpr double kRoundTol = 1e-12;

// The result lies between -180 and 180 degrees. A lag beyond 180 comes out positive, so large
// phase differences are better taken from the ratio of two gains than by subtracting two angles.
double phase_deg(cplx z) { return std::arg(z) * 180 / M_PI; }

// A negative f puts the root in the right half plane, which the RightHalfPlaneZero case uses. The
// member q keeps its default, since a single root has none.
PoleZero real_root(double f)
{
    PoleZero p;
    p.d = 1;
    p.f = f;
    return p;
}

// Stands for the factor 1 + s/q + s*s with s normalised to f. At f itself the first and last terms
// cancel and j/q remains.
PoleZero pair_root(double f, double q)
{
    PoleZero p;
    p.d = 2;
    p.f = f;
    p.q = q;
    return p;
}

// Installs one op-amp with the given model as op-amp 0.
OpAmp &install(double a0, double gbw)
{
    // The reset must come before the push: only with an empty list does the new op-amp get index
    // 0, which the tests pass to opgain.
    reset_run();
    OpAmp op;
    op.name = "u1";
    op.a0 = a0;
    op.gbw = gbw;
    circ.oplist.push_back(op);
    circ.nop = 1;
    // The reference is to the entry in the list and not to the local record that was copied into
    // it. Tests change the model through it, and the next opgain call sees the change.
    return circ.oplist[0];
}

// The model written directly in complex arithmetic with s = j 2 pi f
// normalised per root: a0/(1 + s a0/wgbw) * prod zeros / prod poles * e^-sT.
cplx reference_gain(const OpAmp &op, double f)
{
    cplx j(0, 1);
    // The factor 2 pi cancels between s and wgbw, which leaves j f a0/gbw. With a0 = 1e6 and gbw =
    // 10e6 the denominator at 10 Hz is 1 + j.
    cplx g = op.a0 / (1.0 + j * f * op.a0 / op.gbw);
    auto factor = [&](const PoleZero &pz) {
        // Dividing by a negative root frequency flips the sign of the phase but leaves the
        // magnitude of a single root's factor unchanged.
        cplx s = j * f / pz.f;  // normalised to the root frequency
        return pz.d == 1 ? 1.0 + s : 1.0 + s / pz.q + s * s;
    };
    for (int i = 0; i < op.nzero; i++)
        g *= factor(op.zero[i]);
    for (int i = 0; i < op.npole; i++)
        g /= factor(op.pole[i]);
    // The delay term has magnitude 1 and turns the phase by -360 f T degrees.
    return g * std::exp(-j * 2.0 * M_PI * f * op.delay);
}

TEST(OpAmpModel, GainAtZeroFrequencyIsA0)
{
    install(1e6, 10e6);
    EXPECT_EQ(opgain(0, 0).real(), 1e6);
    EXPECT_EQ(opgain(0, 0).imag(), 0);
    // opigain is the reciprocal of opgain, here 1/1e6.
    EXPECT_EQ(opigain(0, 0), cplx(1e-6, 0));
}

TEST(OpAmpModel, DominantPoleLiesAtGbwOverA0)
{
    install(1e6, 10e6);
    // Corner at gbw/a0 = 10 Hz: -45 degrees and 1/sqrt(2) of a0.
    EXPECT_NEAR(phase_deg(opgain(0, 10)), -45, 1e-9);
    // The tolerance is absolute on a value near 7.07e5, so it asks for a relative agreement of
    // about 1e-12.
    EXPECT_NEAR(std::abs(opgain(0, 10)), 1e6 / std::sqrt(2.0), 1e-6);
    // Far above the corner |A| = gbw/f, so it crosses 1 at gbw.
    EXPECT_NEAR(std::abs(opgain(0, 10e6)), 1.0, 1e-6);
}

TEST(OpAmpModel, RealPoleAddsMinus45AndPairMinus90AtTheirFrequency)
{
    OpAmp &op = install(1e6, 10e6);
    double f = 100e6;
    // Taken while the model has no further roots. At 100 MHz, far above the 10 Hz corner, the
    // dominant pole alone gives almost -90 degrees.
    double base = phase_deg(opgain(0, f));
    op.pole[0] = real_root(f);
    op.npole = 1;
    EXPECT_NEAR(phase_deg(opgain(0, f)) - base, -45, 1e-9);
    op.pole[0] = pair_root(f, 0.5);
    // The pair adds -90 degrees; the sum wraps below -180, so compare the
    // ratio to the single-pole gain.
    op.npole = 1;
    // Dividing by a unit phasor at the base phase removes the dominant pole's angle and leaves
    // that of the pair.
    cplx ratio = opgain(0, f) / cplx(std::polar(1.0, base * M_PI / 180));
    EXPECT_NEAR(phase_deg(ratio), -90, 1e-9);
    // |1/(j/q)| = q at the pair's own frequency.
    op.npole = 0;
    // Setting npole to 0 switches the pair off without erasing it, so restoring the count brings
    // it back. With q = 0.5 its factor is 2j, which halves the gain.
    double single = std::abs(opgain(0, f));
    op.npole = 1;
    EXPECT_NEAR(std::abs(opgain(0, f)) / single, 0.5, 1e-12);
}

TEST(OpAmpModel, DelayAddsPhaseLagOnly)
{
    OpAmp &op = install(1e6, 10e6);
    double f = 100e6;
    cplx without = opgain(0, f);
    op.delay = 1e-9;
    cplx with = opgain(0, f);
    EXPECT_NEAR(std::abs(with), std::abs(without), 1e-12 * std::abs(without));
    // 360 * 100e6 * 1e-9 gives 36 degrees of lag.
    EXPECT_NEAR(phase_deg(with / without), -36, 1e-9);
    // The inverse gain must carry the delay as a lead. Multiplying by the gain without delay
    // cancels everything else and leaves +36 degrees.
    EXPECT_NEAR(phase_deg(opigain(0, f) * without), 36, 1e-9);
}

// One model for the parameterised test below, which supplies a0 and gbw itself. The name also
// becomes part of the test's name, where googletest needs it to be unique and made of letters,
// digits or underscores.
struct ModelCase {
    const char *name;
    std::vector<PoleZero> poles, zeros;
    double delay;
};

// Shown in test names and messages instead of the record's bytes.
void PrintTo(const ModelCase &c, std::ostream *os) { *os << c.name; }

class OpAmpModelCases : public testing::TestWithParam<ModelCase> {};

// Compares opgain with the reference formula and checks that opigain is its inverse, so an error
// shared by both functions still shows up in the first comparison.
TEST_P(OpAmpModelCases, GainMatchesDirectEvaluationAndInverse)
{
    const ModelCase &c = GetParam();
    // The corner lies at 3e6/2.5e5 = 12 Hz, which is one of the frequencies tried below.
    OpAmp &op = install(2.5e5, 3e6);
    // The counts decide how many array entries belong to the model, so they must be set together
    // with the roots copied below.
    op.npole = static_cast<int>(c.poles.size());
    op.nzero = static_cast<int>(c.zeros.size());
    for (size_t i = 0; i < c.poles.size(); i++)
        op.pole[i] = c.poles[i];
    for (size_t i = 0; i < c.zeros.size(); i++)
        op.zero[i] = c.zeros[i];
    op.delay = c.delay;
    for (double f : {0.0, 1e-3, 1.0, 12.0, 1e3, 7.7e4, 3e6, 2e7, 5e7, 1e8, 3e9, 1e12}) {
        cplx a = opgain(0, f);
        cplx h = opigain(0, f);
        cplx want = reference_gain(op, f);
        // The tolerance scales with the expected gain, because that falls from 2.5e5 by many
        // orders of magnitude over the sweep. The product with the inverse stays near 1 and needs
        // no scaling.
        EXPECT_NEAR(std::abs(a - want), 0, kRoundTol * std::abs(want)) << "f=" << f;
        EXPECT_NEAR(std::abs(a * h - 1.0), 0, kRoundTol) << "f=" << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    OpAmpGain, OpAmpModelCases,
    testing::Values(
        ModelCase{"SinglePole", {}, {}, 0},
        ModelCase{"RealPoles", {real_root(50e6), real_root(120e6)}, {}, 0},
        ModelCase{"PairAndZero", {pair_root(40e6, 0.7)}, {real_root(90e6)}, 0},
        ModelCase{"HighQPairZeroPair", {pair_root(20e6, 8)}, {pair_root(30e6, 3)}, 0},
        ModelCase{"RightHalfPlaneZero", {real_root(60e6)}, {real_root(-200e6)}, 0},
        ModelCase{"Everything",
                  {real_root(50e6), pair_root(80e6, 0.6)},
                  {real_root(150e6), pair_root(300e6, 2)},
                  2.5e-9}),
    [](const testing::TestParamInfo<ModelCase> &info) { return std::string(info.param.name); });

TEST(OpAmpModel, NoiseDensitiesDoubleAtTheirCorners)
{
    OpAmp &op = install(1e6, 10e6);
    op.un = 3e-9;
    op.uc = 2.7;
    op.in = 4e-13;
    op.ic = 140;
    // The functions return squared densities: un squared is 9e-18, and the factor 1 + uc/f equals
    // 2 at f = uc.
    EXPECT_NEAR(op_unoise(0, 2.7), 2 * 9e-18, 1e-30);
    EXPECT_NEAR(op_inoise(0, 140), 2 * 16e-26, 1e-38);
    // At 1 GHz the 1/f part still adds 9e-18 * 2.7e-9, about 2.4e-26, which is below the
    // tolerance.
    EXPECT_NEAR(op_unoise(0, 1e9), 9e-18, 1e-25);
}

TEST(OpAmpModel, NoiseAtZeroFrequencyIsFatal)
{
    install(1e6, 10e6);
    const char *msg = "\nFrequency 0Hz invalid for op-amp noise calculation (due to 1/f corner)\n"
                      "  Please choose finite lower frequency limit.";
    // The lower limit is not exactly zero: 1e-11 Hz is refused as well, while the last check
    // accepts 1e-10 Hz.
    for (double f : {0.0, 1e-11}) {
        try {
            op_unoise(0, f);
            FAIL() << "no error at f=" << f;
        } catch (const FatalError &e) {
            EXPECT_STREQ(e.what(), msg);
        }
        try {
            op_inoise(0, f);
            FAIL() << "no error at f=" << f;
        } catch (const FatalError &e) {
            EXPECT_STREQ(e.what(), msg);
        }
    }
    EXPECT_GT(op_unoise(0, 1e-10), 0);
}

// The field op_param returns for a name, identified by its address.
TEST(OpAmpParam, NamesSelectTheirFields)
{
    OpAmp &op = install(1e6, 10e6);
    op.pole[0] = real_root(50e6);
    op.pole[1] = pair_root(80e6, 0.7);
    op.npole = 2;
    op.zero[0] = pair_root(90e6, 2);
    op.nzero = 1;
    // The addresses point into the entry in circ.oplist and hold only while no other op-amp is
    // added to the list.
    struct Case {
        const char *name;
        double *want;
    } cases[] = {
        {"u1:gbw", &op.gbw},        {"u1:A0", &op.a0},          {"u1:un", &op.un},
        {"u1:uc", &op.uc},          {"u1:in", &op.in},          {"u1:ic", &op.ic},
        {"u1:delay", &op.delay},    {"u1:pole0:f", &op.pole[0].f}, {"u1:POLE1:Q", &op.pole[1].q},
        {"u1:pole1:f", &op.pole[1].f}, {"u1:zero0:q", &op.zero[0].q}, {"u1:zero0:f", &op.zero[0].f},
        {"u1:zero0:x", nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(op_param(c.name, 0), c.want) << c.name;
}

TEST(OpAmpParam, MalformedNamesAreFatal)
{
    // With one single pole and one single zero, index 0 is the only valid one and neither root has
    // a Q. The rows below rely on both facts.
    OpAmp &op = install(1e6, 10e6);
    op.pole[0] = real_root(50e6);
    op.npole = 1;
    op.zero[0] = real_root(90e6);
    op.nzero = 1;
    struct Case {
        const char *name;
        const char *error;
    } cases[] = {
        {"u1gbw", "opxyz:gbw|a0|pole... etc expected, 'u1gbw' found (missing ':')"},
        {"u1:umax", "One of gbw, a0, un, uc, in, ic, pole.., zero.., delay expected, u1:umax found."},
        {"u1:gbwx", "One of gbw, a0, un, uc, in, ic, pole.., zero.., delay expected, u1:gbwx found."},
        {"u1:pole:f", "pole number expected in 'u1:pole:f'"},
        {"u1:zero:f", "zero number expected in 'u1:zero:f'"},
        {"u1:pole1:f", "illegal pole number in 'u1:pole1:f'"},
        {"u1:pole-1:f", "illegal pole number in 'u1:pole-1:f'"},
        {"u1:zero3:f", "illegal zero number in 'u1:zero3:f'"},
        {"u1:pole0:x", "'pole#:f' or 'pole#:q' expected in u1:pole0:x"},
        {"u1:pole0:q", "real pole 'u1:pole0:q' has no 'Q'"},
        {"u1:zero0:q", "real zero 'u1:zero0:q' has no 'Q'"},
    };
    for (const Case &c : cases) {
        try {
            op_param(c.name, 0);
            // Unlike FAIL, this does not leave the test, so the remaining names are still tried.
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const FatalError &e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(OpAmpParam, SourceMarkers)
{
    // The argument is a source mark as kept in valsrc: 1 default, 2 library, 3 override. Values on
    // either side of that range give the error text, and the trailing spaces are part of each
    // result.
    EXPECT_STREQ(parmwarn(1), "***DEFAULT   ");
    EXPECT_STREQ(parmwarn(2), " ");
    EXPECT_STREQ(parmwarn(3), "*OVR*  ");
    EXPECT_STREQ(parmwarn(0), "** ERROR **  ");
    EXPECT_STREQ(parmwarn(4), "** ERROR **  ");
}

}  // namespace
