// Digital filters in a fit: the dc gain followed at every parameter change,
// the stability penalty in the objective, the set-up rule of a0, and the
// whole fit: an exact digital target recovered, the start-mode
// coefficients of an analog prototype fitted to its response (against
// SciPy's least squares on the same problem), and rounding at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "common/format.h"
#include "common/options.h"
#include "common/settings.h"
#include "fit/fit_coordinates.h"
#include "fit/fit_driver.h"
#include "fit/fit_record.h"
#include "fit/fit_setup.h"
#include "fit/ssq.h"
#include "root/iir_start.h"
#include "root/root_record.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using cd = std::complex<double>;
constexpr double kFs = 48000;

cd digital(const std::vector<double> &a, const std::vector<double> &b, double f)
{
    const cd z1 = std::polar(1.0, -2 * M_PI * f / kFs);
    cd num = 0, den = 0, zk = 1;
    for (size_t k = 0; k < std::max(a.size(), b.size()); k++, zk *= z1) {
        if (k < a.size())
            num += a[k] * zk;
        if (k < b.size())
            den += b[k] * zk;
    }
    return num / den;
}

// The Butterworth prototype: a pole pair at 1 kHz with Q 0.7071.
cd prototype(double f)
{
    const double x = f / 1000;
    return 1.0 / cd(1 - x * x, x / 0.7071);
}

void add_param(const char *name, double *p, double min, double max)
{
    FitParam pap;
    pap.name = name;
    pap.p = p;
    pap.min = min;
    pap.max = max;
    pap.lin = 1;
    pap.tmin = min;
    pap.tmax = max;
    pap.alpha = 1.57 / ((max - min) * in.punish_beta);
    ke.param.push_back(pap);
    ke.nparam++;
}

void set_coefficients(const std::vector<double> &a, const std::vector<double> &b)
{
    root.na = static_cast<int>(a.size());
    root.nb = static_cast<int>(b.size());
    for (size_t i = 0; i < a.size(); i++) {
        root.a[i] = a[i];
        root.aflag[i] = kCoefSet;
    }
    for (size_t i = 0; i < b.size(); i++) {
        root.b[i] = b[i];
        root.bflag[i] = kCoefSet;
    }
}

void param_a(int i, double min, double max)
{
    static const char *const names[] = {"a0", "a1", "a2", "a3"};
    add_param(names[i], &root.a[i], min, max);
    root.aflag[i] |= kCoefParam;
}

void param_b(int i, double min, double max)
{
    static const char *const names[] = {"b0", "b1", "b2", "b3"};
    add_param(names[i], &root.b[i], min, max);
    root.bflag[i] |= kCoefParam;
}

// Complex data of `h` at 100 frequencies from 10 Hz to 20 kHz, weighted
// by 1/|h|^2 (relative errors).
template <class H>
void make_data(H h)
{
    ke.filetype = FT_REIM;
    ke.fileweight = FW_REL;
    circ.ncols = 3;
    for (int i = 0; i < 100; i++) {
        DataPoint d;
        d.f = 10 * std::pow(2000.0, i / 99.0);
        const cd v = h(d.f);
        d.type = DP_COMPLEX;
        d.re = v.real();
        d.im = v.imag();
        d.weight = 1 / std::norm(v);
        ke.d.push_back(d);
    }
    ke.nd = static_cast<int>(ke.d.size());
}

class IirFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_globals();
        in.mar_quickout = 1e-24;
        root.rmode = 2;
        circ.fit = 1;
        circ.fsteps = 100;
        opt.noprogress = 1;
        root.fsamp = kFs;
        root.ot.n = 2;
    }
    void TearDown() override
    {
        if (tempfp)
            fclose(tempfp);
        tempfp = nullptr;
        reset_globals();
    }
    void run_fit()
    {
        testing::internal::CaptureStdout();
        fit_setup();
        fit({"4711 Thu Jan  1 00:00:00 1970\n", "\"kes test \""});
        testing::internal::GetCapturedStdout();
    }
    ScratchDir dir_;  // the fit log lands here
};

TEST_F(IirFit, DcGainFollowsEveryParameterChange)
{
    set_coefficients({0, 0.03}, {1, -1.6, 0.68});
    root.iirdcgain = 1;
    root.iirdcgain_val = 0.625;
    param_b(1, -2, 2);
    fillparam(ke.param[0], -1.5);  // one parameter alone, as a derivative steps it
    EXPECT_NEAR(root.a[0], 0.625 * (1 - 1.5 + 0.68) - 0.03, 1e-15);
    EXPECT_NEAR(std::abs(digital({root.a[0], root.a[1]}, {1, root.b[1], root.b[2]}, 0)), 0.625,
                1e-14);
}

