// The fit driver end to end on root-mode functions: data made from the
// closed form of the transfer function, parameters started 30 % off and
// recovered, with complex and with magnitude-only data.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "common/options.h"
#include "common/settings.h"
#include "fit/fit_driver.h"
#include "fit/fit_record.h"
#include "fit/fit_setup.h"
#include "fit/ssq.h"
#include "root/root_record.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

struct Truth {
    double f0 = 1000, q = 3, fz = 5000, k = 2, delay = 1e-5;
};

// K (1 + j f/fz) e^(-j 2 pi f delay) / (1 - (f/f0)^2 + j f/(f0 q)).
cd response(const Truth &t, double f)
{
    const cd num(1, f / t.fz);
    const cd den(1 - (f / t.f0) * (f / t.f0), f / (t.f0 * t.q));
    return t.k * num / den * std::exp(cd(0, -2 * kPi * f * t.delay));
}

void add_param(const char *name, double *p, double min, double max, int lin)
{
    FitParam pap;
    pap.name = name;
    pap.p = p;
    pap.min = min;
    pap.max = max;
    pap.lin = lin;
    pap.tmin = lin ? min : std::log(min);
    pap.tmax = lin ? max : std::log(max);
    if (lin)
        pap.alpha = 1.57 / ((max - min) * in.punish_beta);
    else
        pap.alpha = max / min > 2 ? 1.57 / in.punish_beta : 1.57 / ((max / min - 1) * in.punish_beta);
    ke.param.push_back(pap);
    ke.nparam++;
}

class FitDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_globals();
        // The evaluation count of an earlier test in this process.
        nfunc = 0;
        // Exact data: let the fit run until rounding stops it.
        in.mar_quickout = 1e-24;
        root.rmode = 1;
        circ.cmode = 0;
        circ.fit = 1;
        circ.fsteps = 400;
        opt.noprogress = 1;
        root.npole = 1;
        root.pole[0].d = 2;
        root.nzero = 1;
        root.zero[0].d = 1;
        root.zero[0].f = truth.fz;
    }
    void TearDown() override
    {
        if (tempfp)
            fclose(tempfp);
        tempfp = nullptr;
        reset_globals();
    }

    // 60 points from 100 Hz to 20 kHz; with sigma > 0 Gaussian noise of
    // that standard deviation (on each part of a complex value) from the
    // test's own generator, and weights 1/sigma^2 as the sdev weighting
    // gives them.
    void make_data(bool complex, double sigma = 0, unsigned seed = 0)
    {
        ke.filetype = complex ? FT_REIM : FT_ABS;
        ke.fileweight = sigma > 0 ? FW_SDEV : FW_ABS;
        circ.ncols = complex ? 3 : 2;
        std::mt19937 gen(seed);
        std::normal_distribution<double> noise(0, sigma > 0 ? sigma : 1);
        ke.d.clear();
        for (int i = 0; i < 60; i++) {
            const double f = 100 * std::pow(200.0, i / 59.0);
            const cd h = response(truth, f);
            DataPoint d;
            d.f = f;
            d.type = complex ? DP_COMPLEX : DP_MAG;
            d.re = complex ? h.real() : std::abs(h);
            d.im = complex ? h.imag() : 0;
            if (sigma > 0) {
                d.re += noise(gen);
                if (complex)
                    d.im += noise(gen);
                d.weight = 1 / (sigma * sigma);
            }
            ke.d.push_back(d);
        }
        ke.nd = static_cast<int>(ke.d.size());
    }

    // The parameters of the error tests: f0, q and the factor logarithmic,
    // the delay (complex data only) linear, started at `scale` times truth.
    void add_params(bool complex, double scale)
    {
        root.pole[0].f = truth.f0 * scale;
        root.pole[0].q = truth.q * scale;
        root.factor = truth.k * scale;
        root.delay = complex ? truth.delay * scale : 0;
        add_param("pole0:f", &root.pole[0].f, 100, 10e3, 0);
        add_param("pole0:q", &root.pole[0].q, 0.1, 100, 0);
        add_param("factor", &root.factor, 0.1, 10, 0);
        if (complex)
            add_param("delay", &root.delay, 0, 1e-4, 1);
    }

    // Runs the set-up and the fit; returns what was printed.
    std::string run_fit()
    {
        testing::internal::CaptureStdout();
        fit_setup();
        fit({"4711 Thu Jan  1 00:00:00 1970\n", "\"kes test \""});
        return testing::internal::GetCapturedStdout();
    }

    Truth truth;
};

