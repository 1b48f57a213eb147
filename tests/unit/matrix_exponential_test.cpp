#include <gtest/gtest.h>

#include <cmath>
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
    // Its row sums reach 1 + ln 2 < 2: the series runs on B = A / 2, whose
    // term k has the largest element k (ln 2)^(k-1) / (2^k k!), and stops at
    // the first k >= 2 where that is at most 1e-150.
    int want_terms = 2;
    while (std::log(want_terms) + (want_terms - 1) * std::log(std::log(2.0)) -
               want_terms * std::log(2.0) - std::lgamma(want_terms + 1.0) >
           std::log(1e-150))
        want_terms++;
    EXPECT_EQ(terms, want_terms);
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

// Decays far faster than the step, whose plain series would need thousands
// of terms that grow to 10^3000 first: exp(-7000) and exp of a stiff
// companion matrix of poles at -1 and -1e5, whose exponential is known in
// closed form; ln of the result read from mantissa and binary exponent.
TEST(MatrixExponential, LargeNormsAreScaledAndSquared)
{
    reset_globals();
    mpf_set_default_prec(2048);
    std::vector<mpf_class> A = {-7000}, E;
    const int terms = rnd_matrixexp(A, E, 1);
    EXPECT_LT(terms, 120);
    long e = 0;
    const double m = mpf_get_d_2exp(&e, E[0].get_mpf_t());
    EXPECT_NEAR(std::log(m) + e * std::log(2.0), -7000, 1e-9);

    // x'' + (a + b) x' + a b x = 0: exp(A) = (b e^-a - a e^-b) / (b - a) I +
    // (e^-a - e^-b) / (b - a) A.
    const double a = 1, b = 1e5;
    A = {0, 1, -a * b, -(a + b)};
    rnd_matrixexp(A, E, 2);
    // e^-b is 0 in double; the last element is (b e^-b - a e^-a) / (b - a).
    const double p = (b * std::exp(-a)) / (b - a), q = std::exp(-a) / (b - a);
    const double want[] = {p, q, -a * b * q, -a * std::exp(-a) / (b - a)};
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(E[k].get_d(), want[k], 1e-14 * std::fabs(want[k])) << k;
}

// A term limit far below its default ends the run with its message.
TEST(MatrixExponential, TooManyTermsIsFatal)
{
    reset_globals();
    mpf_set_default_prec(256);
    std::vector<mpf_class> A, E;
    in.rnd_matexp_maxit = 10;
    A = {-1};
    EXPECT_EQ(fatal_text([&] { rnd_matrixexp(A, E, 1); }),
              "rnd_matrixexp failed to converge in 11 iterations. Try higher fsamp.");
}

}  // namespace
