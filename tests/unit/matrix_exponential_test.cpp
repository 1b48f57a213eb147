#include <gtest/gtest.h>

#include <vector>

#include "common/settings.h"
#include "noise_model_support.h"
#include "root/matrix_exponential.h"
#include "test_support.h"

namespace {

const char *const kLn2 = "0.6931471805599453094172321214581765680755001343602552541206800094933936";

// exp of the Jordan block [[ln 2, 1], [0, ln 2]] is 2 [[1, 1], [0, 1]].
TEST(MatrixExponential, JordanBlock)
{
    reset_globals();
    mpf_set_default_prec(2048);
    const mpf_class l(kLn2);
    std::vector<mpf_class> A = {l, 1, 0, l}, E;
    int terms = rnd_matrixexp(A, E, 2);
    const double want[] = {2, 2, 0, 2};
    for (int q = 0; q < 4; q++)
        EXPECT_LT(log10_reldiff(E[q], mpf_class(want[q])), -65) << q;  // ln 2 has 70 digits
    // The largest element of term k is (ln 2)^(k-1) / (k-1)!, at most 1e-150
    // from k = 90 on.
    EXPECT_EQ(terms, 90);
}

// A nilpotent matrix: the series ends by itself, exp(N) = I + N + N^2/2.
TEST(MatrixExponential, NilpotentMatrixIsExact)
{
    reset_globals();
    mpf_set_default_prec(256);
    std::vector<mpf_class> A = {0, 2, 0, 0, 0, 3, 0, 0, 0}, E;
    rnd_matrixexp(A, E, 3);
    const double want[] = {1, 2, 3, 0, 1, 3, 0, 0, 1};
    for (int q = 0; q < 9; q++)
        EXPECT_EQ(cmp(E[q], want[q]), 0) << q;
}

// A decay far faster than the step: the terms (7000^k / k!) still grow at
// term 3000.
TEST(MatrixExponential, TooManyTermsIsFatal)
{
    reset_globals();
    mpf_set_default_prec(256);
    std::vector<mpf_class> A = {-7000}, E;
    EXPECT_EQ(fatal_text([&] { rnd_matrixexp(A, E, 1); }),
              "rnd_matrixexp failed to converge in 3001 iterations. Try higher fsamp.");
    in.rnd_matexp_maxit = 10;
    A = {-1};
    EXPECT_EQ(fatal_text([&] { rnd_matrixexp(A, E, 1); }),
              "rnd_matrixexp failed to converge in 11 iterations. Try higher fsamp.");
}

}  // namespace
