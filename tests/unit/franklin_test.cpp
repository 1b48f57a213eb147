#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/settings.h"
#include "noise_model_support.h"
#include "root/franklin.h"
#include "test_support.h"

namespace {

// e^-1 and e^-2 to 70 digits.
const char *const kExpMinus1 = "0.3678794411714423215955237701614608674458111310317678345078368016974615";
const char *const kExpMinus2 = "0.1353352832366126918939994949724844034076315459095758814681588726540734";

// The autocovariance c^T E^k P c of the output at lags 0 .. lags-1, P = L1 L1^T.
std::vector<mpf_class> output_autocovariance(const NoiseModel &g, int lags)
{
    const int n = g.n;
    std::vector<mpf_class> c(n, mpf_class(0)), v(n, mpf_class(0));
    for (int k = 0; k <= g.m; k++)
        c[k] = g.c[k];
    const std::vector<mpf_class> P = times_transpose(g.L1, n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            v[i] += P[i * n + j] * c[j];  // v = P c
    std::vector<mpf_class> r;
    for (int k = 0; k < lags; k++) {
        mpf_class s(0);
        for (int i = 0; i < n; i++)
            s += c[i] * v[i];
        r.push_back(s);
        std::vector<mpf_class> w(n, mpf_class(0));
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                w[i] += g.E[i * n + j] * v[j];  // v = E v
        v = w;
    }
    return r;
}

// One real pole whose time constant 1/(2 pi f0) is exactly 1/1024 s in
// double precision, sampled at 1024 Hz and 512 Hz: E = exp(-1024 T) is e^-1
// and e^-2; the state variance is v0 = 1/(2 1024), L1 = sqrt(v0),
// L2 = sqrt((1 - E^2) v0), c0 = K 1024 / sqrt(2), and the output variance
// c0^2 v0 = K^2 pi f0 / 2 = 256 K^2 for any fsamp.
TEST(Franklin, OneRealPoleEqualsTheClosedForms)
{
    reset_globals();
    const double f0 = 1024 / 6.283185307179586;
    ASSERT_EQ(f0 * 6.283185307179586, 1024.0) << "the time constant must be exact";
    const double K = 3;
    struct Case {
        double fsamp;
        const char *E;
    };
    for (const Case &k : {Case{1024, kExpMinus1}, Case{512, kExpMinus2}}) {
        NoiseModel g = model_of({real_at(f0)}, {}, K, k.fsamp);
        ASSERT_EQ(g.n, 1);
        ASSERT_EQ(g.m, 0);
        const mpf_class E(k.E);
        const mpf_class v0 = mpf_class(1) / 2048;
        EXPECT_LT(log10_reldiff(g.E[0], E), -30) << k.fsamp;
        EXPECT_LT(log10_reldiff(g.L1[0], sqrt(v0)), -30) << k.fsamp;
        EXPECT_LT(log10_reldiff(g.L2[0], sqrt((1 - E * E) * v0)), -30) << k.fsamp;
        EXPECT_LT(log10_reldiff(g.c[0], K * 1024 / sqrt(mpf_class(2))), -30) << k.fsamp;
        EXPECT_LT(log10_reldiff(g.c[0] * g.c[0] * g.L1[0] * g.L1[0], mpf_class(256 * K * K)), -30);
    }
}

// Poles far above the sampling frequency: the transition matrix is found
// by scaling and squaring however large the step is against the time
// constants, and the output variance is the closed form: K^2 a / 4 for one
// real pole at a = 2 pi f, K^2 a b / (4 (a + b)) for two; the one-step decay
// exp(-a T) of the single pole, e^-6283.19, is exact too.
TEST(Franklin, PolesFarAboveTheSamplingFrequencyKeepTheirVariance)
{
    reset_globals();
    const double fsamp = 1000, K = 2;
    struct Case {
        const char *name;
        std::vector<double> poles;  // Hz
    } cases[] = {
        {"one pole at 1000 fsamp", {1000 * fsamp}},
        {"a pole at 1000 fsamp and one at fsamp / 10", {1000 * fsamp, fsamp / 10}},
        {"two poles at 100 and 300 fsamp", {100 * fsamp, 300 * fsamp}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PoleZero> poles;
        for (double f : c.poles)
            poles.push_back(real_at(f));
        NoiseModel g = model_of(poles, {}, K, fsamp);
        const double a = 2 * M_PI * c.poles[0];
        double want = K * K * a / 4;
        if (c.poles.size() == 2) {
            const double b = 2 * M_PI * c.poles[1];
            want = K * K * a * b / (4 * (a + b));
        }
        const std::vector<mpf_class> r = output_autocovariance(g, 1);
        EXPECT_LT(std::fabs(r[0].get_d() - want), 1e-12 * want);
        if (c.poles.size() == 1) {
            // ln E = -a T, read from the mantissa and binary exponent.
            long e = 0;
            const double m = mpf_get_d_2exp(&e, g.E[0].get_mpf_t());
            EXPECT_NEAR(std::log(m) + e * std::log(2.0), -a / fsamp, 1e-9);
        }
    }
}

// A complex pole pair at f0 with quality factor Q and gain K: the output is
// a damped oscillation with variance K^2 w0 Q / 4 and autocovariance
// R(t) = var e^(-z w0 t) (cos(wd t) + z / sqrt(1 - z^2) sin(wd t)),
// z = 1 / (2 Q), wd = w0 sqrt(1 - z^2).
TEST(Franklin, ComplexPairHasTheAutocovarianceOfADampedOscillator)
{
    reset_globals();
    const double f0 = 1000, Q = 2, K = 1.5, fsamp = 10000;
    NoiseModel g = model_of({pair_at(f0, Q)}, {}, K, fsamp);
    ASSERT_EQ(g.n, 2);
    EXPECT_EQ(sgn(g.L1[packed(1, 0)]), 0) << "must be exactly 0";
    const double w0 = 2 * M_PI * f0, z = 1 / (2 * Q), wd = w0 * std::sqrt(1 - z * z);
    const double var = K * K * w0 * Q / 4;
    std::vector<mpf_class> r = output_autocovariance(g, 4);
    for (int k = 0; k < 4; k++) {
        const double t = k / fsamp;
        const double want =
            var * std::exp(-z * w0 * t) * (std::cos(wd * t) + z / std::sqrt(1 - z * z) * std::sin(wd * t));
        EXPECT_NEAR(r[k].get_d(), want, 1e-12 * var) << "lag " << k;
    }
}

// A fifth-order spectrum with three zeros.  In the unscaled state (the
// output of 1/den and its derivatives) the stationary covariance P solves
// the continuous Lyapunov equation A_c P + P A_c^T + e e^T = 0, and in every
// coordinate system P = E P E^T + Q: what one step adds as process noise is
// what the decay removes.  Halving the step must give the square root of E
// (E(T) = E(T/2)^2).  The rescalings change the coordinates but not one
// sample: the output autocovariance stays.
class FranklinHigherOrder : public ::testing::Test {
protected:
    const std::vector<PoleZero> poles{pair_at(300, 0.8), pair_at(2000, 3), real_at(700)};
    const std::vector<PoleZero> zeros{real_at(1000), pair_at(5000, 1)};
    const double fsamp = 10000;

    NoiseModel model(int normalize1, int normalize2, double fs)
    {
        reset_globals();
        in.rnd_normalize1 = normalize1;
        in.rnd_normalize2 = normalize2;
        return model_of(poles, zeros, 2.5, fs);
    }
};

// Largest |R_ij| / sqrt(P_ii P_jj) of a residual R against the covariance P.
double scaled_residual(const std::vector<mpf_class> &R, const std::vector<mpf_class> &P, int n)
{
    double worst = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            mpf_class s = sqrt(P[i * n + i] * P[j * n + j]);
            worst = std::max(worst, mpf_class(abs(R[i * n + j]) / s).get_d());
        }
    return worst;
}

TEST_F(FranklinHigherOrder, CovariancesSolveTheirEquations)
{
    for (int scaled : {0, 1}) {
        NoiseModel g = model(scaled, scaled, fsamp);
        const int n = g.n;
        ASSERT_EQ(n, 5);
        ASSERT_EQ(g.m, 3);
        for (int i = 0; i < n; i++)
            for (int j = i % 2 == 0 ? 1 : 0; j <= i; j += 2)
                EXPECT_EQ(sgn(g.L1[packed(i, j)]), 0) << i << "," << j;

        const std::vector<mpf_class> P = times_transpose(g.L1, n);
        const std::vector<mpf_class> Q = times_transpose(g.L2, n);
        std::vector<mpf_class> R = product(product(g.E, P, n), transpose(g.E, n), n);
        for (size_t q = 0; q < R.size(); q++)
            R[q] = R[q] + Q[q] - P[q];
        EXPECT_LT(scaled_residual(R, P, n), 1e-100) << "scaled " << scaled;
    }

    // The continuous equation, in the unscaled state.
    NoiseModel g = model(0, 0, fsamp);
    const int n = g.n;
    std::vector<mpf_class> den = rnd_pzprod(poles.data(), 3, nullptr, 0);
    std::vector<mpf_class> A(n * n, mpf_class(0));
    for (int i = 0; i + 1 < n; i++)
        A[i * n + i + 1] = 1;
    for (int k = 0; k < n; k++)
        A[(n - 1) * n + k] = -den[k] / den[n];
    const std::vector<mpf_class> P = times_transpose(g.L1, n);
    std::vector<mpf_class> R = product(A, P, n), PAt = product(P, transpose(A, n), n);
    for (size_t q = 0; q < R.size(); q++)
        R[q] += PAt[q];
    R[n * n - 1] += 1;
    EXPECT_LT(scaled_residual(R, P, n), 1e-100);
}

TEST_F(FranklinHigherOrder, TwoHalfStepsMakeOneStep)
{
    NoiseModel whole = model(0, 0, fsamp);
    NoiseModel half = model(0, 0, 2 * fsamp);
    const int n = whole.n;
    std::vector<mpf_class> EE = product(half.E, half.E, n);
    for (int q = 0; q < n * n; q++)
        EXPECT_LT(log10_reldiff(EE[q], whole.E[q]), -100) << q;
}

TEST_F(FranklinHigherOrder, RescalingKeepsTheOutputStatistics)
{
    std::vector<mpf_class> raw = output_autocovariance(model(0, 0, fsamp), 4);
    for (auto [n1, n2] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
        std::vector<mpf_class> r = output_autocovariance(model(n1, n2, fsamp), 4);
        for (int k = 0; k < 4; k++)
            EXPECT_LT(log10_reldiff(r[k], raw[k]), -100) << n1 << n2 << " lag " << k;
    }
}

// Balancing brings the elements of E within a few decades of each other;
// unscaled they span the powers of the pole frequencies.
TEST_F(FranklinHigherOrder, BalancingEvensOutTheTransitionMatrix)
{
    auto spread = [](const NoiseModel &g) {
        double lo = 1e300, hi = -1e300;
        for (const mpf_class &x : g.E)
            if (sgn(x) != 0) {
                lo = std::min(lo, rnd_lg(x));
                hi = std::max(hi, rnd_lg(x));
            }
        return (hi - lo) / std::log(10.0);
    };
    EXPECT_GT(spread(model(0, 0, fsamp)), 12);
    EXPECT_LT(spread(model(1, 0, fsamp)), 6);
}

TEST(Franklin, RightHalfPlanePoleHasNoStationaryState)
{
    reset_globals();
    EXPECT_EQ(fatal_text([] { model_of({real_at(1000, -1)}, {}, 1, 10000); }).substr(0, 20),
              "chsolve: i=0 k=0 sum");
    EXPECT_NE(fatal_text([] { model_of({pair_at(1000, 2, -1), real_at(300)}, {}, 1, 10000); }), "");
}

}  // namespace
