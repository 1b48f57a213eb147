// The fit driver end to end on root-mode functions: data made from the
// closed form of the transfer function, parameters started 30 % off and
// recovered, with complex and with magnitude-only data.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "circuit/circuit.h"
#include "fit/fit_driver.h"
#include "fit/fit_record.h"
#include "fit/fit_setup.h"
#include "root/root_record.h"
#include "run/settings.h"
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
        // Exact data: let the fit run until rounding stops it.
        in.mar_quickout = 1e-24;
        circ.rmode = 1;
        circ.cmode = 0;
        circ.fit = 1;
        circ.fsteps = 400;
        circ.noprogress = 1;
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

    void make_data(bool complex)
    {
        ke.filetype = complex ? FT_REIM : FT_ABS;
        ke.fileweight = FW_ABS;
        circ.ncols = complex ? 3 : 2;
        for (int i = 0; i < 60; i++) {
            const double f = 100 * std::pow(200.0, i / 59.0);
            const cd h = response(truth, f);
            DataPoint d;
            d.f = f;
            d.type = complex ? DP_COMPLEX : DP_MAG;
            d.re = complex ? h.real() : std::abs(h);
            d.im = complex ? h.imag() : 0;
            ke.d.push_back(d);
        }
        ke.nd = static_cast<int>(ke.d.size());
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

        testing::internal::CaptureStdout();
        fit_setup();
        fit({"4711 Thu Jan  1 00:00:00 1970\n", "\"kes test \""});
        testing::internal::GetCapturedStdout();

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

}  // namespace
