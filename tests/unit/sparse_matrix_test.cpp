#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "circuit/klu_lu.h"
#include "circuit/refinement.h"
#include "circuit/sparse_matrix.h"
#include "common/random.h"
#include "exact_solve.h"
#include "scratch_dir.h"

namespace {

// Solutions of well-conditioned systems agree with the true ones to a few
// hundred rounding errors.
constexpr double kSolveTol = 1e-12;

struct Entry {
    int row, col;
    cplx value;
};

// Fills a matrix with the given entries (creating them) and returns the
// handles in the same order.
std::vector<cplx *> fill(SparseMatrix &m, const std::vector<Entry> &entries)
{
    std::vector<cplx *> h;
    for (const Entry &e : entries) {
        h.push_back(m.element(e.row, e.col));
        *h.back() = e.value;
    }
    return h;
}

// b = A x, or A^T x, from the entry list: an independent dense product.
std::vector<cplx> multiply(int n, const std::vector<Entry> &entries, const std::vector<cplx> &x,
                           bool transposed = false)
{
    std::vector<cplx> b(n);
    for (const Entry &e : entries) {
        if (transposed)
            b[e.col] += e.value * x[e.row];
        else
            b[e.row] += e.value * x[e.col];
    }
    return b;
}

double max_rel_error(const std::vector<cplx> &got, const std::vector<cplx> &want)
{
    double scale = 0, err = 0;
    for (size_t i = 0; i < want.size(); i++) {
        scale = std::max(scale, std::abs(want[i]));
        err = std::max(err, std::abs(got[i] - want[i]));
    }
    return err / scale;
}

std::vector<cplx> chosen_solution(int n)
{
    std::vector<cplx> x(n);
    for (int i = 0; i < n; i++)
        x[i] = cplx(1.0 + i, 0.5 - 0.25 * i);
    return x;
}

struct SystemCase {
    const char *name;
    int n;
    std::vector<Entry> entries;
};

void PrintTo(const SystemCase &c, std::ostream *os)
{
    *os << c.name;
}

// Small systems whose solutions are chosen, the right-hand sides multiplied
// out: a diagonal one, a complex tridiagonal one, one that needs row
// exchanges (zero diagonal), and a node/branch system of a voltage divider.
std::vector<SystemCase> system_cases()
{
    const cplx j(0, 1);
    return {
        {"Diagonal", 3, {{0, 0, 2.0}, {1, 1, -4.0 * j}, {2, 2, 0.5}}},
        {"ComplexTridiagonal",
         4,
         {{0, 0, 4.0 + j}, {0, 1, -1.0}, {1, 0, -1.0}, {1, 1, 4.0}, {1, 2, -1.0 * j},
          {2, 1, -1.0}, {2, 2, 3.0 - 2.0 * j}, {2, 3, 1.0}, {3, 2, 1.0}, {3, 3, 2.0}}},
        {"ZeroDiagonalNeedsRowExchanges",
         3,
         {{0, 1, 1.0}, {0, 2, 2.0}, {1, 0, 3.0}, {1, 2, 1.0}, {2, 0, 1.0}, {2, 1, 1.0}}},
        // Resistors R1 = 1, R2 = 3 (currents 0, 1), nodes a, b (unknowns 2,
        // 3), a 1 V source into a (unknown 4): every element has its own
        // current and branch equation, node rows hold only +-1.
        {"VoltageDivider",
         5,
         {{0, 0, 1.0}, {0, 2, -1.0}, {2, 0, -1.0}, {0, 3, 1.0}, {3, 0, 1.0},
          {1, 1, 3.0}, {1, 3, -1.0}, {3, 1, -1.0},
          {2, 4, 1.0}, {4, 2, 1.0}, {4, 4, 0.0}}},
    };
}

class SparseMatrixSystems : public ::testing::TestWithParam<SystemCase> {};

TEST_P(SparseMatrixSystems, SolvesAndSolvesTransposedToTheChosenSolution)
{
    const SystemCase &c = GetParam();
    SparseMatrix m(c.n);
    fill(m, c.entries);
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    std::vector<cplx> want = chosen_solution(c.n);

    std::vector<cplx> x = multiply(c.n, c.entries, want);
    m.solve(x.data());
    EXPECT_LT(max_rel_error(x, want), kSolveTol);

    std::vector<cplx> y = multiply(c.n, c.entries, want, true);
    m.solve_transposed(y.data());
    EXPECT_LT(max_rel_error(y, want), kSolveTol);
}

INSTANTIATE_TEST_SUITE_P(Cases, SparseMatrixSystems, ::testing::ValuesIn(system_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SparseMatrix, VoltageDividerGivesTheKnownNodeVoltages)
{
    SystemCase c = system_cases()[3];
    SparseMatrix m(c.n);
    fill(m, c.entries);
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    std::vector<cplx> x(5);
    x[4] = 1.0;  // 1 V source
    m.solve(x.data());
    EXPECT_NEAR(std::abs(x[2] - 1.0), 0, 1e-15);
    EXPECT_NEAR(std::abs(x[3] - 0.75), 0, 1e-15);   // 3 / (1 + 3)
    EXPECT_NEAR(std::abs(x[0] - 0.25), 0, 1e-15);   // 1 V / 4 Ohm
}

TEST(SparseMatrix, MultiplyAddsAreThoseOfADenseEliminationAndNoneBeforeIt)
{
    // Any pivot order of a full 3-by-3 matrix has 3 entries in L and 3 in
    // U, and its elimination 2 * 2 + 1 updates: a refactorisation is 5
    // updates, 3 multipliers and 3 reciprocals; a solve 3 + 3 products
    // and 3 divisions by the pivots.
    const cplx j(0, 1);
    std::vector<Entry> e;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            e.push_back({r, c, r == c ? 10.0 + j : 1.0 + 0.5 * (r - c) * j});
    SparseMatrix m(3);
    fill(m, e);
    long factor = -1, solve = -1;
    m.multiply_adds(&factor, &solve);
    EXPECT_EQ(factor, 0);
    EXPECT_EQ(solve, 0);
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    m.multiply_adds(&factor, &solve);
    EXPECT_EQ(factor, 11);
    EXPECT_EQ(solve, 9);
}

TEST(SparseMatrix, TransposedSolveDoesNotConjugate)
{
    const cplx j(0, 1);
    std::vector<Entry> e = {{0, 0, 1.0 + 2.0 * j}, {0, 1, 3.0 * j}, {1, 0, 1.0}, {1, 1, 2.0 - j}};
    SparseMatrix m(2);
    fill(m, e);
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    // A^T x = (1, 0): by Cramer's rule on A^T.
    cplx det = e[0].value * e[3].value - e[1].value * e[2].value;
    std::vector<cplx> x = {1.0, 0.0};
    m.solve_transposed(x.data());
    EXPECT_LT(std::abs(x[0] - e[3].value / det), kSolveTol);
    EXPECT_LT(std::abs(x[1] + e[1].value / det), kSolveTol);
}

TEST(SparseMatrix, RefactorWithNewValuesKeepsTheOrderAndSolvesThem)
{
    SystemCase c = system_cases()[1];
    SparseMatrix m(c.n);
    std::vector<cplx *> h = fill(m, c.entries);
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    std::vector<cplx> want = chosen_solution(c.n);
    for (int step = 1; step <= 5; step++) {
        // Diagonally dominant at every step: the first order stays good.
        for (size_t k = 0; k < h.size(); k++) {
            c.entries[k].value *= cplx(1.0, 0.1 * step);
            *h[k] = c.entries[k].value;
        }
        ASSERT_EQ(m.refactor(), kLuOk);
        std::vector<cplx> x = multiply(c.n, c.entries, want);
        m.solve(x.data());
        EXPECT_LT(max_rel_error(x, want), kSolveTol) << "step " << step;
    }
    EXPECT_EQ(m.orderings(), 1);
}

TEST(SparseMatrix, ReturningPivotOrdersAreFactoredAsWhenTheyWereFirstChosen)
{
    // A full 5-by-5 matrix whose entries (pi(j), j) dominate their columns
    // and rows, the others 1e-4 and less: partial pivoting takes row pi(j)
    // for column j, so each of ten permutations pi gives its own pivot
    // order.  The orders come and go in a fit's manner, more of them than
    // are kept compiled: whenever one returns, its factors must be those of
    // its first choice (the same bits in the solution, no fresh order at
    // the solve, the replayed factors and not KLU's own), and right.
    const int n = 5;
    const int kOrders = 10;
    auto value = [](int k, int r, int c) {
        const int pi = ((k / 5 + 1) * c + k % 5) % 5;  // a permutation for every k < 20
        return r == pi ? cplx(2.0 + c, 1.0) : cplx(1e-4 * (1 + r + 2 * c), 1e-4 * (r - c));
    };
    std::vector<Entry> e;
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            e.push_back({r, c, value(0, r, c)});
    SparseMatrix m(n);
    std::vector<cplx *> h = fill(m, e);
    std::vector<int> sequence = {0, 1, 2, 0, 1, 2, 1};
    for (int pass = 0; pass < 2; pass++)
        for (int k = 0; k < kOrders; k++)
            sequence.push_back(k);
    for (int k = kOrders - 1; k >= 0; k--)
        sequence.push_back(k);
    const std::vector<cplx> want = chosen_solution(n);
    std::vector<std::vector<cplx>> first(kOrders);
    int calls = 0;
    for (int k : sequence) {
        for (size_t q = 0; q < e.size(); q++) {
            e[q].value = value(k, e[q].row, e[q].col);
            *h[q] = e[q].value;
        }
        ASSERT_EQ(m.order_and_factor(), kLuOk) << "order " << k;
        calls++;
        long factor = 0, solve = 0;
        m.multiply_adds(&factor, &solve);
        EXPECT_GT(factor, 0) << "order " << k << ": the replay failed its own checks";
        std::vector<cplx> x = multiply(n, e, want);
        ASSERT_EQ(m.solve(x.data()), kLuOk);
        EXPECT_EQ(m.orderings(), calls) << "order " << k << ": the solve had to order anew";
        EXPECT_LT(max_rel_error(x, want), kSolveTol) << "order " << k;
        if (first[k].empty()) {
            first[k] = x;
            continue;
        }
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(x[i].real(), first[k][i].real()) << "order " << k << ", unknown " << i;
            EXPECT_EQ(x[i].imag(), first[k][i].imag()) << "order " << k << ", unknown " << i;
        }
    }
}

TEST(SparseMatrix, PivotOrderOfAnOldPatternIsNotReusedForANewOne)
{
    // A diagonally dominant matrix keeps the diagonal pivots when entries
    // join it: the orders of the old and the new pattern are the same, the
    // eliminations not.  Between them the rows 0 and 1 exchange their
    // pivots for a while, so that the diagonal order of the old pattern is
    // one to return to.  After the new entries the factors must be those
    // of a matrix built with them from the start.
    const cplx j(0, 1);
    std::vector<Entry> e = {{0, 0, 10.0 + j}, {1, 1, 9.0 - j}, {2, 2, 8.0 + 2.0 * j},
                            {0, 1, 1.0},      {1, 0, 2.0 * j}, {1, 2, 1.0 - j},
                            {2, 1, 0.5}};
    SparseMatrix m(3);
    std::vector<cplx *> h = fill(m, e);
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    *h[0] = 1e-3;
    *h[1] = 1e-3;
    *h[3] = 9.0;
    *h[4] = 10.0;
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    for (int q = 0; q < 7; q++)
        *h[q] = e[q].value;
    e.push_back({0, 2, 1.5 + j});
    e.push_back({2, 0, -1.0});
    *m.element(0, 2) = e[7].value;
    *m.element(2, 0) = e[8].value;
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    SparseMatrix fresh(3);
    fill(fresh, e);
    ASSERT_EQ(fresh.order_and_factor(), kLuOk);
    long factor = 0, solve = 0, fresh_factor = 0, fresh_solve = 0;
    m.multiply_adds(&factor, &solve);
    fresh.multiply_adds(&fresh_factor, &fresh_solve);
    EXPECT_EQ(factor, 11);  // full 3-by-3, as in the test above
    EXPECT_EQ(factor, fresh_factor);
    EXPECT_EQ(solve, fresh_solve);
    const std::vector<cplx> want = chosen_solution(3);
    std::vector<cplx> x = multiply(3, e, want), y = x;
    ASSERT_EQ(m.solve(x.data()), kLuOk);
    ASSERT_EQ(fresh.solve(y.data()), kLuOk);
    EXPECT_EQ(m.orderings(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(x[i].real(), y[i].real()) << i;
        EXPECT_EQ(x[i].imag(), y[i].imag()) << i;
    }
    EXPECT_LT(max_rel_error(x, want), kSolveTol);
}

TEST(SparseMatrix, RefactorChoosesANewOrderWhenTheKeptPivotBecomesTiny)
{
    // [[d, 1], [1, 1]]: with d = 1 the diagonal pivots are good; with
    // d = 1e-18 keeping them gives U(1,1) = 1 - 1e18 and the solution
    // loses every digit, while exchanging the rows solves it exactly.
    SparseMatrix m(2);
    cplx *d = m.element(0, 0);
    *m.element(0, 1) = 1.0;
    *m.element(1, 0) = 1.0;
    *m.element(1, 1) = 1.0;
    *d = 1.0;
    *m.element(1, 1) = 2.0;
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    *d = 1e-18;
    *m.element(1, 1) = 1.0;
    ASSERT_EQ(m.refactor(), kLuOk);
    EXPECT_EQ(m.orderings(), 2);
    // x = (1, 2): b = (1e-18 + 2, 3).
    std::vector<cplx> x = {1e-18 + 2.0, 3.0};
    m.solve(x.data());
    EXPECT_LT(std::abs(x[0] - 1.0), kSolveTol);
    EXPECT_LT(std::abs(x[1] - 2.0), kSolveTol);
}

TEST(SparseMatrix, MatrixThatBecomesSingularIsReportedAndRecovers)
{
    SparseMatrix m(2);
    cplx *a = m.element(0, 0), *b = m.element(0, 1), *c = m.element(1, 0), *d = m.element(1, 1);
    *a = 1.0; *b = 2.0; *c = 3.0; *d = 4.0;
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    *d = 6.0;  // rows proportional
    EXPECT_EQ(m.refactor(), kLuSingular);
    *d = 5.0;
    ASSERT_EQ(m.refactor(), kLuOk);
    std::vector<cplx> x = {5.0, 13.0};  // x = (1, 2)
    m.solve(x.data());
    EXPECT_LT(std::abs(x[0] - 1.0), kSolveTol);
    EXPECT_LT(std::abs(x[1] - 2.0), kSolveTol);
}

TEST(SparseMatrix, SingularityHiddenByRoundingIsReported)
{
    // Rows 0.1 * (1, 3) and (1, 3) after the rounding of 0.1: the computed
    // pivot is a rounding residue, not a number to divide by.
    SparseMatrix m(2);
    *m.element(0, 0) = 0.1;
    *m.element(0, 1) = 0.3;
    *m.element(1, 0) = 1.0;
    *m.element(1, 1) = 3.0;
    EXPECT_EQ(m.order_and_factor(), kLuSingular);
    // Either column can be the one found dependent on the other.
    EXPECT_TRUE(m.singular_column() == 0 || m.singular_column() == 1) << m.singular_column();
}

TEST(SparseMatrix, NearlySingularMatrixIsStillSolvedAccurately)
{
    // [[1, 1], [1, 1 + 1e-12]]: a legitimate pivot of 1e-12, small enough
    // that the fast refactorisation distrusts it, so the factors chosen
    // for it serve, for the ordering and for refactors alike.
    SparseMatrix m(2);
    *m.element(0, 0) = 1.0;
    *m.element(0, 1) = 1.0;
    *m.element(1, 0) = 1.0;
    cplx *d = m.element(1, 1);
    for (double eps : {1e-12, 2e-12}) {
        *d = 1.0 + eps;
        ASSERT_EQ(eps == 1e-12 ? m.order_and_factor() : m.refactor(), kLuOk);
        // x = (1, -1): b = (0, -eps), with eps as stored in d.
        double stored = d->real() - 1.0;
        std::vector<cplx> x = {0.0, -stored};
        m.solve(x.data());
        EXPECT_NEAR(x[0].real(), 1.0, 1e-3) << eps;
        EXPECT_NEAR(x[1].real(), -1.0, 1e-3) << eps;
    }
}

TEST(SparseMatrix, MatrixBeyondTheSingularConditionThatRefinementSolvesIsNotSingular)
{
    // [[1, 1], [1, 1 + 2^-52]]: a condition number of some 2^54, beyond
    // kSingularCondition, but the stored matrix is regular and its
    // elimination exact, so x = (0, 1) comes out to the last bit.
    SparseMatrix m(2);
    *m.element(0, 0) = 1.0;
    *m.element(0, 1) = 1.0;
    *m.element(1, 0) = 1.0;
    *m.element(1, 1) = 1.0 + 0x1p-52;
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    EXPECT_GE(m.condition(), kSingularCondition);
    std::vector<cplx> x = {1.0, 1.0 + 0x1p-52};
    ASSERT_EQ(m.solve(x.data()), kLuOk);
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(x[1], 1.0);
    EXPECT_EQ(m.error_bound(), 0.0);
}

TEST(SparseMatrix, IllConditionedSystemsAreSolvedToTheLastDigitsBothWays)
{
    // Chains of branch and node rows whose last row is the sum of the
    // others but for 1e-12: condition numbers near 1e12, where factors and
    // working precision alone lose some eleven digits.  Against the exact
    // solution every unknown is right to 1e-12, far inside kAcceptedError,
    // and the solver says it is accurate.
    frandseed(31);
    for (int trial = 0; trial < 6; trial++) {
        const int n = 24;
        std::vector<Entry> e;
        for (int i = 0; i < n; i++) {
            e.push_back({i, i, cplx(2 * frand() - 1, 2 * frand() - 1) * std::pow(10.0, 4 * frand() - 2)});
            if (i + 1 < n) {
                e.push_back({i, i + 1, 1.0});
                e.push_back({i + 1, i, -1.0});
            }
        }
        // Row n-1 becomes the sum of all rows, disturbed by 1e-12.
        std::vector<cplx> last(n);
        for (const Entry &x : e)
            if (x.row < n - 1)
                last[x.col] += x.value;
        std::vector<Entry> entries;
        for (const Entry &x : e)
            if (x.row < n - 1)
                entries.push_back(x);
        for (int j = 0; j < n; j++)
            entries.push_back({n - 1, j, last[j] + 1e-12 * cplx(2 * frand() - 1, 2 * frand() - 1)});
        SparseMatrix m(n);
        fill(m, entries);
        ASSERT_EQ(m.order_and_factor(), kLuOk);
        std::vector<std::tuple<int, int, cplx>> te, tt;
        for (const Entry &x : entries) {
            te.emplace_back(x.row, x.col, x.value);
            tt.emplace_back(x.col, x.row, x.value);
        }
        std::vector<cplx> b(n);
        for (cplx &v : b)
            v = cplx(2 * frand() - 1, 2 * frand() - 1);
        for (bool transposed : {false, true}) {
            std::vector<cplx> want = exact::solve(n, transposed ? tt : te, b), x = b;
            ASSERT_EQ(transposed ? m.solve_transposed(x.data()) : m.solve(x.data()), kLuOk);
            for (int i = 0; i < n; i++)
                EXPECT_LT(std::abs(x[i] - want[i]), 1e-12 * std::abs(want[i]))
                    << "trial " << trial << " unknown " << i << " transposed " << transposed;
            EXPECT_EQ(m.error_bound(), 0.0);
        }
    }
}

TEST(SparseMatrix, SolutionThatCannotBeMadeAccurateComesWithAnHonestErrorEstimate)
{
    // A 3-by-3 matrix close to rank two (condition 4e15, just below
    // kSingularCondition): not even refinement with exact residuals gets
    // below 1e-10, and the estimate covers the error against the exact
    // solution.
    const std::vector<Entry> entries = {
        {0, 0, {0.10460224423101558, -1.1616570402713722}},
        {0, 1, {0.49974038796753578, 0.8034572807523308}},
        {0, 2, {-0.38524079546678247, -0.91631561259523042}},
        {1, 0, {0.95571641116699446, 0.047837818735589212}},
        {1, 1, {-0.26100645465852446, 0.00065095805163796971}},
        {1, 2, {0.87855925071566288, 0.52710341610183675}},
        {2, 0, {0.18271582752025528, -0.47746089068502795}},
        {2, 1, {0.13697216279729132, 0.2016661341158956}},
        {2, 2, {0.15677694823526359, -0.21456241645638002}}};
    const std::vector<cplx> b = {{-0.71322636364788483, -0.20249049608610403},
                                 {-0.29938793252685636, -0.5635019179936509},
                                 {0.052160383014300038, -0.48359532766923741}};
    SparseMatrix m(3);
    fill(m, entries);
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    std::vector<cplx> x = b;
    ASSERT_EQ(m.solve(x.data()), kLuOk);
    std::vector<std::tuple<int, int, cplx>> te;
    for (const Entry &e : entries)
        te.emplace_back(e.row, e.col, e.value);
    std::vector<cplx> want = exact::solve(3, te, b, 1024);
    double err = 0, size = 0;
    for (int i = 0; i < 3; i++) {
        err = std::max(err, std::abs(x[i] - want[i]));
        size = std::max(size, std::abs(want[i]));
    }
    EXPECT_GT(m.error_bound(), kAcceptedError);
    EXPECT_LT(m.error_bound(), 1e-5);
    EXPECT_GE(m.error_bound(), err / size);
}

TEST(SparseMatrix, StructurallySingularMatrixIsReportedWithItsEmptyColumn)
{
    SparseMatrix m(3);
    *m.element(0, 0) = 1.0;
    *m.element(1, 0) = 1.0;
    *m.element(2, 2) = 1.0;  // column 1 is empty
    EXPECT_EQ(m.order_and_factor(), kLuSingular);
    EXPECT_EQ(m.singular_column(), 1);
    SparseMatrix empty(3);
    EXPECT_EQ(empty.order_and_factor(), kLuSingular);
    EXPECT_EQ(empty.refactor(), kLuSingular);
}

TEST(SparseMatrix, ColumnOfZerosIsTheSingularColumnWhenOrderingAndWhenRefactoring)
{
    // A regular 4x4 system whose column 2 becomes zero (its entries stay in
    // the pattern): whatever the pivot order, the other columns are
    // independent, so column 2 is the one left without a pivot.
    SparseMatrix m(4);
    const std::vector<Entry> entries = {{0, 0, 2.0}, {1, 0, 1.0},  {1, 1, 3.0}, {2, 1, 1.0},
                                        {0, 2, 1.0}, {3, 2, -1.0}, {2, 3, 1.0}, {3, 3, 4.0}};
    std::vector<cplx *> h = fill(m, entries);
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    EXPECT_EQ(m.singular_column(), -1);
    *h[4] = 0.0;
    *h[5] = 0.0;
    EXPECT_EQ(m.refactor(), kLuSingular);
    EXPECT_EQ(m.singular_column(), 2);
    EXPECT_EQ(m.order_and_factor(), kLuSingular);
    EXPECT_EQ(m.singular_column(), 2);
    *h[5] = -1.0;
    EXPECT_EQ(m.refactor(), kLuOk);
    EXPECT_EQ(m.singular_column(), -1);
}

TEST(SparseMatrix, NonFiniteEntryIsReported)
{
    SparseMatrix m(2);
    *m.element(0, 0) = 1.0;
    *m.element(1, 1) = 1.0;
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    *m.element(1, 1) = cplx(0, NAN);
    EXPECT_EQ(m.refactor(), kLuNotFinite);
    *m.element(1, 1) = cplx(HUGE_VAL, 0);
    EXPECT_EQ(m.order_and_factor(), kLuNotFinite);
}

TEST(SparseMatrix, SolutionBeyondTheRangeOfADoubleIsReported)
{
    // diag(1e-300, 1) is regular and well conditioned, but x_0 = 1e10 /
    // 1e-300 is too large for a double: the solve says so, in both
    // directions, instead of returning an infinite unknown; a right-hand
    // side with a solution in range is solved.
    SparseMatrix m(2);
    *m.element(0, 0) = 1e-300;
    *m.element(1, 1) = 1.0;
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    for (bool transposed : {false, true}) {
        std::vector<cplx> x = {1e10, 1.0};
        EXPECT_EQ(transposed ? m.solve_transposed(x.data()) : m.solve(x.data()), kLuNoSolution);
        ASSERT_EQ(m.refactor(), kLuOk);
        x = {1e-10, cplx(0, 2)};
        EXPECT_EQ(transposed ? m.solve_transposed(x.data()) : m.solve(x.data()), kLuOk);
        EXPECT_NEAR(x[0].real(), 1e290, 1e278);
        EXPECT_EQ(x[1], cplx(0, 2));
    }
}

TEST(SparseMatrix, HandlesStayValidAndUniqueAsEntriesAreAdded)
{
    const int n = 200;
    SparseMatrix m(n);
    cplx *first = m.element(0, 0);
    std::vector<cplx *> diag;
    for (int i = 0; i < n; i++) {
        diag.push_back(m.element(i, i));
        if (i + 1 < n)
            m.element(i, i + 1);
    }
    EXPECT_EQ(first, diag[0]);
    EXPECT_EQ(m.element(5, 6), m.element(5, 6));
    EXPECT_NE(m.element(5, 6), m.element(6, 5));
    EXPECT_TRUE(m.has_element(5, 6));
    EXPECT_TRUE(m.has_element(6, 5));
    EXPECT_FALSE(m.has_element(7, 5));
    EXPECT_FALSE(m.has_element(-1, 0));
    EXPECT_FALSE(m.has_element(0, n));
    for (int i = 0; i < n; i++)
        *diag[i] = 2.0;
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    std::vector<cplx> x(n, 2.0);
    m.solve(x.data());
    for (int i = 0; i < n; i++)
        ASSERT_LT(std::abs(x[i] - 1.0), kSolveTol);
}

TEST(SparseMatrix, ClearZeroesValuesAndKeepsEntries)
{
    SparseMatrix m(2);
    cplx *h = m.element(1, 0);
    *h = 3.0;
    m.clear();
    EXPECT_EQ(*h, 0.0);
    EXPECT_TRUE(m.has_element(1, 0));
    EXPECT_EQ(m.element(1, 0), h);
}

TEST(SparseMatrix, EntryAddedAfterFactorisationJoinsThePattern)
{
    SparseMatrix m(2);
    *m.element(0, 0) = 1.0;
    *m.element(1, 1) = 1.0;
    ASSERT_EQ(m.order_and_factor(), kLuOk);
    *m.element(0, 1) = 1.0;  // A = [[1, 1], [0, 1]]
    ASSERT_EQ(m.refactor(), kLuOk);
    std::vector<cplx> x = {3.0, 2.0};  // x = (1, 2)
    m.solve(x.data());
    EXPECT_LT(std::abs(x[0] - 1.0), kSolveTol);
    EXPECT_LT(std::abs(x[1] - 2.0), kSolveTol);
}

TEST(SparseMatrix, WriteGivesHeaderLabelSizeEntriesAndEndLine)
{
    SparseMatrix m(3);
    *m.element(2, 0) = cplx(-0.5, 2);
    *m.element(0, 1) = cplx(1.25, 0);
    *m.element(0, 0) = cplx(0, -1e-20);
    ScratchDir scratch;
    const std::string file = scratch.file("sparse_matrix_write.mat");
    ASSERT_TRUE(m.write(file, "my label"));
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0][0], 'W');
    EXPECT_EQ(lines[1], "my label");
    EXPECT_EQ(lines[2], "3");
    // Entries row by row, 1-based, values read back exactly.
    struct Want { int row, col; double re, im; };
    const Want want[] = {{1, 1, 0, -1e-20}, {1, 2, 1.25, 0}, {3, 1, -0.5, 2}};
    for (int k = 0; k < 3; k++) {
        std::istringstream fields(lines[3 + k]);
        int row, col;
        double re, im;
        ASSERT_TRUE(fields >> row >> col >> re >> im) << lines[3 + k];
        EXPECT_EQ(row, want[k].row);
        EXPECT_EQ(col, want[k].col);
        EXPECT_EQ(re, want[k].re);
        EXPECT_EQ(im, want[k].im);
    }
    EXPECT_EQ(lines[6], "0 0 0 0");
}

