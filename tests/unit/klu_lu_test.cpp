#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "circuit/klu_lu.h"

namespace {

// A 3x3 matrix in two diagonal blocks:
//   [ 5    0   1 ]
//   [ 0.5  0   4 ]
//   [ 0    2   0 ]
struct Small {
    int n = 3;
    std::vector<int> Ap = {0, 2, 3, 5};
    std::vector<int> Ai = {0, 1, 2, 0, 1};
    std::vector<cplx> Ax = {5.0, 0.5, 2.0, 1.0, 4.0};
};

TEST(KluLu, RowScaleIsGivenByRowOfA)
{
    // [[1e-6, 3], [1, 1]]: row 1 must be the first pivot row.  KLU keeps
    // its scale factors in the order of the pivot rows; the accessor must
    // give them by row of A: the largest entry of each row.
    int Ap[] = {0, 2, 4}, Ai[] = {0, 1, 0, 1};
    std::vector<cplx> Ax = {1e-6, 1.0, 3.0, 1.0};
    KluLu lu;
    ASSERT_EQ(lu.analyze(2, Ap, Ai), kLuOk);
    ASSERT_EQ(lu.factor(Ax.data()), kLuOk);
    ASSERT_EQ(lu.row_order()[0], 1);
    EXPECT_DOUBLE_EQ(lu.row_scale()[0], 3.0);
    EXPECT_DOUBLE_EQ(lu.row_scale()[1], 1.0);
}

TEST(KluLu, SolvesPlainAndTransposed)
{
    Small a;
    KluLu lu;
    ASSERT_EQ(lu.analyze(a.n, a.Ap.data(), a.Ai.data()), kLuOk);
    ASSERT_EQ(lu.factor(a.Ax.data()), kLuOk);
    // x = (1, 2, 3): A x = (8, 12.5, 4), A^T x = (6, 6, 9).
    std::vector<cplx> x = {8.0, 12.5, 4.0};
    lu.solve(x.data());
    std::vector<cplx> y = {6.0, 6.0, 9.0};
    lu.solve_transposed(y.data());
    for (int i = 0; i < 3; i++) {
        EXPECT_LT(std::abs(x[i] - double(i + 1)), 1e-14);
        EXPECT_LT(std::abs(y[i] - double(i + 1)), 1e-14);
    }
}

TEST(KluLu, RefactorFallsBackToANewOrderAndReportsSingularity)
{
    // [[d, 1], [1, 1]]: ordered with d = 1, refactored with d = 1e-18
    // (a new order is needed) and with d = 1 again but a singular second
    // row.
    int Ap[] = {0, 2, 4}, Ai[] = {0, 1, 0, 1};
    std::vector<cplx> Ax = {1.0, 1.0, 1.0, 2.0};
    KluLu lu;
    ASSERT_EQ(lu.analyze(2, Ap, Ai), kLuOk);
    ASSERT_EQ(lu.factor(Ax.data()), kLuOk);
    Ax[0] = 1e-18;
    Ax[3] = 1.0;
    ASSERT_EQ(lu.refactor(Ax.data()), kLuOk);
    EXPECT_EQ(lu.orderings(), 2);
    std::vector<cplx> x = {1e-18 + 2.0, 3.0};  // x = (1, 2)
    lu.solve(x.data());
    EXPECT_LT(std::abs(x[0] - 1.0), 1e-14);
    EXPECT_LT(std::abs(x[1] - 2.0), 1e-14);
    Ax[0] = 1.0;
    EXPECT_EQ(lu.refactor(Ax.data()), kLuSingular);
    EXPECT_FALSE(lu.factored());
}

}  // namespace
