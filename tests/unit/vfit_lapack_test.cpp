/*
 * Checks a least-squares solver and an eigenvalue routine on problems whose answers are known
 * beforehand. The matrices are handed over column by column, as LAPACK stores them, with a work
 * vector that starts empty. A return code of 0 means success, and only then are the results
 * compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "root/vfit_lapack.h"

namespace {

using cplx = std::complex<double>;

// Column-major matrix from rows.
std::vector<double> columns(const std::vector<std::vector<double>> &rows)
{
    // The width comes from the first row, so there must be at least one row and the others must be
    // as long.
    const size_t m = rows.size(), n = rows[0].size();
    std::vector<double> a(m * n);
    for (size_t i = 0; i < m; i++)
        for (size_t j = 0; j < n; j++)
            a[j * m + i] = rows[i][j];
    return a;
}

TEST(Vfitsol1, ExactSolutionWithColumnsManyDecadesApart)
{
    // Columns 1, t and 1e9 t^2; b = A (2, -3, 5e-9) exactly representable
    // up to rounding of the products.
    std::vector<std::vector<double>> rows;
    std::vector<double> b;
    for (int i = 0; i < 12; i++) {
        const double t = 0.25 * i;
        rows.push_back({1, t, 1e9 * t * t});
        b.push_back(2 - 3 * t + 5 * t * t);
    }
    std::vector<double> a = columns(rows), x(3), work;
    double rss = -1;
    ASSERT_EQ(vfitsol1(a.data(), b.data(), 12, 3, x.data(), 0, &rss, work), 0);
    EXPECT_NEAR(x[0], 2, 1e-12);
    EXPECT_NEAR(x[1], -3, 1e-12);
    // An absolute 1e-12 would let this coefficient be wrong by 2e-4 of its value; 1e-20 holds it
    // to 2e-12.
    EXPECT_NEAR(x[2], 5e-9, 1e-20);
    EXPECT_LT(rss, 1e-24);
}

TEST(Vfitsol1, LeastSquaresOfAConstantAndDroppedRowAndColumn)
{
    // The last row and column are left out: the problem is the mean of
    // 1, 2, 3, 6, which is 3 with the squared deviations 4 + 1 + 0 + 9.
    std::vector<double> a = columns({{1, 7}, {1, 7}, {1, 7}, {1, 7}, {1e30, 1e30}});
    std::vector<double> b = {1, 2, 3, 6, 1e30};
    std::vector<double> x(2), work;
    double rss = -1;
    // The sizes stay 5 and 2 because the columns are still stored five apart; the final 1 leaves
    // out the last row and column.
    ASSERT_EQ(vfitsol1(a.data(), b.data(), 5, 2, x.data(), 1, &rss, work), 0);
    EXPECT_NEAR(x[0], 3, 1e-14);
    EXPECT_NEAR(rss, 14, 1e-12);
}

TEST(Vfitsol1, AZeroColumnIsReportedNotDividedBy)
{
    std::vector<double> b = {1, 2, 3};
    std::vector<double> x(2), work;
    std::vector<double> a = columns({{1, 0}, {2, 0}, {3, 0}});
    // With a zero column x[1] has no effect on the fit, so there is no unique solution and a
    // positive code is expected.
    EXPECT_GT(vfitsol1(a.data(), b.data(), 3, 2, x.data(), 0, nullptr, work), 0);
}

TEST(Eigval1, EigenvaluesInLapackOrder)
{
    // Companion matrix of (x - 1)(x^2 + 2x + 5) = x^3 + x^2 + 3x - 5.
    std::vector<double> a = columns({{-1, -3, 5}, {1, 0, 0}, {0, 1, 0}});
    std::vector<cplx> eig(3);
    std::vector<double> work;
    ASSERT_EQ(eigval1(a.data(), 3, eig.data(), work), 0);
    // LAPACK puts a conjugate pair side by side, positive imaginary part first, so it starts at 0
    // or 1 and the real eigenvalue is at 2 or 0.
    int pair = eig[0].imag() != 0 ? 0 : 1;
    EXPECT_NEAR(eig[pair].real(), -1, 1e-13);
    EXPECT_NEAR(eig[pair].imag(), 2, 1e-13);
    EXPECT_EQ(eig[pair + 1], std::conj(eig[pair]));
    EXPECT_NEAR(eig[pair == 0 ? 2 : 0].real(), 1, 1e-13);
    EXPECT_EQ(eig[pair == 0 ? 2 : 0].imag(), 0);
}

TEST(Eigval1, LargeMatricesGetTheWorkSpaceLapackAsksFor)
{
    // Upper triangular: the eigenvalues are the diagonal -1 .. -60.
    const int n = 60;
    std::vector<double> a(n * n, 0.0);
    for (int j = 0; j < n; j++)
        for (int i = 0; i <= j; i++)
            a[j * n + i] = i == j ? -(j + 1.0) : 0.5;
    std::vector<cplx> eig(n);
    std::vector<double> work;
    ASSERT_EQ(eigval1(a.data(), n, eig.data(), work), 0);
    std::vector<double> re;
    for (const cplx &e : eig) {
        EXPECT_EQ(e.imag(), 0);
        re.push_back(e.real());
    }
    // In ascending order re[0] should be -60 and re[59] should be -1, which is -n + j.
    std::sort(re.begin(), re.end());
    for (int j = 0; j < n; j++)
        EXPECT_NEAR(re[j], -n + j, 1e-9 * n);
}

}  // namespace
