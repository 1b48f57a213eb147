#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "root/root_response.h"
#include "root/vector_fit.h"
#include "fit/fit_record.h"
#include "root/root_record.h"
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
    const char *warning;            // "" for none
};

cplx fitted(const ZeroCase &c, cplx s)
{
    cplx h = c.d + c.e * s;
    for (size_t j = 0; j < c.poles.size(); j++)
        h += c.residues[j] / (s - c.poles[j]);
    return h;
}

// The data frequencies of the record (the values do not matter here).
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
         {{true, 1000 / kTwoPi, 0}}, "a1 1 # 1 zero(s) at 0 Hz", ""},
        // 0.5 + 2/(s + 50) = 0.5 (s + 54)/(s + 50); the pair adds nothing.
        {"pair with a zero residue",
         {{-100, 1000}, {-100, -1000}, {-50, 0}},
         {1, 2, 0},
         {0, 0, 2},
         0.5, 0, 0.54,
         {{true, 50 / kTwoPi, 0}, {false, 54 / kTwoPi, 0}}, "",
         "vfit: the pole at 159.949 Hz has a zero residue and is left out"},
        // (s - 3 w1)/(s + w1) = -3 (1 - s/(3 w1))/(1 + s/w1): a
        // right-half-plane zero at 3 kHz, written with its negative
        // frequency, and a negative factor.
        {"right-half-plane zero", {{-w1, 0}}, {0}, {-4 * w1}, 1, 0, -3,
         {{true, 1000, 0}, {false, -3000, 0}}, "", ""},
        // 1 + (-4 a s + 2 a^2 ... ) : (s^2 - 2 s + 101)/(s^2 + 2 s + 101),
        // an allpass: a right-half-plane zero pair at sqrt(101) rad/s,
        // Q sqrt(101)/2, with the factor 1.
        {"right-half-plane zero pair",
         {{-1, 10}, {-1, -10}},
         {1, 2},
         {{-2, -0.2}, {-2, 0.2}},
         1, 0, 1,
         {{true, std::sqrt(101.0) / kTwoPi, std::sqrt(101.0) / 2},
          {false, -std::sqrt(101.0) / kTwoPi, std::sqrt(101.0) / 2}},
         "", ""},
        // 2 s + 20 s/(s^2 + 2 s + 101) = 2 s (s^2 + 2 s + 111)/(s^2 + 2 s + 101):
        // a residue whose pair term vanishes at s = 0.
        {"pair and proportional term",
         {{-1, 10}, {-1, -10}},
         {1, 2},
         {{10, 1}, {10, -1}},
         0, 2, 222.0 / 101,
         {{true, std::sqrt(101.0) / kTwoPi, std::sqrt(101.0) / 2},
          {false, std::sqrt(111.0) / kTwoPi, std::sqrt(111.0) / 2}},
         "a1 1 # 1 zero(s) at 0 Hz", ""},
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
        WarningCapture warnings;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(vfit_zeroes(c.residues.data(), c.d, c.e));
        testing::internal::GetCapturedStderr();
        std::copy(c.residues.begin(), c.residues.end(), vf.c.begin());
        vf.d = c.d;
        vf.e = c.e;
        FILE *fp = fopen("out.kes", "w");
        ASSERT_NE(fp, nullptr);
        VfitRequest rq;
        rq.datafile = "data.dat";
        vfit_write_file(rq, fp);
        fclose(fp);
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

        EXPECT_EQ(text.find("\ndelay"), std::string::npos) << text;

        // Read back, the file is the fitted function.
        ASSERT_EQ(read_back(text), "");
        for (double f : {1.0, 100.0, 3000.0, 1e5}) {
            const cplx s(0, kTwoPi * f);
            const cplx want = fitted(c, s);
            EXPECT_LT(std::abs(compute_one_root(f) - want), 1e-12 * std::abs(want)) << f;
        }

        // With its param lines, every fitted frequency, Q and the factor
        // is a parameter on its magnitude: the sign (the half-plane of a
        // zero, the sign of the factor) stays whatever value the follow-up
        // fit gives it.
        std::string input;
        for (const std::string &line : lines_of(text))
            if (line.rfind("fit ", 0) != 0 && line.rfind("rewrite", 0) != 0)
                input += line + "\n";
        reset_run();
        ASSERT_EQ(read_text(input).fatal, "") << input;
        std::vector<const double *> magnitudes;
        for (int k = 0; k < root.nzero; k++) {
            magnitudes.push_back(&root.zero[k].f);
            EXPECT_EQ(root.zero[k].sign, c.roots[root.npole + k].f < 0 ? -1 : 1) << k;
        }
        for (int k = 0; k < root.npole; k++)
            magnitudes.push_back(&root.pole[k].f);
        if (c.factor != 0)
            magnitudes.push_back(&root.factor);
        EXPECT_EQ(root.factorsign, c.factor < 0 ? -1 : 1);
        for (const double *m : magnitudes) {
            const FitParam *par = nullptr;
            for (const FitParam &p : ke.param)
                if (p.p == m)
                    par = &p;
            ASSERT_NE(par, nullptr) << "no param for the value " << *m;
            EXPECT_FALSE(par->lin);
            EXPECT_GT(*m, par->min);
            EXPECT_LT(*m, par->max);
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
    EXPECT_EQ(fatal_text([&] { vfit_zeroes(residues.data(), 1, 1); }),
              "mpf_polyprod : polynomial too long");
}

}  // namespace
