// The objective on a root-mode function with a known closed form: the
// residual of every kind of data point, the limit penalty, points where the
// function has no finite value, and the fast derivatives against central
// differences of the objective.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <vector>

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/options.h"
#include "common/settings.h"
#include "fit/fit_record.h"
#include "fit/packed_symmetric.h"
#include "fit/ssq.h"
#include "fit/true_derivatives.h"
#include "root/root_record.h"
#include "common/format.h"
#include "common/options.h"
#include "fit/fit_setup.h"
#include "reader_harness.h"
#include "run/setup_count.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// H(f) = K / (1 + j f / fp), the function of the tests.
cd lowpass(double k, double fp, double f)
{
    return k / cd(1, f / fp);
}

class Ssq : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_globals();
        root.rmode = 1;
        circ.cmode = 0;
        opt.noprogress = 1;
        root.npole = 1;
        root.pole[0].d = 1;
        root.pole[0].f = fp;
        root.factor = k;
        ssq_reset();
    }
    void TearDown() override { reset_globals(); }

    void point(int type, double f, double re, double im = 0, double weight = 1)
    {
        DataPoint d;
        d.type = type;
        d.f = f;
        d.re = re;
        d.im = im;
        d.weight = weight;
        ke.d.push_back(d);
        ke.nd = static_cast<int>(ke.d.size());
    }

    void param(const char *name, double *p, double min, double max, int lin)
    {
        FitParam pap;
        pap.name = name;
        pap.p = p;
        pap.lin = lin;
        pap.min = min;
        pap.max = max;
        pap.tmin = lin ? min : std::log(min);
        pap.tmax = lin ? max : std::log(max);
        pap.alpha = lin ? 1.57 / ((max - min) * in.punish_beta) : 1.57 / in.punish_beta;
        ke.param.push_back(pap);
        ke.nparam = static_cast<int>(ke.param.size());
    }

    double k = 2, fp = 1000;
};

TEST_F(Ssq, EveryKindOfPointAddsItsWeightedResidual)
{
    const double f1 = 500, f2 = 2000, f3 = 3000, f4 = 4000;
    const cd h1 = lowpass(k, fp, f1);
    const double m2 = std::abs(lowpass(k, fp, f2));
    const double m3 = std::abs(lowpass(k, fp, f3));
    const double m4 = std::abs(lowpass(k, fp, f4));
    point(DP_COMPLEX, f1, h1.real() + 0.1, h1.imag() - 0.2, 3);
    point(DP_MAG, f2, m2 + 0.05, 0, 2);
    point(DP_MAX, f3, m3 - 0.01, 0, 5);  // violated: the magnitude is above the bound
    point(DP_MAX, f3, m3 + 0.01, 0, 5);  // holds
    point(DP_MIN, f4, m4 + 0.02, 0, 7);  // violated: the magnitude is below the bound
    point(DP_MIN, f4, m4 - 0.02, 0, 7);  // holds
    param("factor", &root.factor, 0.1, 10, 0);

    FitPoint p;
    p.x[0] = std::log(k);
    ssq(p, 0);
    const double expect = 3 * (0.01 + 0.04) + 2 * 0.0025 + 5 * 0.0001 + 7 * 0.0004;
    EXPECT_NEAR(p.chi2, expect, 1e-12);
    EXPECT_EQ(p.f, p.chi2);
    EXPECT_EQ(p.chi2lim, p.chi2);
    EXPECT_EQ(nfunc, 1);

    ke.d[0].type = 9;
    EXPECT_EQ(fatal_text([&] { ssq(p, 0); }), "ke.d[id].type");
}

TEST_F(Ssq, ParameterOutsideItsLimitsMultipliesTheResiduals)
{
    point(DP_MAG, 100, 1);
    // The factor 2 lies above the maximum 1.5 of a logarithmic parameter.
    param("factor", &root.factor, 0.5, 1.5, 0);
    FitPoint p;
    p.x[0] = std::log(2.0);
    ssq(p, 0);
    const double m = std::abs(lowpass(2, fp, 100));
    const double chi2 = (m - 1) * (m - 1);
    const double e = ke.param[0].alpha * (2 / 1.5 - 1);
    const double factor = std::exp(e) - e - e * e / 2;
    EXPECT_NEAR(p.chi2, chi2, 1e-14);
    EXPECT_NEAR(p.chi2lim, chi2 * factor, 1e-12 * chi2 * factor);
    EXPECT_EQ(p.f, p.chi2lim);

    // Mode 1 applies no limit penalty.
    FitPoint q = p;
    ssq(q, 1);
    EXPECT_EQ(q.f, q.chi2);
}

