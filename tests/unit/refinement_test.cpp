#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "circuit/refinement.h"
#include "exact_solve.h"

extern "C" {
void zgetrf_(const int *m, const int *n, std::complex<double> *a, const int *lda, int *ipiv,
             int *info);
void zgetrs_(const char *trans, const int *n, const int *nrhs, const std::complex<double> *a,
             const int *lda, const int *ipiv, std::complex<double> *b, const int *ldb, int *info);
}

namespace {

using Matrix = std::vector<std::vector<cplx>>;

// LAPACK's dense LU with partial pivoting of a matrix that need not be the
// one being solved: the factors a refinement corrects with.
class DenseFactors : public CorrectionSolver {
public:
    explicit DenseFactors(const Matrix &a) : n_(static_cast<int>(a.size())), lu_(n_ * n_), piv_(n_)
    {
        for (int i = 0; i < n_; i++)
            for (int j = 0; j < n_; j++)
                lu_[i + n_ * j] = a[i][j];
        int info = 0;
        zgetrf_(&n_, &n_, lu_.data(), &n_, piv_.data(), &info);
        EXPECT_EQ(info, 0);
    }
    void solve_with_factors(cplx *x, bool transposed) override
    {
        const int one = 1;
        int info = 0;
        zgetrs_(transposed ? "T" : "N", &n_, &one, lu_.data(), &n_, piv_.data(), x, &n_, &info);
    }

private:
    int n_;
    std::vector<cplx> lu_;
    std::vector<int> piv_;
};

// The matrix in the form Refinement and the exact solver take.
struct System {
    Matrix a;
    std::vector<int> row, col;
    std::vector<cplx> values;  // stable: Refinement reads through pointers
    std::vector<const cplx *> pointers;
    Refinement refinement;

    explicit System(Matrix m) : a(std::move(m))
    {
        const int n = static_cast<int>(a.size());
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                if (a[i][j] != cplx(0)) {
                    row.push_back(i);
                    col.push_back(j);
                    values.push_back(a[i][j]);
                }
        for (const cplx &v : values)
            pointers.push_back(&v);
        refinement.set_pattern(n, row, col, pointers);
    }
    int n() const { return static_cast<int>(a.size()); }