TEST_F(IirFit, A0CannotBeAParameterWithAWantedDcGain)
{
    set_coefficients({0.02, 0.03}, {1, -1.6, 0.68});
    make_data([](double f) { return digital({0.02, 0.03}, {1, -1.6, 0.68}, f); });
    root.iirdcgain = 1;
    param_a(0, -1, 1);
    EXPECT_EQ(fatal_text([] { fit_setup(); }),
              "iirdcgain adjusts a0 for the given gain, hence a0 cannot be a fit parameter");
}

// One data point where the filter is exact, so that chi2 = 0 and the
// objective is the stability penalty alone: poles 0.999 and 0.5 against
// the limit 0.995 give exp(4 atan(4 x 0.004)).
TEST_F(IirFit, StabilityPenaltyEntersTheObjective)
{
    const std::vector<double> b = {1, -(0.999 + 0.5), 0.999 * 0.5};
    set_coefficients({0.1}, b);
    ke.filetype = FT_REIM;
    DataPoint d;
    d.type = DP_COMPLEX;
    d.f = 100;
    const cd h = digital({0.1}, b, 100);
    d.re = h.real();
    d.im = h.imag();
    ke.d.push_back(d);
    d.f = 200;
    const cd h2 = digital({0.1}, b, 200) * 1.01;  // 1 % off: chi2 = |0.01 h2|^2
    d.re = h2.real();
    d.im = h2.imag();
    ke.d.push_back(d);
    ke.nd = 2;
    param_a(0, 0, 1);
    FitPoint p;
    p.x[0] = 0.1;
    const double chi2 = std::norm(h2 / 1.01 * 0.01);
    const double pen = std::exp(4 * std::atan(4 * 0.004));

    root.iirstab = 0;
    ssq(p, 0);
    EXPECT_NEAR(p.f, chi2, 1e-12 * chi2);
    root.iirstab = 1;
    root.iirstablimit = 0.995;
    ssq(p, 0);
    EXPECT_NEAR(p.chi2, chi2, 1e-12 * chi2);
    EXPECT_NEAR(p.f, pen + chi2 * (1 + pen), 1e-9 * pen);
    root.iirstablimit = 0.9995;
    ssq(p, 0);
    EXPECT_NEAR(p.f, chi2, 1e-12 * chi2);
}

TEST_F(IirFit, DigitalTargetIsRecoveredWithAndWithoutTheDcGainRule)
{
    const std::vector<double> a = {0.02, 0.03}, b = {1, -1.6, 0.68};
    for (bool dcgain : {false, true}) {
        SCOPED_TRACE(dcgain ? "a0 from the dc gain" : "a0 fitted");
        SetUp();
        make_data([&](double f) { return digital(a, b, f); });
        set_coefficients({0.024, 0.025}, {1, -1.5, 0.6});
        if (dcgain) {
            root.iirdcgain = 1;
            root.iirdcgain_val = 0.05 / 0.08;
        } else {
            param_a(0, -1, 1);
        }
        param_a(1, -1, 1);
        param_b(1, -2, 2);
        param_b(2, -2, 2);
        run_fit();
        EXPECT_NEAR(root.a[0], a[0], 1e-8);
        EXPECT_NEAR(root.a[1], a[1], 1e-8);
        EXPECT_NEAR(root.b[1], b[1], 1e-8);
        EXPECT_NEAR(root.b[2], b[2], 1e-8);
        // A fitted coefficient is no fraction any more.
        EXPECT_FALSE(root.aflag[1] & kCoefFraction);
        TearDown();
    }
}

// The start mode's coefficients of the Butterworth prototype, fitted to its
// response as the start file asks (a0, b1, b2, relative complex errors):
// the fit ends where SciPy's Levenberg-Marquardt ends on the same problem.
const char *const kLeastSquares = R"(
import sys
import numpy as np
from scipy.optimize import least_squares
f = 10 * 2000.0 ** (np.arange(100) / 99.0)
x = f / 1000
h = 1 / (1 - x * x + 1j * x / 0.7071)
z1 = np.exp(-2j * np.pi * f / 48000)
def residuals(p):
    r = (p[0] / (1 + p[1] * z1 + p[2] * z1 * z1) - h) / np.abs(h)
    return np.concatenate([r.real, r.imag])