TEST_F(Ssq, ModeTwoEvaluatesTheModelAsItStands)
{
    point(DP_MAG, 100, 1);
    param("factor", &root.factor, 0.5, 5, 0);
    FitPoint p;
    p.x[0] = std::log(4.0);  // not applied in mode 2
    ssq(p, 2);
    const double m = std::abs(lowpass(k, fp, 100));
    EXPECT_NEAR(p.chi2, (m - 1) * (m - 1), 1e-14);
    EXPECT_EQ(root.factor, k);
}

TEST_F(Ssq, PointsWithoutAFiniteValueCostTheMostAndWarnOnce)
{
    point(DP_MAG, 100, 1);
    param("factor", &root.factor, -10, 10, 1);
    FitPoint p;
    p.x[0] = 1e308;  // its square overflows
    EXPECT_EQ(fatal_text([&] { ssq(p, 0); }),
              "the fitted function cannot be evaluated at the start values factor=1e+308: the "
              "squared residuals are not finite");

    ssq_reset();
    FitPoint good;
    good.x[0] = 2;
    ssq(good, 0);
    WarningCapture warnings;
    ssq(p, 0);
    EXPECT_EQ(p.f, 9e99);
    ssq(p, 0);
    EXPECT_EQ(p.f, 9e99);
    const std::string w = warnings.text();
    EXPECT_EQ(w.find("#** the fitted function cannot be evaluated at factor=1e+308 (the squared residuals "
                     "are not finite); the fit counts such points as 9e99 and goes on\n"), 0u) << w;
    EXPECT_EQ(w.find("#**", 1), std::string::npos) << "warned twice: " << w;
    EXPECT_EQ(nfunc, 3);
}

TEST_F(Ssq, FastDerivativesAgreeWithCentralDifferencesOfTheObjective)
{
    // Complex and magnitude points off the model, so that the gradient is
    // not zero; the Gauss-Newton curvature leaves out the residual times the
    // second derivative of the function, so it is compared at exact data.
    class Run : public FitObjective {
    public:
        int nparam() const override { return ke.nparam; }
        void evaluate(FitPoint &p) override { ssq(p, 0); }
        void fast_derivatives(const FitPoint &p, double *a, double *b) override { derivs2(p, a, b); }
        long evaluations() const override { return nfunc; }
        void status(const FitPoint &, const char *, const std::string &) override {}
    } obj;
    param("pole0:f", &root.pole[0].f, 10, 1e5, 0);
    param("factor", &root.factor, 0.1, 10, 0);

    for (bool exact : {false, true}) {
        ke.d.clear();
        for (int i = 0; i < 12; i++) {
            const double f = 100 * std::pow(1.5, i);
            const cd h = lowpass(k, fp, f);
            const double off = exact ? 0 : 0.05 * std::sin(i + 1.0);
            if (i % 2)
                point(DP_COMPLEX, f, h.real() + off, h.imag() - off, 1 + i);
            else
                point(DP_MAG, f, std::abs(h) * (1 + off), 0, 2);
        }
        FitPoint p;
        p.x[0] = std::log(fp * 1.1);
        p.x[1] = std::log(k * 0.9);
        double fa[3], fb[2], ta[3], tb[2];
        const long before = nfunc;
        derivs2(p, fa, fb);
        EXPECT_EQ(nfunc - before, 2 * 2);
        // The model is left at the point.
        EXPECT_NEAR(root.pole[0].f, std::exp(p.x[0]), 1e-9);
        truederivsl(obj, p, 0, 1e-4, ta, tb);
        for (int i = 0; i < 2; i++)
            EXPECT_NEAR(fb[i], tb[i], 1e-6 * std::fabs(tb[i]) + 1e-9) << i << " exact " << exact;
        if (exact) {
            // At exact data the point 10 % off still has residuals; compare
            // at the solution itself instead.
            p.x[0] = std::log(fp);
            p.x[1] = std::log(k);
            derivs2(p, fa, fb);
            truederivsl(obj, p, 0, 1e-4, ta, tb);
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR(fa[i], ta[i], 1e-5 * std::fabs(ta[i])) << i;
            EXPECT_NEAR(fb[0], 0, 1e-9);
        }
    }
}