    std::vector<cplx> exact(const std::vector<cplx> &b, bool transposed) const
    {
        std::vector<std::tuple<int, int, cplx>> e;
        for (size_t k = 0; k < values.size(); k++)
            e.emplace_back(transposed ? col[k] : row[k], transposed ? row[k] : col[k], values[k]);
        return exact::solve(n(), e, b);
    }
};

double cabs1(cplx a)
{
    return std::fabs(a.real()) + std::fabs(a.imag());
}

// Largest error of an unknown over its size.
double relative_error(const std::vector<cplx> &x, const std::vector<cplx> &exact)
{
    double e = 0;
    for (size_t i = 0; i < x.size(); i++)
        e = std::max(e, std::abs(x[i] - exact[i]) / std::abs(exact[i]));
    return e;
}

Matrix random_matrix(int n, std::mt19937 &rng, double density)
{
    std::uniform_real_distribution<double> u(-1, 1);
    Matrix a(n, std::vector<cplx>(n));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (i == j || u(rng) < 2 * density - 1)
                a[i][j] = cplx(u(rng), u(rng)) * std::pow(10.0, 2 * u(rng));
    return a;
}

// A matrix of condition about 1/delta: its last row is the sum of the
// others, disturbed by delta.
Matrix nearly_singular(int n, std::mt19937 &rng, double delta)
{
    std::uniform_real_distribution<double> u(-1, 1);
    Matrix a = random_matrix(n, rng, 1.0);
    for (int j = 0; j < n; j++) {
        cplx s = 0;
        for (int i = 0; i + 1 < n; i++)
            s += a[i][j];
        a[n - 1][j] = s + delta * cplx(u(rng), u(rng));
    }
    return a;
}

std::vector<cplx> random_vector(int n, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<cplx> b(n);
    for (cplx &v : b)
        v = cplx(u(rng), u(rng));
    return b;
}

TEST(Refinement, BackwardErrorIsOettliPragersMeasure)
{
    // x far from the solution and a target above its backward error: no
    // step is taken, and the result is max |b - A x|_i / (|A| |x| + |b|)_i,
    // computed here from the definition.
    std::mt19937 rng(3);
    System s(random_matrix(5, rng, 0.6));
    for (bool transposed : {false, true}) {
        std::vector<cplx> b = random_vector(5, rng), x = random_vector(5, rng), kept = x;
        double want = 0;
        for (int i = 0; i < 5; i++) {
            cplx r = b[i];
            double w = cabs1(b[i]);
            for (int j = 0; j < 5; j++) {
                cplx a = transposed ? s.a[j][i] : s.a[i][j];
                r -= a * x[j];
                w += cabs1(a) * cabs1(x[j]);
            }
            want = std::max(want, cabs1(r) / w);
        }
        DenseFactors f(s.a);
        EXPECT_NEAR(s.refinement.refine(x.data(), b.data(), transposed, 10.0, f), want,
                    1e-14 * want);
        EXPECT_EQ(x, kept);
    }
}

TEST(Refinement, BackwardErrorOfRowsOfEveryLength)
{
    // Rows (and columns, for the transposed system) of one to seven
    // entries, so that rows of every length the residual treats apart
    // appear; many x, so that every row in turn holds the largest
    // |r_i| / w_i.  Checked against the definition as above.
    const int n = 9;
    const int entries[n] = {1, 2, 3, 4, 5, 6, 7, 2, 1};
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    Matrix a(n, std::vector<cplx>(n));
    for (int i = 0; i < n; i++) {
        std::vector<int> cols(n);
        for (int j = 0; j < n; j++)
            cols[j] = (i + j) % n;  // the diagonal first, so A stays regular
        std::shuffle(cols.begin() + 1, cols.end(), rng);
        for (int k = 0; k < entries[i]; k++)
            a[i][cols[k]] = cplx(u(rng), u(rng)) + (k == 0 ? 4.0 : 0.0);
    }
    System s(a);
    DenseFactors f(s.a);
    for (int trial = 0; trial < 40; trial++) {
        const bool transposed = trial % 2 == 1;
        std::vector<cplx> b = random_vector(n, rng), x = random_vector(n, rng);
        double want = 0;
        for (int i = 0; i < n; i++) {
            cplx r = b[i];
            double w = cabs1(b[i]);
            for (int j = 0; j < n; j++) {
                cplx aij = transposed ? s.a[j][i] : s.a[i][j];
                r -= aij * x[j];
                w += cabs1(aij) * cabs1(x[j]);
            }
            want = std::max(want, cabs1(r) / w);
        }
        EXPECT_NEAR(s.refinement.refine(x.data(), b.data(), transposed, 10.0, f), want,
                    1e-14 * want)
            << "trial " << trial;
    }
}

// The backward error of x from its definition (as in the tests above).
double backward_error(const Matrix &a, const std::vector<cplx> &x, const std::vector<cplx> &b,
                      bool transposed)
{
    const int n = static_cast<int>(a.size());
    double e = 0;
    for (int i = 0; i < n; i++) {
        cplx r = b[i];
        double w = cabs1(b[i]);
        for (int j = 0; j < n; j++) {
            const cplx aij = transposed ? a[j][i] : a[i][j];
            r -= aij * x[j];
            w += cabs1(aij) * cabs1(x[j]);
        }
        e = std::max(e, cabs1(r) / w);
    }
    return e;
}

TEST(Refinement, QuickCheckAcceptsOnlyWhatTheBackwardErrorAccepts)
{
    // Matrices shaped like a circuit's: rows of one to `longest` entries,
    // the diagonal among them, of every kind (+-1, real, imaginary,
    // complex) over twelve decades; the exact solution disturbed by
    // relative errors from none to 1e-12, so that the backward error
    // ranges from 0 to far above the rounding errors.  Whenever the quick
    // check accepts a target, the backward error is at most that target.
    // It must also be of use: with rows of at most three entries its bound
    // is at least half of every w_i, so it accepts every target from 2.5
    // times the backward error on (the columns, the rows of the transposed
    // system, may be longer).
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-1, 1);
    const int n = 12;
    int accepted = 0, asked = 0;
    for (int longest : {3, 6}) {
        for (int trial = 0; trial < 30; trial++) {
            Matrix a(n, std::vector<cplx>(n));
            for (int i = 0; i < n; i++) {
                std::vector<int> cols(n);
                for (int j = 0; j < n; j++)
                    cols[j] = (i + j) % n;
                std::shuffle(cols.begin() + 1, cols.end(), rng);
                const int count = 1 + static_cast<int>((u(rng) + 1) / 2 * longest) % longest;
                for (int k = 0; k < count; k++) {
                    const double size = std::pow(10.0, 6 * u(rng));
                    switch (static_cast<int>((u(rng) + 1) * 2) % 4) {
                    case 0: a[i][cols[k]] = u(rng) < 0 ? -1.0 : 1.0; break;
                    case 1: a[i][cols[k]] = size * u(rng); break;
                    case 2: a[i][cols[k]] = cplx(0, size * u(rng)); break;
                    default: a[i][cols[k]] = size * cplx(u(rng), u(rng)); break;
                    }
                }
                a[i][i] += 4.0;  // keeps A regular
            }
            System s(a);
            DenseFactors f(s.a);
            for (bool transposed : {false, true}) {
                const std::vector<cplx> b = random_vector(n, rng);
                const std::vector<cplx> exact = s.exact(b, transposed);
                for (double noise : {0.0, 1e-16, 1e-15, 1e-14, 1e-12}) {
                    std::vector<cplx> x = exact;
                    for (cplx &v : x)
                        v *= 1.0 + noise * cplx(u(rng), u(rng));
                    // The backward error as refine() computes it, whose
                    // decisions the quick check must not change; at the
                    // level of rounding errors that differs from the one
                    // the definition gives with other roundings.
                    std::vector<cplx> y = x;
                    const double e = s.refinement.refine(y.data(), b.data(), transposed, 10.0, f);
                    ASSERT_NEAR(e, backward_error(s.a, x, b, transposed), 1e-15);
                    if (e == 0)
                        continue;
                    for (double share : {0.25, 0.5, 0.9, 0.999, 1.0, 1.01, 1.5, 2.5, 10.0}) {
                        const double target = share * e;
                        const bool pass = s.refinement.accepts(x.data(), b.data(), transposed,
                                                               target);
                        if (pass) {
                            EXPECT_LE(e, target)
                                << "longest " << longest << ", trial " << trial << ", noise "
                                << noise << ", share " << share;
                        }
                        if (longest == 3 && !transposed && share >= 2.5) {
                            EXPECT_TRUE(pass) << "trial " << trial << ", noise " << noise;
                        }
                        if (share >= 2.5) {
                            accepted += pass;
                            asked++;
                        }
                    }
                }
            }
        }
    }
    // With longer rows too, most targets of 2.5 times the backward error
    // or more are accepted.
    EXPECT_GT(accepted, asked * 0.7) << accepted << " of " << asked;
}