TEST(SparseMatrix, WriteReportsAFileThatCannotBeWritten)
{
    SparseMatrix m(1);
    *m.element(0, 0) = 1.0;
    EXPECT_FALSE(m.write("/nonexistent-dir/sparse.mat", "x"));
}

}  // namespace

namespace {

// Refills with values that jump by orders of magnitude: the matrix must
// keep giving the solutions of a fresh factorisation of each set of
// values, choosing new pivot orders where the kept one no longer suits.
TEST(SparseMatrix, RandomRefillsAreSolvedAsAccuratelyAsByFreshFactorisations)
{
    frandseed(2024);
    const int n = 60;
    SparseMatrix m(n);
    std::vector<Entry> entries;
    std::vector<cplx *> h;
    auto add = [&](int r, int c) {
        if (!m.has_element(r, c)) {
            entries.push_back({r, c, 0.0});
            h.push_back(m.element(r, c));
        }
    };
    for (int j = 0; j < n; j++) {
        if (j % 3 != 2)
            add(j, j);
        add(j, (j + 1) % n);
        add((j + 1) % n, j);
        add(irand(n), j);
    }
    int solved = 0;
    for (int refill = 0; refill < 40; refill++) {
        // Every fourth refill draws wild values; the others move the
        // values by a few per cent, as a sweep does.
        for (size_t k = 0; k < h.size(); k++) {
            if (refill % 4 == 0) {
                double magnitude = std::pow(10.0, 6 * frand() - 3);
                entries[k].value = magnitude * cplx(2 * frand() - 1, 2 * frand() - 1);
            } else {
                entries[k].value *= cplx(1 + 0.05 * (2 * frand() - 1), 0.05 * (2 * frand() - 1));
            }
            *h[k] = entries[k].value;
        }
        int status = refill == 0 ? m.order_and_factor() : m.refactor();
        // A fresh KLU factorisation of the same values is the reference.
        std::vector<int> Ap(n + 1, 0), Ai;
        std::vector<cplx> Ax;
        for (int c = 0; c < n; c++) {
            for (int r = 0; r < n; r++)
                for (const Entry &e : entries)
                    if (e.row == r && e.col == c) {
                        Ai.push_back(r);
                        Ax.push_back(e.value);
                    }
            Ap[c + 1] = static_cast<int>(Ai.size());
        }
        KluLu klu;
        ASSERT_EQ(klu.analyze(n, Ap.data(), Ai.data()), kLuOk);
        int want = klu.factor(Ax.data());
        ASSERT_EQ(status, want) << "refill " << refill;
        if (status != kLuOk)
            continue;
        solved++;
        std::vector<cplx> x = chosen_solution(n);
        std::vector<cplx> b = multiply(n, entries, x);
        std::vector<cplx> got = b, ref = b;
        m.solve(got.data());
        klu.solve(ref.data());
        // Values spread over six decades make some of these systems badly
        // conditioned, and no factorisation solves them to full accuracy.
        // The kept order admits multipliers up to kMaxMultiplier, a hundred
        // times what a fresh choice allows, so its error may be somewhat
        // larger than that of a fresh factorisation, but not by much.
        EXPECT_LE(max_rel_error(got, x), 20 * max_rel_error(ref, x) + 1e-14) << "refill " << refill;
    }
    EXPECT_GE(solved, 30);
    // The wild values need new orders, the small moves keep theirs.
    EXPECT_GT(m.orderings(), 3);
    EXPECT_LT(m.orderings(), 20);
}

}  // namespace
