// Central differences of the objective against the analytic derivatives of
// a polynomial objective, their cost, and the early return on negative
// curvature.
#include <gtest/gtest.h>

#include <cmath>

#include "fit/packed_symmetric.h"
#include "fit/true_derivatives.h"
#include "fit_problems.h"

namespace {

// f(x, y, z) = (x - 1)^2 + 3 (y + 2)^2 + x y + 0.5 y z + z^2 + x^3 / 10, as
// one squared residual per term is not needed: the objective is the plain
// function, given through a penalty on a problem without data.
double poly(const double *v)
{
    const double x = v[0], y = v[1], z = v[2];
    return (x - 1) * (x - 1) + 3 * (y + 2) * (y + 2) + x * y + 0.5 * y * z + z * z +
           x * x * x / 10;
}

LeastSquares polynomial(int n)
{
    LeastSquares p(
        n, [](double, const double *) { return 0.0; }, [](double, const double *, double *) {});
    p.penalty = poly;
    return p;
}

TEST(TrueDerivatives, HalfTheHessianAndMinusHalfTheGradient)
{
    LeastSquares p = polynomial(3);
    FitPoint pt;
    pt.x[0] = 0.7;
    pt.x[1] = -1.2;
    pt.x[2] = 2.5;
    const double x = pt.x[0], y = pt.x[1], z = pt.x[2];
    const double grad[3] = {2 * (x - 1) + y + 0.3 * x * x, 6 * (y + 2) + x + 0.5 * z,
                            0.5 * y + 2 * z};
    double hess[3][3] = {{2 + 0.6 * x, 1, 0}, {1, 6, 0.5}, {0, 0.5, 2}};

    double alpha[6], beta[3];
    EXPECT_EQ(truederivsl(p, pt, 1, 1e-4, alpha, beta), 0);
    // Central differences of a cubic: the gradient is exact to h^2 f''' / 6,
    // the Hessian to rounding of f / h^2.
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(beta[i], -0.5 * grad[i], 1e-8) << i;
        for (int j = i; j < 3; j++)
            EXPECT_NEAR(alpha[pi(i, j)], 0.5 * hess[i][j], 1e-5) << i << "," << j;
    }
    EXPECT_EQ(p.evaluations(), 1 + 2 * 3 + 2 * 3 * 2);
}

TEST(TrueDerivatives, NegativeCurvatureReturnsAfterTheDiagonal)
{
    // -x^2 + y^2: negative curvature along x.
    LeastSquares p(
        2, [](double, const double *) { return 0.0; }, [](double, const double *, double *) {});
    p.penalty = [](const double *v) { return -v[0] * v[0] + v[1] * v[1] + v[0] * v[1]; };
    FitPoint pt;
    pt.x[0] = 0.5;
    pt.x[1] = 0.25;
    double alpha[3] = {7, 7, 7}, beta[2];
    EXPECT_EQ(truederivsl(p, pt, 1, 1e-4, alpha, beta), 1);
    EXPECT_NEAR(alpha[pi(0, 0)], -1, 1e-6);
    EXPECT_NEAR(alpha[pi(1, 1)], 1, 1e-6);
    EXPECT_EQ(alpha[pi(0, 1)], 7);  // untouched
    EXPECT_NEAR(beta[0], -0.5 * (-2 * 0.5 + 0.25), 1e-9);
    EXPECT_EQ(p.evaluations(), 1 + 2 * 2);

    // Without the check the whole matrix is computed.
    EXPECT_EQ(truederivsl(p, pt, 0, 1e-4, alpha, beta), 0);
    EXPECT_NEAR(alpha[pi(0, 1)], 0.5, 1e-6);
}

}  // namespace