TEST_F(FitDriver, RootModeValuesRecoveredFromThirtyPercentOff)
{
    for (bool complex : {true, false}) {
        SetUp();
        ScratchDir dir;
        make_data(complex);
        // 30 % off; the delay only shows in the phase.
        root.pole[0].f = truth.f0 * 1.3;
        root.pole[0].q = truth.q * 0.7;
        root.factor = truth.k * 1.3;
        root.delay = complex ? truth.delay * 0.7 : 0;
        add_param("pole0:f", &root.pole[0].f, 100, 10e3, 0);
        add_param("pole0:q", &root.pole[0].q, 0.1, 100, 0);
        add_param("factor", &root.factor, 0.1, 10, 0);
        if (complex)
            add_param("delay", &root.delay, 0, 1e-4, 1);
        run_fit();

        const char *kind = complex ? "complex" : "magnitude";
        EXPECT_NEAR(root.pole[0].f, truth.f0, 1e-6 * truth.f0) << kind;
        EXPECT_NEAR(root.pole[0].q, truth.q, 1e-6 * truth.q) << kind;
        EXPECT_NEAR(root.factor, truth.k, 1e-6 * truth.k) << kind;
        if (complex) {
            EXPECT_NEAR(root.delay, truth.delay, 1e-6 * truth.delay) << kind;
        }
        EXPECT_LT(pfinal.f, 1e-12) << kind;
        TearDown();
    }
}

TEST_F(FitDriver, DigitalFilterCoefficientsRecoveredAndNoLongerFractions)
{
    // H(z) = (a0 + a1 z^-1) / (1 + b1 z^-1) at fs = 48 kHz.
    ScratchDir dir;
    root.rmode = 2;
    root.npole = root.nzero = 0;
    root.fsamp = 48e3;
    root.na = 2;
    root.nb = 2;
    const double a0 = 0.25, a1 = 0.2, b1 = -0.55;
    root.b[0] = 1;
    root.a[0] = a0 * 1.3;
    root.a[1] = a1 * 0.7;
    root.b[1] = b1 * 1.3;
    root.aflag[0] = kCoefSet | kCoefParam | kCoefFraction;
    root.aflag[1] = kCoefSet | kCoefParam;
    root.bflag[0] = kCoefSet | kCoefFraction;  // not fitted: stays a fraction
    root.bflag[1] = kCoefSet | kCoefParam;
    ke.filetype = FT_REIM;
    ke.fileweight = FW_ABS;
    circ.ncols = 3;
    for (int i = 0; i < 40; i++) {
        const double f = 20 * std::pow(1000.0, i / 39.0);
        const cd u = std::exp(cd(0, -2 * kPi * f / root.fsamp));
        const cd h = (a0 + a1 * u) / (1.0 + b1 * u);
        DataPoint d;
        d.type = DP_COMPLEX;
        d.f = f;
        d.re = h.real();
        d.im = h.imag();
        ke.d.push_back(d);
    }
    ke.nd = static_cast<int>(ke.d.size());
    add_param("a0", &root.a[0], -1, 1, 1);
    add_param("a1", &root.a[1], -1, 1, 1);
    add_param("b1", &root.b[1], -1, 1, 1);
    run_fit();
    EXPECT_NEAR(root.a[0], a0, 1e-9);
    EXPECT_NEAR(root.a[1], a1, 1e-9);
    EXPECT_NEAR(root.b[1], b1, 1e-9);
    EXPECT_EQ(root.aflag[0], kCoefSet | kCoefParam);
    EXPECT_EQ(root.bflag[0], kCoefSet | kCoefFraction);
}