TEST(SsqCircuit, TrialPointsWhereTheCircuitCannotBeSolvedCostTheMost)
{
    // A capacitive divider; with both capacitances 0 its middle node hangs
    // free and the matrix is singular.
    ScratchDir dir;
    reset_run();
    opt.noprogress = 1;
    dir.write("m.dat", "100 -6.0206 0\n1000 -6.0206 0\n10000 -6.0206 0\n");
    readfile_text("c c1 1u in out\nc c2 1u out gnd\nuinput in\nuoutput out:db:deg\n"
                  "param c1 0 1m lin\nparam c2 0 1m lin\nfit " + dir.file("m.dat") +
                  " dbdeg abs\n");
    setup_count();
    testing::internal::CaptureStdout();
    WarningCapture warnings;
    fit_setup();
    FitPoint bad;
    const std::string fatal = fatal_text([&] { ssq(bad, 0); });
    EXPECT_EQ(fatal.rfind("the fitted function cannot be evaluated at the start values c1=0, c2=0: ",
                          0),
              0u)
        << fatal;

    ssq_reset();
    FitPoint good;
    good.x[0] = good.x[1] = 1e-6;
    ssq(good, 0);
    EXPECT_LT(good.f, 1e-8);
    ssq(bad, 0);
    EXPECT_EQ(bad.f, 9e99);
    ssq(bad, 0);
    EXPECT_EQ(bad.f, 9e99);
    ssq(good, 0);
    EXPECT_LT(good.f, 1e-8);
    testing::internal::GetCapturedStdout();
    const std::string w = warnings.text();
    const std::string warning = "#** the fitted function cannot be evaluated at c1=0, c2=0 (";
    EXPECT_NE(w.find(warning), std::string::npos) << w;
    EXPECT_EQ(w.find(warning, w.find(warning) + 1), std::string::npos) << "warned twice: " << w;
    reset_globals();
}

// Reads `input` (with the data file m.dat of `data` in `dir`) and sets the
// fit up, terminal output thrown away.
void set_up_fit(const ScratchDir &dir, const std::string &data, const std::string &input)
{
    reset_run();
    in.oplibname = std::string(KES_SOURCE_DIR) + "/data/opamp.lib";
    opt.noprogress = 1;
    dir.write("m.dat", data);
    readfile_text(input + "fit " + dir.file("m.dat") + " db abs\n");
    setup_count();
    testing::internal::CaptureStdout();
    fit_setup();
    testing::internal::GetCapturedStdout();
}

TEST(SsqCircuit, MaximumInputBelowItsRequirementAddsTheShortfallPenalty)
{
    // A non-inverting amplifier of gain 10 (r2 = 9k, r1 = 1k) on an OP27;
    // the data are its gain, so the residuals vanish at the start values.
    // Its maximum input is the smallest of umax/|H|, sr/(2 pi f |H|) and
    // imax/(|H| / (r1 + r2)): 1.38 V, below the required 2 V.
    ScratchDir dir;
    const double a0 = 1.8e6, gbw = 8e6, fp = 16e6, umax = 13.8, imax = 25e-3, sr = 2.8e6;
    const double beta = 1e3 / 10e3;
    std::string data;
    double s = 0;
    for (int i = 0; i < 7; i++) {
        const double f = 100 * std::pow(10.0, i / 2.0);
        const cd a = a0 / cd(1, f * a0 / gbw) / cd(1, f / fp);
        const double h = std::abs(a / (1.0 + a * beta));
        data += strf("%.17g %.17g\n", f, 20 * std::log10(h));
        const double m = std::min({umax / h, sr / (2 * kPi * f * h), imax / (h / 10e3)});
        if (f >= 200 && f <= 50e3 && m < 2)
            s += std::log(2 / m);
    }
    set_up_fit(dir, data,
               "r r1 1k m gnd\nr r2 9k m out\nop op1 OP27 in m out\nuinput in\n"
               "uoutput out:db\nmininput 200 50k 2\nparam r2 1k 100k\n");
    FitPoint p;
    p.x[0] = std::log(9e3);
    ssq(p, 0);
    EXPECT_LT(p.chi2, 1e-18);
    ASSERT_GT(s, 0);
    const double u = 2 * s;
    const double pen = u < 1 ? std::exp(2 - 2 / u) : 1 + 2 * std::log(1 + u * u) - 2 * std::log(2.0);
    EXPECT_NEAR(p.chi2mi, pen + p.chi2lim * (1 + pen), 1e-6 * pen);
    EXPECT_EQ(p.f, p.chi2mi);

    // The constrained optimiser's form keeps the shortfall sum itself.
    FitPoint q = p;
    ssq(q, 1);
    EXPECT_NEAR(q.chi2mi, s, 1e-6 * s);
    reset_globals();
}

