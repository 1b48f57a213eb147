#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "circuit/norm_estimate.h"

namespace {

// A dense matrix as a NormOperator, and its 1-norm by brute force.
class Dense : public NormOperator {
public:
    explicit Dense(std::vector<std::vector<cplx>> a) : a_(std::move(a)) {}
    void apply(cplx *x) override { product(x, false); }
    void apply_adjoint(cplx *x) override { product(x, true); }

    double norm1() const
    {
        double best = 0;
        for (size_t j = 0; j < a_.size(); j++) {
            double s = 0;
            for (size_t i = 0; i < a_.size(); i++)
                s += std::abs(a_[i][j]);
            best = std::max(best, s);
        }
        return best;
    }

private:
    void product(cplx *x, bool adjoint)
    {
        const size_t n = a_.size();
        std::vector<cplx> y(n);
        for (size_t i = 0; i < n; i++)
            for (size_t j = 0; j < n; j++)
                y[i] += (adjoint ? std::conj(a_[j][i]) : a_[i][j]) * x[j];
        std::copy(y.begin(), y.end(), x);
    }
    std::vector<std::vector<cplx>> a_;
};

TEST(NormEstimate, NeverAboveTheNormAndCloseToItOnRandomMatrices)
{
    // Higham reports the estimate within a factor 3 of the norm for almost
    // all matrices; random ones of every size must not come out worse.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<cplx> x, y;
    for (int n : {1, 2, 5, 20, 60}) {
        for (int trial = 0; trial < 20; trial++) {
            std::vector<std::vector<cplx>> a(n, std::vector<cplx>(n));
            for (auto &row : a)
                for (cplx &v : row)
                    v = cplx(u(rng), u(rng)) * std::pow(10.0, 3 * u(rng));
            Dense d(a);
            NormEstimate est = estimate_norm1(n, d, x, y);
            const double norm = d.norm1();
            EXPECT_LE(est.norm, norm * (1 + 1e-12)) << "n " << n;
            EXPECT_GE(est.norm, norm / 3) << "n " << n;
        }
    }
}

TEST(NormEstimate, FindsTheOneLargeColumn)
{
    // All columns small but column 3 of a 6-by-6 matrix: the estimate is
    // that column's norm exactly, and names it.
    const int n = 6;
    std::vector<std::vector<cplx>> a(n, std::vector<cplx>(n, cplx(0.01, -0.02)));
    for (int i = 0; i < n; i++)
        a[i][3] = cplx(i % 2 ? 5.0 : -5.0, 1.0 * i);
    Dense d(a);
    std::vector<cplx> x, y;
    NormEstimate est = estimate_norm1(n, d, x, y);
    EXPECT_NEAR(est.norm, d.norm1(), 1e-12 * d.norm1());
    EXPECT_EQ(est.column, 3);
}

TEST(NormEstimate, InfiniteProductsGiveAnInfiniteEstimate)
{
    std::vector<std::vector<cplx>> a = {{1.0, HUGE_VAL}, {0.0, 1.0}};
    Dense d(a);
    std::vector<cplx> x, y;
    EXPECT_EQ(estimate_norm1(2, d, x, y).norm, HUGE_VAL);
}

}  // namespace
