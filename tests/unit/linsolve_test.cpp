// The extended-precision solver of the start mode: known solutions of
// well- and ill-conditioned systems, and singular systems.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "root/linsolve.h"
#include "test_support.h"

namespace {

// The right-hand side a x for a chosen x, in long double.
std::vector<long double> product(const std::vector<long double> &a, const std::vector<long double> &x)
{
    const size_t n = x.size();
    std::vector<long double> b(n, 0.0L);
    for (size_t i = 0; i < n; i++)
        for (size_t j = 0; j < n; j++)
            b[i] += a[i * n + j] * x[j];
    return b;
}

TEST(Linsolve, GaussJordanGivesTheSolutionAndTheInverse)
{
    // A permutation-heavy system: the largest elements lie off the
    // diagonal, so pivoting moves rows and columns.
    const std::vector<long double> a0 = {0, 2, 0, 1,  //
                                         3, 0, 1, 0,  //
                                         0, 1, 0, 4,  //
                                         1, 0, 5, 0};
    const std::vector<long double> x = {1, -2, 3, 0.5};
    std::vector<long double> a = a0, b = product(a0, x);
    gaussj(a, 4, b);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(static_cast<double>(b[i]), static_cast<double>(x[i]), 1e-15);
    // a now holds the inverse: a0 times it is the identity.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            long double s = 0;
            for (int k = 0; k < 4; k++)
                s += a0[i * 4 + k] * a[k * 4 + j];
            EXPECT_NEAR(static_cast<double>(s), i == j ? 1.0 : 0.0, 1e-15);
        }
}

TEST(Linsolve, SingularSystemsFail)
{
    std::vector<long double> a = {1, 2, 2, 4}, b = {1, 2};
    EXPECT_EQ(fatal_text([&] { gaussj(a, 2, b); }), "Gauss-Jordan failed");
    std::vector<long double> z = {0, 0, 0, 0}, c = {1, 1};
    EXPECT_EQ(fatal_text([&] { linsolve(z, 2, c); }), "Gauss-Jordan failed");
    std::vector<long double> big(52 * 52, 1.0L), r(52, 1.0L);
    EXPECT_EQ(fatal_text([&] { gaussj(big, 52, r); }), "Gauss-Jordan failed");
}

// A Vandermonde system of the kind the start mode solves, (-k h)^i / i!,
// with a condition number near 7e8 after the row scaling: in double
// precision the solution would lose eight digits; the extended precision
// keeps it to better than 1e-10.
TEST(Linsolve, IllConditionedTaylorSystemIsSolvedToDoublePrecision)
{
    const int n = 12;
    const long double h = 1.0L / 48000;
    std::vector<long double> a(n * n), x(n);
    for (int i = 0; i < n; i++) {
        long double fact = 1;
        for (int j = 2; j <= i; j++)
            fact *= j;
        for (int k = 0; k < n; k++)
            a[i * n + k] = i == 0 ? 1.0L : std::pow(-k * h, static_cast<long double>(i)) / fact;
        x[i] = std::cos(1.0L + i);  // a solution of mixed signs
    }
    std::vector<long double> b = product(a, x);
    testing::internal::CaptureStdout();
    linsolve(a, n, b);
    testing::internal::GetCapturedStdout();
    for (int i = 0; i < n; i++)
        EXPECT_NEAR(static_cast<double>(b[i]), static_cast<double>(x[i]), 1e-10) << i;
}

}  // namespace