TEST(Refinement, SizesBeyondTheRangeOfDoublesAreJudgedByTheQuickCheck)
{
    // One entry a = 1e300 (1 + j), x = 3.6e7 (1 - j), b = a x = 7.2e307:
    // the residual is exactly 0, but w = |b| + |a| |x| (1-norms of the
    // complex parts) is 2.16e308, beyond the largest double, so the
    // backward error cannot be formed.  The quick check's bound, |b| +
    // |a x| = 1.44e308, can: refine() returns the target instead of NaN.
    std::vector<int> row = {0}, col = {0};
    std::vector<cplx> values = {1e300 * cplx(1, 1)};
    std::vector<const cplx *> pointers = {&values[0]};
    Refinement r;
    r.set_pattern(1, row, col, pointers);
    DenseFactors f(Matrix{{values[0]}});
    for (bool transposed : {false, true}) {
        std::vector<cplx> x = {3.6e7 * cplx(1, -1)}, b = {values[0] * x[0]};
        ASSERT_EQ(b[0], cplx(7.2e307, 0));
        EXPECT_TRUE(r.accepts(x.data(), b.data(), transposed, 1e-13));
        EXPECT_EQ(r.refine(x.data(), b.data(), transposed, 1e-13, f), 1e-13);
        // Off by one part in 1e10: neither check accepts it.
        x[0] *= 1 + 1e-10;
        EXPECT_FALSE(r.accepts(x.data(), b.data(), transposed, 1e-13));
        EXPECT_TRUE(std::isnan(r.refine(x.data(), b.data(), transposed, 1e-13, f)));
    }
}

