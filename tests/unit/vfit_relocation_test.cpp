/*
 * Runs the pole relocation on sampled known functions, with vfit_setup called before the poles in
 * the global vf are filled, and checks the poles or the fatal error that result.
 */
#include <gtest/gtest.h>

#include <complex>

#include "root/vector_fit.h"
#include "vfit_support.h"

namespace {

using namespace vfit_support;

TEST(VectorFitRelocation, UnstablePolesAreReflected)
{
    // Data of a function with an unstable pair: the relocation finds the
    // pair and reflects it, step after step.
    const Known unstable{1, {{2000, 3, true}}, {}};
    VfitData d = sample(unstable, 100, 1e5, 100);
    QuietFit quiet;
    vfit_setup(d, 2);
    vf.npoles = 2;
    vfit_initial_poles(100, 1e5, 4);
    for (int step = 0; step < 20; step++) {
        vfit_newpoles();
        for (int j = 0; j < 2; j++)
            EXPECT_LE(vf.p[j].real(), 0) << step;
    }
    ASSERT_EQ(vf.cindex[0], 1);
    const cplx p = vf.p[0];
    const double w = kTwoPi * 2000;
    EXPECT_LT(rel(std::abs(p), w), 1e-9);
    // A pair with quality factor q has the real part -w / (2 q), so this expression gives back the
    // 3.
    EXPECT_LT(rel(std::abs(p) / (-2 * p.real()), 3), 1e-9);
}

TEST(VectorFitRelocation, APairOutOfOrderIsFatal)
{
    VfitData d = sample(Known{1, {{2000, 3}}, {}}, 100, 1e5, 20);
    QuietFit quiet;
    vfit_setup(d, 3);
    vf.npoles = 3;
    // A real pole is marked 0 and a pair 1 then 2; these rows start with 2, lack the 2, end on a 1
    // or hold an unknown 5.
    const int bad[][3] = {{2, 1, 0}, {0, 1, 0}, {1, 2, 1}, {0, 0, 5}};
    for (const auto &c : bad) {
        for (int j = 0; j < 3; j++) {
            vf.p[j] = cplx(-100.0 * (j + 1), 0);
            vf.cindex[j] = c[j];
        }
        EXPECT_EQ(fatal_text([] { vfit_newpoles(); }), "cindex");
    }
}

}  // namespace
