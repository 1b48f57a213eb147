// The packed symmetric routines against full matrices built by the test:
// solution, inverse and eigen-decomposition checked by multiplying back,
// and the failure codes of singular matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fit/packed_symmetric.h"

namespace {

using Full = std::vector<std::vector<double>>;

// LAPACK's "U" packing written out: columns of the upper triangle in order.
std::vector<double> pack(const Full &a)
{
    std::vector<double> ap;
    for (std::size_t j = 0; j < a.size(); j++)
        for (std::size_t i = 0; i <= j; i++)
            ap.push_back(a[i][j]);
    return ap;
}

// A symmetric indefinite test matrix.
Full matrix4()
{
    return {{4, 1, -2, 0.5}, {1, -3, 0.7, 2}, {-2, 0.7, 5, 1.1}, {0.5, 2, 1.1, -1}};
}

TEST(PackedSymmetric, IndexFollowsTheUpperPacking)
{
    const Full a = matrix4();
    const std::vector<double> ap = pack(a);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(ap[pi(i, j)], a[i][j]) << i << "," << j;
}

TEST(PackedSymmetric, SolvesAnIndefiniteSystem)
{
    const Full a = matrix4();
    const std::vector<double> ap = pack(a);
    const double b[4] = {1, -2, 0.5, 3};
    double x[4];
    PackedSolveWork work(10);  // a workspace larger than needed
    ASSERT_EQ(packed_solve(4, ap.data(), b, x, work), 0);
    for (int i = 0; i < 4; i++) {
        double s = 0;
        for (int j = 0; j < 4; j++)
            s += a[i][j] * x[j];
        EXPECT_NEAR(s, b[i], 1e-13) << i;
    }
    EXPECT_EQ(ap, pack(a));  // the matrix is not changed
}

TEST(PackedSymmetric, SingularSystemsReportTheirInfo)
{
    PackedSolveWork work(2);
    double x[2];
    const double b[2] = {1, 1};
    // An exactly zero pivot.
    std::vector<double> zero_row = pack({{2, 0}, {0, 0}});
    EXPECT_EQ(packed_solve(2, zero_row.data(), b, x, work), 2);
    // Singular to working precision: n + 1.
    std::vector<double> near = pack({{1, 0}, {0, 1e-20}});
    EXPECT_EQ(packed_solve(2, near.data(), b, x, work), 3);
}

TEST(PackedSymmetric, InverseTimesMatrixIsTheIdentity)
{
    const Full a = matrix4();
    std::vector<double> ap = pack(a);
    int stage = -1;
    ASSERT_EQ(packed_inverse(4, ap.data(), &stage), 0);
    EXPECT_EQ(stage, 0);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = 0;
            for (int k = 0; k < 4; k++)
                s += ap[pi(i, k)] * a[k][j];
            EXPECT_NEAR(s, i == j ? 1 : 0, 1e-13) << i << "," << j;
        }

    std::vector<double> singular = pack({{1, 2}, {2, 4}});
    EXPECT_NE(packed_inverse(2, singular.data(), &stage), 0);
    EXPECT_EQ(stage, 1);
}

TEST(PackedSymmetric, EigenvectorsSatisfyTheirEquation)
{
    const Full a = matrix4();
    std::vector<double> ap = pack(a);
    double w[4], z[16];
    ASSERT_EQ(packed_eigen(4, ap.data(), w, z), 0);
    double trace = 0;
    for (int k = 0; k < 4; k++) {
        if (k > 0) {
            EXPECT_LE(w[k - 1], w[k]);
        }
        trace += w[k];
        double norm = 0;
        for (int i = 0; i < 4; i++) {
            double s = 0;
            for (int j = 0; j < 4; j++)
                s += a[i][j] * z[k * 4 + j];
            EXPECT_NEAR(s, w[k] * z[k * 4 + i], 1e-12) << k << "," << i;
            norm += z[k * 4 + i] * z[k * 4 + i];
        }
        EXPECT_NEAR(norm, 1, 1e-13);
    }
    EXPECT_NEAR(trace, 4 - 3 + 5 - 1, 1e-12);
}

}  // namespace