TEST(Refinement, RowsFarBelowTheOthersAreJudgedAgainstTheirFloor)
{
    // A = I, b = (1, 0), x = (1, 1e-40): r = (0, -1e-40), w = (2, 1e-40).
    // The second row is more than thirty decades below the first, so its
    // residual counts against 1e-30 of the largest w: 1e-40 / 2e-30.
    std::vector<int> row = {0, 1}, col = {0, 1};
    std::vector<cplx> values = {1.0, 1.0};
    std::vector<const cplx *> pointers = {&values[0], &values[1]};
    Refinement r;
    r.set_pattern(2, row, col, pointers);
    DenseFactors f(Matrix{{1.0, 0.0}, {0.0, 1.0}});
    for (bool transposed : {false, true}) {
        std::vector<cplx> b = {1.0, 0.0}, x = {1.0, 1e-40};
        EXPECT_NEAR(r.refine(x.data(), b.data(), transposed, 1.0, f), 5e-11, 1e-25);
    }
}

TEST(Refinement, RowsMetExactlyNeedNoSizeWhateverItIs)
{
    // A = I, b = (1, 0, 0, 1e-300), x = (1 + 1e-13, 0, 1e-300, 1e-300):
    // rows 1 and 3 are met exactly, row 1 with w = 0 and row 3 with
    // w = 2e-300, below the guard of underflow; row 2's residual -1e-300
    // counts against its floor, 1e-30 of the largest w.  The backward
    // error: max(1e-13 / (2 + 1e-13), 1e-300 / (1e-30 (2 + 1e-13))).  With
    // row 2 made exact too (x2 = 0), only row 0 counts.
    std::vector<int> row = {0, 1, 2, 3}, col = {0, 1, 2, 3};
    std::vector<cplx> values = {1.0, 1.0, 1.0, 1.0};
    std::vector<const cplx *> pointers;
    for (const cplx &v : values)
        pointers.push_back(&v);
    Refinement r;
    r.set_pattern(4, row, col, pointers);
    DenseFactors f(Matrix{{1.0, 0.0, 0.0, 0.0},
                          {0.0, 1.0, 0.0, 0.0},
                          {0.0, 0.0, 1.0, 0.0},
                          {0.0, 0.0, 0.0, 1.0}});
    const double x0 = 1 + 1e-13, w0 = 1 + x0, r0 = x0 - 1;
    for (bool transposed : {false, true}) {
        for (double x2 : {1e-300, 0.0}) {
            std::vector<cplx> b = {1.0, 0.0, 0.0, 1e-300}, x = {x0, 0.0, x2, 1e-300};
            const double want = std::max(r0 / w0, x2 / (1e-30 * w0));
            // The quick check cannot judge row 2 against a size below the
            // guard of underflow, but rows met exactly pass it.
            EXPECT_EQ(r.accepts(x.data(), b.data(), transposed, 1.0), x2 == 0) << "x2 = " << x2;
            EXPECT_NEAR(r.refine(x.data(), b.data(), transposed, 1.0, f), want, 1e-14 * want)
                << "x2 = " << x2;
        }
    }
}