// The error the report gives for parameter `name`: for a logarithmic
// parameter the standard deviation of ln(value) recovered from the printed
// relative error e = exp(sigma) - 1, for a linear one the printed
// percentage of the value v.  -1 when the line is missing.
double reported_sigma(const std::string &out, const std::string &name, bool lin, double v)
{
    const size_t at = out.find("\n" + name + " =  ");
    if (at == std::string::npos)
        return -1;
    const size_t open = out.find('(', at);
    double pct = 0;
    if (open == std::string::npos || sscanf(out.c_str() + open, "(%lf%%)", &pct) != 1)
        return -1;
    return lin ? pct / 100 * std::fabs(v) : std::log1p(pct / 100);
}

// Inverse of a small symmetric positive definite matrix by Gauss-Jordan
// elimination without pivoting.
std::vector<std::vector<double>> invert(std::vector<std::vector<double>> a)
{
    const size_t n = a.size();
    std::vector<std::vector<double>> inv(n, std::vector<double>(n, 0));
    for (size_t i = 0; i < n; i++)
        inv[i][i] = 1;
    for (size_t k = 0; k < n; k++) {
        const double p = a[k][k];
        for (size_t j = 0; j < n; j++) {
            a[k][j] /= p;
            inv[k][j] /= p;
        }
        for (size_t i = 0; i < n; i++) {
            if (i == k)
                continue;
            const double m = a[i][k];
            for (size_t j = 0; j < n; j++) {
                a[i][j] -= m * a[k][j];
                inv[i][j] -= m * inv[k][j];
            }
        }
    }
    return inv;
}

TEST_F(FitDriver, ErrorEstimatesAgreeWithAFiniteDifferenceCovariance)
{
    // Complex data give two residuals per point, magnitude data one; the
    // objective per degree of freedom divides by their count minus the
    // parameters.
    for (bool complex : {true, false}) {
        SetUp();
        ScratchDir dir;
        const double sigma = 0.01;
        make_data(complex, sigma, 17);
        add_params(complex, 1.3);
        const std::string out = run_fit();
        const int np = ke.nparam;

        // The fitted values as coordinates (ln for the logarithmic ones).
        const double fitted[4] = {root.pole[0].f, root.pole[0].q, root.factor, root.delay};
        auto model_at = [&](const double *x, double f) {
            Truth t = truth;
            t.f0 = std::exp(x[0]);
            t.q = std::exp(x[1]);
            t.k = std::exp(x[2]);
            t.delay = complex ? x[3] : 0;
            return response(t, f);
        };
        double x0[4] = {std::log(fitted[0]), std::log(fitted[1]), std::log(fitted[2]), fitted[3]};

        // Residuals and their Jacobian by central differences.
        std::vector<std::vector<double>> jtj(np, std::vector<double>(np, 0));
        double chi2 = 0;
        int nres = 0;
        for (const DataPoint &d : ke.d) {
            const cd h0 = model_at(x0, d.f);
            const double r0[2] = {complex ? h0.real() - d.re : std::abs(h0) - d.re,
                                  h0.imag() - d.im};
            const int parts = complex ? 2 : 1;
            double jac[2][4];
            for (int k = 0; k < np; k++) {
                const double step = k == 3 ? 1e-9 : 1e-6;
                double xp[4], xm[4];
                std::copy(x0, x0 + 4, xp);
                std::copy(x0, x0 + 4, xm);
                xp[k] += step;
                xm[k] -= step;
                const cd hp = model_at(xp, d.f), hm = model_at(xm, d.f);
                if (complex) {
                    jac[0][k] = (hp.real() - hm.real()) / (2 * step);
                    jac[1][k] = (hp.imag() - hm.imag()) / (2 * step);
                } else {
                    jac[0][k] = (std::abs(hp) - std::abs(hm)) / (2 * step);
                }
            }
            for (int p = 0; p < parts; p++) {
                chi2 += d.weight * r0[p] * r0[p];
                nres++;
                for (int a = 0; a < np; a++)
                    for (int b = 0; b < np; b++)
                        jtj[a][b] += d.weight * jac[p][a] * jac[p][b];
            }
        }
        const auto cov = invert(jtj);
        const double s2 = chi2 / (nres - np);
        // About 1 for data with the noise the weights say.
        EXPECT_NEAR(s2, 1, 0.35) << complex;

        const char *names[4] = {"pole0:f", "pole0:q", "factor", "delay"};
        for (int k = 0; k < np; k++) {
            const double expect = std::sqrt(cov[k][k] * s2);
            const double got = reported_sigma(out, names[k], k == 3, fitted[k]);
            EXPECT_NEAR(got, expect, 0.1 * expect) << names[k] << (complex ? " complex" : " magnitude");
        }
        if (complex) {
            EXPECT_NE(out.find("(linear parameters: +- one standard deviation"), std::string::npos);
        }
        TearDown();
    }
}

