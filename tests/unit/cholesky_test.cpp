/*
 * Checks the multiple-precision Cholesky factorisation by rebuilding a known triangle and by the
 * fatal message for an indefinite matrix.
 */
#include <gtest/gtest.h>

#include <vector>

#include "noise_model_support.h"
#include "root/cholesky.h"
#include "test_support.h"

namespace {

// P = L L^T of an integer triangle gives that triangle back exactly.
TEST(Cholesky, RecoversTheFactor)
{
    reset_globals();
    mpf_set_default_prec(256);
    // Packed by rows: (2), (1, 3), (-1, 2, 4). The packed product P is 4, 2, 10, -2, 5, 21.
    const std::vector<mpf_class> L = {2, 1, 3, -1, 2, 4};
    const std::vector<mpf_class> full = times_transpose(L, 3);
    std::vector<mpf_class> P, got;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j <= i; j++)
            P.push_back(full[i * 3 + j]);
    rnd_chsolve(P, got, 3);
    ASSERT_EQ(got.size(), L.size());
    for (size_t q = 0; q < L.size(); q++)
        EXPECT_EQ(cmp(got[q], L[q]), 0) << q;
}

TEST(Cholesky, MatrixThatIsNotPositiveDefiniteIsFatal)
{
    reset_globals();
    mpf_set_default_prec(256);
    // The second pivot is 1 - 2 * 2 = -3, the sum in the message.
    const std::vector<mpf_class> P = {1, 2, 1};  // eigenvalues 3 and -1
    std::vector<mpf_class> L;
    EXPECT_EQ(fatal_text([&] { rnd_chsolve(P, L, 2); }), "chsolve: i=1 k=1 sum=-3");
}

}  // namespace