TEST(Refinement, UnknownsThatAreNotFiniteGiveNoBackwardError)
{
    // Every unknown in turn infinite or NaN, in both directions: the
    // backward error is NaN, and x is left alone.  Column 2 of A and row 2
    // (column 2 of A^T) hold one entry each, a stored 0: an infinite
    // unknown there still makes its row of the product NaN.
    std::vector<int> row = {0, 0, 1, 1, 2}, col = {0, 1, 1, 2, 0};
    std::vector<cplx> values = {cplx(1, 1), 2.0, cplx(0, 3), 0.0, 0.0};
    std::vector<const cplx *> pointers;
    for (const cplx &v : values)
        pointers.push_back(&v);
    Refinement r;
    r.set_pattern(3, row, col, pointers);
    DenseFactors f(Matrix{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}});
    const double inf = HUGE_VAL;
    for (bool transposed : {false, true}) {
        for (int j = 0; j < 3; j++) {
            for (cplx bad : {cplx(inf, 0), cplx(0, -inf), cplx(NAN, 0), cplx(1, NAN)}) {
                std::vector<cplx> b = {cplx(1, -1), 2.0, cplx(0, 1)}, x = {1.0, cplx(2, 1), -1.0};
                x[j] = bad;
                const std::vector<cplx> kept = x;
                EXPECT_FALSE(r.accepts(x.data(), b.data(), transposed, 1e300));
                EXPECT_TRUE(std::isnan(r.refine(x.data(), b.data(), transposed, 0, f)))
                    << "unknown " << j << " = " << bad << (transposed ? ", transposed" : "");
                for (int i = 0; i < 3; i++) {
                    EXPECT_EQ(std::isnan(x[i].real()), std::isnan(kept[i].real()));
                    if (!std::isnan(kept[i].real()) && !std::isnan(kept[i].imag())) {
                        EXPECT_EQ(x[i], kept[i]);
                    }
                }
            }
        }
    }
}

TEST(Refinement, CorrectsTheFactorsOfANearbyMatrix)
{
    // Factors of A + E with |E| about 1e-6 |A| solve A x = b to some six
    // digits; refinement in working precision brings the backward error to
    // a few rounding errors, and with exact residuals every unknown to its
    // last digits, both directions.
    std::mt19937 rng(5);
    for (int trial = 0; trial < 5; trial++) {
        System s(random_matrix(30, rng, 0.2));
        Matrix near = s.a;
        std::uniform_real_distribution<double> u(-1, 1);
        for (auto &r : near)
            for (cplx &v : r)
                v *= 1.0 + 1e-6 * cplx(u(rng), u(rng));
        DenseFactors f(near);
        for (bool transposed : {false, true}) {
            std::vector<cplx> b = random_vector(30, rng), x = b;
            f.solve_with_factors(x.data(), transposed);
            const std::vector<cplx> want = s.exact(b, transposed);
            ASSERT_GT(relative_error(x, want), 1e-9) << "the factors should need correcting";
            std::vector<cplx> y = x;
            EXPECT_LE(s.refinement.refine(y.data(), b.data(), transposed, 0, f), 4e-16);
            Refinement::Exact e = s.refinement.refine_exactly(x.data(), b.data(), transposed, f);
            EXPECT_TRUE(e.accurate);
            EXPECT_LE(e.last_change, 4 * 2.2e-16);
            EXPECT_LE(relative_error(x, want), 4e-16) << "trial " << trial;
        }
    }
}

