#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "root/root_response.h"
#include "root/vector_fit.h"
#include "vfit_support.h"

namespace {

using namespace vfit_support;

// A fitted function given as poles (rad/s, a pair by its two members),
// residues, d and e, and what the result file must then hold.
struct ZeroCase {
    const char *name;
    std::vector<cplx> poles;
    std::vector<int> cindex;
    std::vector<cplx> residues;
    double d, e;
    double factor;                  // expected factor line
    std::vector<Written> roots;     // expected pole and zero lines
    const char *origin_line;        // expected coefficient line, "" for none
    double rhp_zero;                // Hz of a right-half-plane zero, 0 for none
    const char *warning;            // "" for none
};

cplx fitted(const ZeroCase &c, cplx s)
{
    cplx h = c.d + c.e * s;
    for (size_t j = 0; j < c.poles.size(); j++)
        h += c.residues[j] / (s - c.poles[j]);
    return h;
}

// The frequencies at which the allpass phase is evaluated.
VfitData band()
{
    Known one{1, {}, {}};
    return sample(one, 10, 1e5, 50);
}

TEST(VectorFitZeros, ResultFileOfSpecialFunctions)
{
    const double w1 = kTwoPi * 1000;
    const ZeroCase cases[] = {
        // -s/(s + 1000): the numerator has no constant term.
        {"zero at the origin", {{-1000, 0}}, {0}, {1000}, -1, 0, -0.001,
         {{true, 1000 / kTwoPi, 0}}, "a1 1 # 1 zero(s) at 0 Hz", 0, ""},
        // 0.5 + 2/(s + 50) = 0.5 (s + 54)/(s + 50); the pair adds nothing.
        {"pair with a zero residue",
         {{-100, 1000}, {-100, -1000}, {-50, 0}},
         {1, 2, 0},
         {0, 0, 2},
         0.5, 0, 0.54,
         {{true, 50 / kTwoPi, 0}, {false, 54 / kTwoPi, 0}}, "", 0,
         "vfit: the pole at 159.949 Hz has a zero residue and is left out"},
        // (s - 3000 w1/1000)/(s + w1): a right-half-plane zero at 3 kHz.
        {"right-half-plane zero", {{-w1, 0}}, {0}, {-4 * w1}, 1, 0, -3,
         {{true, 1000, 0}, {false, 3000, 0}}, "", 3000, ""},
        // 2 s + 20 s/(s^2 + 2 s + 101) = 2 s (s^2 + 2 s + 111)/(s^2 + 2 s + 101):
        // a residue whose pair term vanishes at s = 0.
        {"pair and proportional term",
         {{-1, 10}, {-1, -10}},
         {1, 2},
         {{10, 1}, {10, -1}},
         0, 2, 222.0 / 101,
         {{true, std::sqrt(101.0) / kTwoPi, std::sqrt(101.0) / 2},
          {false, std::sqrt(111.0) / kTwoPi, std::sqrt(111.0) / 2}},
         "a1 1 # 1 zero(s) at 0 Hz", 0, ""},
    };
    for (const ZeroCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        QuietFit quiet;
        const VfitData data = band();
        vfit_setup(data, static_cast<int>(c.poles.size()));
        vf.npoles = static_cast<int>(c.poles.size());
        for (int j = 0; j < vf.npoles; j++) {
            vf.p[j] = c.poles[j];
            vf.cindex[j] = c.cindex[j];
        }
        vf.refiner = shipped_refiner();
        vf.ofp = fopen("out.kes", "w");
        ASSERT_NE(vf.ofp, nullptr);
        WarningCapture warnings;
        testing::internal::CaptureStderr();
        vfit_zeroes(c.residues.data(), c.d, c.e);
        testing::internal::GetCapturedStderr();
        fclose(vf.ofp);
        vf.ofp = nullptr;
        const std::string text = read_file("out.kes");

        EXPECT_EQ(warnings.text(), std::string(c.warning).empty()
                                       ? std::string()
                                       : "#** " + std::string(c.warning) + "\n");
        EXPECT_LT(rel(written_value(text, "factor", 0), c.factor), 1e-12) << text;
        const std::vector<Written> roots = written_roots(text);
        ASSERT_EQ(roots.size(), c.roots.size()) << text;
        for (size_t i = 0; i < roots.size(); i++) {
            EXPECT_EQ(roots[i].pole, c.roots[i].pole) << i;
            EXPECT_LT(rel(roots[i].f, c.roots[i].f), 1e-12) << i;
            if (c.roots[i].q != 0) {
                EXPECT_LT(rel(roots[i].q, c.roots[i].q), 1e-12) << i;
            }
        }
        if (*c.origin_line) {
            EXPECT_NE(text.find(std::string("\n") + c.origin_line + "\n"), std::string::npos)
                << text;
        }

        // The allpass phase of a right-half-plane zero, and the delay of the
        // straight line through it.
        double delay = 0;
        if (c.rhp_zero > 0) {
            const int n = static_cast<int>(data.f.size());
            double mx = 0, my = 0, sxy = 0, sxx = 0;
            std::vector<double> ph(n);
            for (int k = 0; k < n; k++) {
                ph[k] = -2 * std::atan(data.f[k] / c.rhp_zero);
                EXPECT_NEAR(vf.ap_phase[k], ph[k], 1e-12) << k;
                mx += data.f[k] / n;
                my += ph[k] / n;
            }
            for (int k = 0; k < n; k++) {
                sxy += (data.f[k] - mx) * (ph[k] - my);
                sxx += (data.f[k] - mx) * (data.f[k] - mx);
            }
            delay = -sxy / sxx / kTwoPi;
            EXPECT_LT(rel(written_value(text, "delay", 0), delay), 1e-12);
        } else {
            EXPECT_EQ(written_value(text, "delay", 0), 0);
        }

        // Read back, the file is the fitted function (with the delay in
        // place of the allpass section).
        ASSERT_EQ(read_back(text), "");
        for (double f : {1.0, 100.0, 3000.0, 1e5}) {
            const cplx s(0, kTwoPi * f);
            cplx want = fitted(c, s);
            if (c.rhp_zero > 0) {
                const double wz = kTwoPi * c.rhp_zero;
                want *= (1.0 + s / wz) / (1.0 - s / wz) * std::exp(-s * delay);
            }
            EXPECT_LT(std::abs(compute_one_root(f) - want), 1e-12 * std::abs(want)) << f;
        }
    }
}

TEST(VectorFitZeros, NumeratorLongerThanTheLimitIsFatal)
{
    ScratchDir dir;
    QuietFit quiet;
    const VfitData data = band();
    vfit_setup(data, 99);
    vf.npoles = 99;
    std::vector<cplx> residues(99);
    for (int j = 0; j < 99; j++) {
        vf.p[j] = -(j + 1.0);
        vf.cindex[j] = 0;
        residues[j] = 1;
    }
    vf.ofp = tmpfile();
    EXPECT_EQ(fatal_text([&] { vfit_zeroes(residues.data(), 1, 1); }),
              "mpf_polyprod : polynomial too long");
    fclose(vf.ofp);
    vf.ofp = nullptr;
}

}  // namespace