x0 = [float(v) for v in sys.argv[1:]]
s = least_squares(residuals, x0, method='lm', xtol=1e-15, ftol=1e-15, gtol=1e-15)
print(' '.join(repr(v) for v in s.x), repr(2 * s.cost))
)";

TEST_F(IirFit, StartCoefficientsConvergeToTheBestFitOfThePrototype)
{
    // The start mode on the prototype.
    root.rmode = 3;
    root.npole = 1;
    root.pole[0] = PoleZero{2, 1000, 0.7071, 0, 1};
    std::vector<double> a, b;
    testing::internal::CaptureStdout();
    iir_start_coefficients(a, b);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 3u);

    dir_.write("lsq.py", kLeastSquares);
    std::string out;
    ASSERT_EQ(dir_.run("/usr/bin/python3 lsq.py " + strf("%.17g %.17g %.17g", a[0], b[1], b[2]),
                       &out),
              0)
        << out;
    std::istringstream in_(out);
    double want[4];
    for (double &w : want)
        in_ >> w;

    // The fit of the start file: IIR mode, the coefficients as parameters.
    root.rmode = 2;
    root.npole = 0;
    make_data(prototype);
    set_coefficients(a, b);
    root.iirstab = 1;
    root.iirstablimit = 0.999;
    param_a(0, -1, 1);
    param_b(1, -3, 3);
    param_b(2, -3, 3);
    // The default tolerances end a fit within 1e-4 of the optimum's
    // objective; here it runs on to the optimum itself.
    in.endtol = in.mar_reptol = in.sim_endtol = 1e-13;
    run_fit();
    // The objective is nearly flat along a line of correlated a0, b1 and
    // b2: both optima agree to 1e-10 in the objective and to 1e-5 in the
    // coefficients.
    EXPECT_NEAR(root.a[0], want[0], 1e-5 * std::fabs(want[0]));
    EXPECT_NEAR(root.b[1], want[1], 1e-5 * std::fabs(want[1]));
    EXPECT_NEAR(root.b[2], want[2], 1e-5 * std::fabs(want[2]));
    EXPECT_NEAR(pfinal.f, want[3], 1e-10 * want[3]);
    // The start values were a third above the optimum's objective.
    EXPECT_GT(pstart.f, 1.3 * want[3]);
}

TEST_F(IirFit, RoundingEndsTheFit)
{
    const std::vector<double> a = {0.02, 0.03}, b = {1, -1.6, 0.68};
    make_data([&](double f) { return digital(a, b, f); });
    set_coefficients({0.024, 0.025}, {1, -1.5, 0.6});
    root.iirdcgain = 1;
    root.iirdcgain_val = 0.625;
    param_a(1, -1, 1);
    param_b(1, -2, 2);
    param_b(2, -2, 2);
    root.iirround = 1;
    root.maxa = root.maxb = 32767;
    root.stepa = root.stepb = 2;
    WarningCapture w;
    run_fit();
    // a: the sum 0.05 counts as 1, 32765 .. 32769; b: 32767 / 2.28 -> 14371.
    EXPECT_GE(root.aden[0], 32765);
    EXPECT_LE(root.aden[0], 32769);
    EXPECT_GE(root.bden[1], 14369);
    EXPECT_LE(root.bden[1], 14373);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(root.a[i], static_cast<double>(root.anum[i]) / root.aden[i]) << i;
        EXPECT_NEAR(root.a[i], a[i], 1.0 / root.aden[i]) << i;
        EXPECT_TRUE(root.aflag[i] & kCoefFraction) << i;
    }
    for (int i = 1; i < 3; i++) {
        EXPECT_EQ(root.b[i], static_cast<double>(root.bnum[i]) / root.bden[i]) << i;
        EXPECT_NEAR(root.b[i], b[i], 1.0 / root.bden[i]) << i;
    }
    // The final point holds the rounded values, and applying it keeps a0.
    EXPECT_EQ(pfinal.x[0], root.a[1]);
    EXPECT_EQ(pfinal.x[1], root.b[1]);
    const double a0 = root.a[0];
    fillfinalparam();
    EXPECT_EQ(root.a[0], a0);
    EXPECT_EQ(root.nextra, 4);
    EXPECT_NE(w.text().find("#** a0 "), std::string::npos);
}

}  // namespace