TEST(Refinement, ExactResidualsRecoverTheDigitsAnIllConditionedMatrixLoses)
{
    // Condition about 1e11: the exact factors and a working-precision
    // refinement leave errors of some 1e-6 in the unknowns, exact residuals
    // none.
    std::mt19937 rng(11);
    System s(nearly_singular(12, rng, 1e-11));
    DenseFactors f(s.a);
    std::vector<cplx> b = random_vector(12, rng), x = b;
    f.solve_with_factors(x.data(), false);
    s.refinement.refine(x.data(), b.data(), false, 0, f);
    const std::vector<cplx> want = s.exact(b, false);
    EXPECT_GT(relative_error(x, want), 1e-9);
    Refinement::Exact e = s.refinement.refine_exactly(x.data(), b.data(), false, f);
    EXPECT_TRUE(e.accurate);
    EXPECT_LE(relative_error(x, want), 1e-15);
}

TEST(Refinement, FactorsTooFarOffAreNotTakenForAccurate)
{
    // Factors of a different matrix: the corrections do not converge, and
    // the estimate of the error says so.
    std::mt19937 rng(13);
    System s(random_matrix(10, rng, 0.5));
    DenseFactors f(random_matrix(10, rng, 0.5));
    std::vector<cplx> b = random_vector(10, rng), x = b;
    f.solve_with_factors(x.data(), false);
    Refinement::Exact e = s.refinement.refine_exactly(x.data(), b.data(), false, f);
    EXPECT_FALSE(e.accurate);
    EXPECT_GT(e.last_change, 1e-3);
}

TEST(Refinement, ConditionEstimatesAgreeWithTheDenseInverse)
{
    // || |A^-1| |A| || and max_i (|A^-1| (|A| |x| + |b|))_i / |x_i| from the
    // inverse computed column by column in 512-bit arithmetic: the
    // estimates are lower bounds within a factor 3.
    std::mt19937 rng(17);
    for (int trial = 0; trial < 4; trial++) {
        const int n = 15;
        System s(trial % 2 ? nearly_singular(n, rng, 1e-8) : random_matrix(n, rng, 0.3));
        DenseFactors f(s.a);
        for (bool transposed : {false, true}) {
            auto at = [&](int i, int j) { return transposed ? s.a[j][i] : s.a[i][j]; };
            Matrix inv(n);  // inv[j] = column j of the inverse
            for (int j = 0; j < n; j++) {
                std::vector<cplx> e(n);
                e[j] = 1;
                inv[j] = s.exact(e, transposed);
            }
            std::vector<cplx> b = random_vector(n, rng);
            std::vector<cplx> x = s.exact(b, transposed);
            double skeel = 0, comp = 0, xmax = 0;
            for (const cplx &v : x)
                xmax = std::max(xmax, cabs1(v));
            for (int i = 0; i < n; i++) {
                double sk = 0, cw = 0;
                for (int k = 0; k < n; k++) {
                    double rowsum = 0, w = cabs1(b[k]);
                    for (int j = 0; j < n; j++) {
                        rowsum += cabs1(at(k, j));
                        w += cabs1(at(k, j)) * cabs1(x[j]);
                    }
                    sk += cabs1(inv[k][i]) * rowsum;
                    cw += cabs1(inv[k][i]) * w;
                }
                skeel = std::max(skeel, sk);
                comp = std::max(comp, cw / std::max(cabs1(x[i]), kNegligibleUnknown * xmax));
            }
            int column;
            double est = s.refinement.skeel_condition(transposed, f, &column);
            EXPECT_LE(est, skeel * (1 + 1e-9));
            EXPECT_GE(est, skeel / 3);
            double cest = s.refinement.componentwise_condition(x.data(), b.data(), transposed, f);
            EXPECT_LE(cest, comp * (1 + 1e-9));
            EXPECT_GE(cest, comp / 3);
        }
    }
}

}  // namespace
