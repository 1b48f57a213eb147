#include <gtest/gtest.h>

#include <vector>

#include "noise_model_support.h"
#include "root/gauss_jordan.h"
#include "test_support.h"

namespace {

long binomial(int n, int k)
{
    long r = 1;
    for (int i = 1; i <= k; i++)
        r = r * (n - k + i) / i;
    return r;
}

// The Hilbert matrix H_ij = 1/(i + j - 1) (1-based) has an integer inverse
// in closed form; with x = (1, ..., n) and b = H x the solution comes back.
TEST(GaussJordan, InvertsTheHilbertMatrix)
{
    reset_globals();
    mpf_set_default_prec(2048);
    const int n = 6;
    std::vector<mpf_class> a(n * n), b(n, mpf_class(0));
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) {
            a[(i - 1) * n + j - 1] = mpf_class(1) / (i + j - 1);
            b[i - 1] += a[(i - 1) * n + j - 1] * j;
        }
    rnd_gaussj(a, n, b);
    for (int i = 1; i <= n; i++) {
        EXPECT_LT(log10_reldiff(b[i - 1], mpf_class(i)), -500) << i;
        for (int j = 1; j <= n; j++) {
            const long c = binomial(i + j - 2, i - 1);
            const long inv = ((i + j) % 2 ? -1 : 1) * (i + j - 1) * binomial(n + i - 1, n - j) *
                             binomial(n + j - 1, n - i) * c * c;
            EXPECT_LT(log10_reldiff(a[(i - 1) * n + j - 1], mpf_class(inv)), -500) << i << "," << j;
        }
    }
}

TEST(GaussJordan, SingularMatrixIsFatal)
{
    reset_globals();
    mpf_set_default_prec(256);
    // The largest element, 4 at (1, 1), is the first pivot; what is left of
    // row 0 is 0.
    std::vector<mpf_class> a = {1, 2, 2, 4}, b = {1, 1};
    EXPECT_EQ(fatal_text([&] { rnd_gaussj(a, 2, b); }), "rnd_Gauss-Jordan failed 2 icol=0");
}

}  // namespace
