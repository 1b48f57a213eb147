#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings.h"
#include "noise_model_support.h"
#include "root/lyapunov.h"
#include "test_support.h"

namespace {

// The companion matrix of a monic polynomial.
std::vector<mpf_class> companion(const std::vector<mpf_class> &den)
{
    const int n = static_cast<int>(den.size()) - 1;
    std::vector<mpf_class> A(n * n, mpf_class(0));
    for (int i = 0; i + 1 < n; i++)
        A[i * n + i + 1] = 1;
    for (int k = 0; k < n; k++)
        A[(n - 1) * n + k] = -den[k];
    return A;
}

// Sixth order, roots -1, -2 and the pairs -0.5 +- 4j, -6 +- 1j
// multiplied out; G an arbitrary symmetric matrix.  The residual
// A_c Q + Q A_c^T - G vanishes to the working precision, and the pools
// grow by doubling.
TEST(Lyapunov, SolvesTheEquationOfTheCompanionMatrix)
{
    reset_globals();
    in.rnd_debug = 1;
    mpf_set_default_prec(1024);
    std::vector<mpf_class> den = {1};
    auto times = [&](std::vector<mpf_class> f) {
        std::vector<mpf_class> r(den.size() + f.size() - 1, mpf_class(0));
        for (size_t i = 0; i < den.size(); i++)
            for (size_t j = 0; j < f.size(); j++)
                r[i + j] += den[i] * f[j];
        den = r;
    };
    times({1, 1});
    times({2, 1});
    times({0.25 + 16, 1, 1});  // (s + 0.5)^2 + 16
    times({36 + 1, 12, 1});    // (s + 6)^2 + 1
    const int n = 6, u = n * (n + 1) / 2;
    ASSERT_EQ(den.size(), 7u);
    std::vector<mpf_class> G(u), Q;
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            G[packed(i, j)] = ((i + 1) * (j + 2)) % 7 - 3;
    Q = G;
    testing::internal::CaptureStdout();
    rnd_matd(n, u, den, Q);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" new pool #1: 20\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" new pool #2: 40\n"), std::string::npos) << out;

    std::vector<mpf_class> full(n * n), gfull(n * n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            full[i * n + j] = i >= j ? Q[packed(i, j)] : Q[packed(j, i)];
            gfull[i * n + j] = i >= j ? G[packed(i, j)] : G[packed(j, i)];
        }
    const std::vector<mpf_class> A = companion(den);
    std::vector<mpf_class> R = product(A, full, n), QAt = product(full, transpose(A, n), n);
    for (int q = 0; q < n * n; q++)
        EXPECT_LT(log10_reldiff(R[q] + QAt[q], gfull[q]), -250) << q;
}

// s^2 + 1 has the roots +-j, whose sum is 0: A_c Q + Q A_c^T is singular.
TEST(Lyapunov, RootsOnTheImaginaryAxisMakeTheSystemSingular)
{
    reset_globals();
    mpf_set_default_prec(256);
    std::vector<mpf_class> den = {1, 0, 1}, Q = {1, 0, 1};
    EXPECT_EQ(fatal_text([&] { rnd_matd(2, 3, den, Q); }), "rnd_matd_solve: Matrix D singular.");
}

}  // namespace