TEST_F(FitDriver, ErrorEstimatesMatchTheSpreadOverNoiseSeeds)
{
    const int runs = 100;
    const double sigma = 0.01;
    std::vector<double> lnf, lnq, reported_f, reported_q;
    for (int seed = 0; seed < runs; seed++) {
        SetUp();
        ScratchDir dir;
        make_data(false, sigma, 1000 + seed);
        add_params(false, 1.0);
        opt.nosimplex = 1;
        const std::string out = run_fit();
        lnf.push_back(std::log(root.pole[0].f));
        lnq.push_back(std::log(root.pole[0].q));
        reported_f.push_back(reported_sigma(out, "pole0:f", false, 0));
        reported_q.push_back(reported_sigma(out, "pole0:q", false, 0));
        TearDown();
    }
    auto mean = [](const std::vector<double> &v) {
        double s = 0;
        for (double x : v)
            s += x;
        return s / v.size();
    };
    auto sdev = [&](const std::vector<double> &v) {
        const double m = mean(v);
        double s = 0;
        for (double x : v)
            s += (x - m) * (x - m);
        return std::sqrt(s / (v.size() - 1));
    };
    // The spread of 100 fits is known to about 7 %; allow three times that.
    EXPECT_NEAR(sdev(lnf), mean(reported_f), 0.2 * mean(reported_f));
    EXPECT_NEAR(sdev(lnq), mean(reported_q), 0.2 * mean(reported_q));
}

// With the noise generator in alias mode the fit matches the spectrum of
// the sampled noise: |H|^2 summed over f and its five image pairs around the
// multiples of fsamp, here 4 kHz with the resonance at 1 kHz.
TEST_F(FitDriver, AliasModeFitsTheSpectrumOfTheSampledNoise)
{
    ScratchDir dir;
    const double fs = 4000;
    root.rndgen = 2;
    root.rndgenfsamp = fs;
    ke.filetype = FT_ABS;
    ke.fileweight = FW_ABS;
    circ.ncols = 2;
    for (int i = 0; i < 60; i++) {
        const double f = 100 + i * 1900.0 / 59;
        double sum = std::norm(response(truth, f));
        for (int k = 1; k <= 5; k++)
            sum += std::norm(response(truth, k * fs - f)) + std::norm(response(truth, k * fs + f));
        DataPoint d;
        d.f = f;
        d.type = DP_MAG;
        d.re = std::sqrt(sum);
        ke.d.push_back(d);
    }
    ke.nd = static_cast<int>(ke.d.size());
    root.pole[0].f = truth.f0 * 1.3;
    root.pole[0].q = truth.q * 0.7;
    root.factor = truth.k * 1.3;
    add_param("pole0:f", &root.pole[0].f, 100, 10e3, 0);
    add_param("pole0:q", &root.pole[0].q, 0.1, 100, 0);
    add_param("factor", &root.factor, 0.1, 10, 0);

    testing::internal::CaptureStdout();
    fit_setup();
    fit({"4711 Thu Jan  1 00:00:00 1970\n", "\"kes test \""});
    testing::internal::GetCapturedStdout();

    EXPECT_NEAR(root.pole[0].f, truth.f0, 1e-6 * truth.f0);
    EXPECT_NEAR(root.pole[0].q, truth.q, 1e-6 * truth.q);
    EXPECT_NEAR(root.factor, truth.k, 1e-6 * truth.k);
    EXPECT_LT(pfinal.f, 1e-12);
}

}  // namespace