TEST(SsqCircuit, NoiseAboveItsTargetAddsAThirdOfThePenalty)
{
    // r1 || c1 at out, fed through r0 = 100k from the input; r1 is noisy.
    // The rms noise of the band 1 kHz .. 10 kHz sums 4kT/r1 |Z|^2 over the
    // data points with the bandwidths each stands for; referred to the
    // input each term is divided by |H|^2.
    const double k4t = 4 * 1.38066e-23 * 298.16;
    const double r0 = 100e3, r1 = 10e3, c1 = 10e-9;
    std::vector<double> fs;
    for (int i = 0; i < 9; i++)
        fs.push_back(100 * std::pow(10.0, i / 4.0));
    const double f1 = 1e3, f2 = 10e3;
    for (bool referred : {false, true}) {
        ScratchDir dir;
        std::string data;
        std::vector<int> band;
        for (size_t i = 0; i < fs.size(); i++) {
            const cd z = 1.0 / (1 / r1 + cd(0, 2 * kPi * fs[i] * c1));
            data += strf("%.17g %.17g\n", fs[i], 20 * std::log10(std::abs(z / (r0 + z))));
            if (fs[i] >= f1 && fs[i] <= f2)
                band.push_back(static_cast<int>(i));
        }
        const double target = 1e-9;
        set_up_fit(dir, data,
                   "r r0 100k in out\nr r1 10k out gnd\nc c1 10n out gnd\nuinput in\n"
                   "uoutput out:db\nnoisy r1\n" +
                       std::string(referred ? "mininputnoise" : "minnoise") +
                       " out 1k 10k 1n\nparam r1 1k 100k\n");
        double sum = 0;
        const size_t n = band.size();
        for (size_t k = 0; k < n; k++) {
            const double f = fs[band[k]];
            double bw;
            if (n == 1)
                bw = f2 - f1;
            else if (k == 0)
                bw = (f + fs[band[k] + 1]) / 2 - f1;
            else if (k == n - 1)
                bw = f2 - (fs[band[k] - 1] + f) / 2;
            else
                bw = (fs[band[k] + 1] - fs[band[k] - 1]) / 2;
            const cd z = 1.0 / (1 / r1 + cd(0, 2 * kPi * f * c1));
            const cd zall = 1.0 / (1 / r1 + 1 / (r0 + 50) + cd(0, 2 * kPi * f * c1));
            double p = k4t / r1 * std::norm(zall) * bw;
            if (referred)
                p /= std::norm(z / (r0 + z));
            sum += p;
        }
        const double rms = std::sqrt(sum);
        FitPoint pt;
        pt.x[0] = std::log(r1);
        ssq(pt, 0);
        EXPECT_NEAR(pt.rmsnoise, rms, 1e-6 * rms) << referred;
        ASSERT_GT(rms, target);
        const double u = 2 * std::log(rms / target);
        const double pen =
            (u < 1 ? std::exp(2 - 2 / u) : 1 + 2 * std::log(1 + u * u) - 2 * std::log(2.0)) / 3;
        EXPECT_NEAR(pt.chi2mn, pen + pt.chi2mi * (1 + pen), 1e-6 * pen) << referred;
        EXPECT_EQ(pt.f, pt.chi2mn);
        reset_globals();
    }
}

}  // namespace
