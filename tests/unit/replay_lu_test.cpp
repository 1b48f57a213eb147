#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "circuit/klu_lu.h"
#include "circuit/replay_lu.h"
#include "common/random.h"

namespace {

// The replay and KLU factor the same matrix in the same order with
// differently ordered sums, so their solutions agree to rounding errors
// amplified by the condition of the (random, moderately conditioned) test
// matrices.
constexpr double kAgreeTol = 1e-9;

// A square matrix in compressed-column form with pointers to its values,
// as SparseMatrix hands it over.
struct Csc {
    int n = 0;
    std::vector<int> Ap, Ai;
    std::vector<cplx> Ax;
    std::vector<const cplx *> src;

    explicit Csc(const std::map<std::pair<int, int>, cplx> &entries, int size) : n(size)
    {
        std::vector<std::vector<std::pair<int, cplx>>> cols(n);
        for (const auto &e : entries)
            cols[e.first.second].push_back({e.first.first, e.second});
        Ap.push_back(0);
        for (auto &c : cols) {
            std::sort(c.begin(), c.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
            for (auto &e : c) {
                Ai.push_back(e.first);
                Ax.push_back(e.second);
            }
            Ap.push_back(static_cast<int>(Ai.size()));
        }
        for (const cplx &v : Ax)
            src.push_back(&v);
    }

    std::vector<cplx> multiply(const std::vector<cplx> &x, bool transposed) const
    {
        std::vector<cplx> b(n);
        for (int j = 0; j < n; j++)
            for (int p = Ap[j]; p < Ap[j + 1]; p++) {
                if (transposed)
                    b[j] += Ax[p] * x[Ai[p]];
                else
                    b[Ai[p]] += Ax[p] * x[j];
            }
        return b;
    }
};

cplx random_value()
{
    return cplx(2 * frand() - 1, 2 * frand() - 1);
}

// A random pattern in the shape of circuit matrices: a branch-like part
// with diagonal entries and +-1 couplings, and rows with no diagonal entry
// at all, so that KLU has to pivot off the diagonal.  Values random.
std::map<std::pair<int, int>, cplx> random_matrix(int n, int per_column)
{
    std::map<std::pair<int, int>, cplx> m;
    for (int j = 0; j < n; j++) {
        if (j % 3 != 2)
            m[{j, j}] = random_value() + cplx(2, 0);
        // Couple j with a neighbour both ways, as an element couples its
        // branch row with a node row: the pattern stays regular.
        int k = (j + 1 + irand(3)) % n;
        m[{j, k}] = 1.0;
        m[{k, j}] = -1.0;
        for (int e = 0; e < per_column; e++)
            m[{irand(n), j}] = random_value();
    }
    return m;
}

// Blocks of four coupled both ways, each block also reading the one before
// (one way only): KLU's block-triangular form finds one diagonal block per
// stage, as in a chain of op-amp stages.
std::map<std::pair<int, int>, cplx> chained_blocks(int n, int)
{
    std::map<std::pair<int, int>, cplx> m;
    for (int j = 0; j < n; j++) {
        int base = j - j % 4;
        m[{j, j}] = random_value() + cplx(2, 0);
        int k = base + (j - base + 1) % 4;
        if (k < n) {
            m[{j, k}] = 1.0;
            m[{k, j}] = -1.0;
        }
        if (base >= 4)
            m[{j, base - 4 + irand(4)}] = random_value();
    }
    return m;
}

double max_rel_diff(const std::vector<cplx> &a, const std::vector<cplx> &b)
{
    double scale = 0, diff = 0;
    for (size_t i = 0; i < a.size(); i++) {
        scale = std::max(scale, std::abs(b[i]));
        diff = std::max(diff, std::abs(a[i] - b[i]));
    }
    return diff / scale;
}

struct RandomCase {
    const char *name;
    int n, per_column;
    uint32_t seed;
    KluOrdering ordering;
    std::map<std::pair<int, int>, cplx> (*generate)(int n, int per_column) = random_matrix;
    int min_blocks = 1;  // the case is meant to give at least this many blocks
};

void PrintTo(const RandomCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReplayLuRandom : public ::testing::TestWithParam<RandomCase> {};

// The replay, compiled for KLU's pivot order, must reproduce KLU's
// solutions (plain and transposed) for the values of the ordering and for
// new values of the same pattern, refactored with the kept order.
TEST_P(ReplayLuRandom, AgreesWithKluOnNewValues)
{
    const RandomCase &c = GetParam();
    frandseed(c.seed);
    int agreed = 0;
    for (int trial = 0; trial < 10; trial++) {
        Csc a(c.generate(c.n, c.per_column), c.n);
        KluLu klu;
        ASSERT_EQ(klu.analyze(a.n, a.Ap.data(), a.Ai.data(), c.ordering), kLuOk);
        ASSERT_GE(klu.blocks(), c.min_blocks);
        if (klu.factor(a.Ax.data()) != kLuOk)
            continue;  // a random matrix may be singular
        ReplayLu replay;
        replay.compile(a.n, a.Ap.data(), a.Ai.data(), a.src.data(), klu.row_order(),
                       klu.col_order(), klu.row_scale(), klu.blocks(), klu.block_bounds());
        for (int refill = 0; refill < 4; refill++) {
            if (refill > 0) {
                // New values: every entry perturbed by up to 10 %.
                for (cplx &v : a.Ax)
                    v *= cplx(1, 0) + 0.1 * random_value();
                if (klu.refactor(a.Ax.data()) != kLuOk)
                    continue;
            }
            // With the values KLU chose the order for, the replay must take
            // it; with new values it may refuse.
            if (refill == 0)
                ASSERT_TRUE(replay.factor()) << "trial " << trial;
            else if (!replay.factor())
                continue;
            agreed++;
            std::vector<cplx> b(a.n);
            for (cplx &v : b)
                v = random_value();
            for (bool transposed : {false, true}) {
                std::vector<cplx> x = b, y = b;
                if (transposed) {
                    replay.solve_transposed(x.data());
                    klu.solve_transposed(y.data());
                } else {
                    replay.solve(x.data());
                    klu.solve(y.data());
                }
                EXPECT_LT(max_rel_diff(x, y), kAgreeTol)
                    << "trial " << trial << " refill " << refill << " transposed " << transposed;
                // And it solves the system: the residual is small too.
                EXPECT_LT(max_rel_diff(a.multiply(x, transposed), b), kAgreeTol);
            }
        }
    }
    // The cases are built so that most trials factor: a replay that always
    // refused would otherwise pass.
    EXPECT_GE(agreed, 20);
}

INSTANTIATE_TEST_SUITE_P(Patterns, ReplayLuRandom,
                         ::testing::Values(
                             RandomCase{"Tiny", 4, 1, 11u, KluOrdering::kAmd},
                             RandomCase{"Small", 20, 1, 12u, KluOrdering::kAmd},
                             RandomCase{"Medium", 80, 1, 13u, KluOrdering::kAmd},
                             RandomCase{"DenserMedium", 60, 3, 14u, KluOrdering::kAmd},
                             RandomCase{"CircuitSize", 250, 1, 15u, KluOrdering::kAmd},
                             RandomCase{"SmallDissected", 20, 1, 22u, KluOrdering::kNestedDissection},
                             RandomCase{"DenserDissected", 60, 3, 24u, KluOrdering::kNestedDissection},
                             RandomCase{"CircuitSizeDissected", 250, 1, 25u,
                                        KluOrdering::kNestedDissection},
                             RandomCase{"ChainedBlocks", 40, 0, 31u, KluOrdering::kAmd,
                                        chained_blocks, 10},
                             RandomCase{"ChainedBlocksDissected", 120, 0, 32u,
                                        KluOrdering::kNestedDissection, chained_blocks, 30}),
                         [](const auto &info) { return std::string(info.param.name); });

// The branch and node rows of an RC ladder, as the circuit layer builds
// them, at scaled angular frequency w: the rows of the capacitors grow
// large at low frequencies, so KLU's row scaling spans decades.
std::map<std::pair<int, int>, cplx> rc_ladder(int nodes, double w)
{
    const int nr = nodes - 1, nc = (nodes - 1) / 2, ncomp = nr + nc;
    std::map<std::pair<int, int>, cplx> m;
    auto branch = [&](int k, int n1, int n2, cplx z) {
        m[{k, k}] = z;
        m[{k, ncomp + n1}] = -1.0;
        m[{ncomp + n1, k}] = -1.0;
        if (n2 >= 0) {
            m[{k, ncomp + n2}] = 1.0;
            m[{ncomp + n2, k}] = 1.0;
        }
    };
    for (int i = 0; i < nc; i++)
        branch(i, 2 * (i + 1), -1, cplx(0, -1 / w));
    for (int i = 0; i < nr; i++)
        branch(nc + i, i, i + 1, 1.0);
    const int s = ncomp + nodes;
    m[{ncomp, s}] = 1.0;
    m[{s, ncomp}] = 1.0;
    m[{s, s}] = 0.0;
    return m;
}

TEST(ReplayLu, TakesThePivotsKluChoseForTheSameValues)
{
    for (KluOrdering ordering : {KluOrdering::kAmd, KluOrdering::kNestedDissection})
        for (double w : {1e-6, 1e-3, 1.0, 1e3, 1e6}) {
            const int nodes = 31, n = (nodes - 1) + (nodes - 1) / 2 + nodes + 1;
            Csc a(rc_ladder(nodes, w), n);
            KluLu klu;
            ASSERT_EQ(klu.analyze(a.n, a.Ap.data(), a.Ai.data(), ordering), kLuOk);
            ASSERT_EQ(klu.factor(a.Ax.data()), kLuOk);
            ReplayLu replay;
            replay.compile(a.n, a.Ap.data(), a.Ai.data(), a.src.data(), klu.row_order(),
                           klu.col_order(), klu.row_scale(), klu.blocks(), klu.block_bounds());
            EXPECT_TRUE(replay.factor()) << "w " << w;
        }
}

// A fixture with the 2x2 matrix [[d, 1], [1, 1]]: ordered with d = 1,
// where the diagonal pivots are fine.
class ReplayLuTwoByTwo : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::map<std::pair<int, int>, cplx> m = {
            {{0, 0}, 1.0}, {{0, 1}, 1.0}, {{1, 0}, 1.0}, {{1, 1}, 2.0}};
        a = std::make_unique<Csc>(m, 2);
        const int order[] = {0, 1};
        const double scale[] = {1, 2};
        const int one_block[] = {0, 2};
        replay.compile(2, a->Ap.data(), a->Ai.data(), a->src.data(), order, order, scale, 1,
                       one_block);
        ASSERT_TRUE(replay.factor());
    }
    cplx &d() { return a->Ax[0]; }  // (0, 0) comes first in column 0

    std::unique_ptr<Csc> a;
    ReplayLu replay;
};

// The compiled steps point into the object's arrays: a copy would share
// them with the original and use them after the original is gone.
static_assert(!std::is_copy_constructible<ReplayLu>::value, "ReplayLu must not be copied");
static_assert(!std::is_copy_assignable<ReplayLu>::value, "ReplayLu must not be copied");

TEST_F(ReplayLuTwoByTwo, MovedReplayWorksAfterTheOriginalIsGone)
{
    // Moved out of a scope whose object is destroyed, then moved again by
    // assignment over a compiled one: the steps must follow the arrays
    // (the sanitizer build sees any use of the freed original).
    ReplayLu kept;
    {
        ReplayLu moved(std::move(replay));
        ReplayLu other;
        const int order[] = {1, 0};
        const double scale[] = {1, 1};
        const int one_block[] = {0, 2};
        other.compile(2, a->Ap.data(), a->Ai.data(), a->src.data(), order, order, scale, 1,
                      one_block);
        kept = std::move(other);
        kept = std::move(moved);
    }
    d() = 3.0;  // [[3, 1], [1, 2]], x = (1, 2): b = (5, 5)
    ASSERT_TRUE(kept.factor());
    std::vector<cplx> x = {5.0, 5.0};
    kept.solve(x.data());
    EXPECT_LT(std::abs(x[0] - 1.0), 1e-15);
    EXPECT_LT(std::abs(x[1] - 2.0), 1e-15);
    std::vector<cplx> y = {5.0, 5.0};  // symmetric: the same for A^T
    kept.solve_transposed(y.data());
    EXPECT_LT(std::abs(y[0] - 1.0), 1e-15);
    EXPECT_LT(std::abs(y[1] - 2.0), 1e-15);
}

TEST_F(ReplayLuTwoByTwo, SolvesWithTheCompiledOrder)
{
    std::vector<cplx> x = {3.0, 5.0};  // x = (1, 2)
    replay.solve(x.data());
    EXPECT_LT(std::abs(x[0] - 1.0), 1e-15);
    EXPECT_LT(std::abs(x[1] - 2.0), 1e-15);
}

TEST_F(ReplayLuTwoByTwo, RefusesAMultiplierBeyondTheBound)
{
    // The multiplier is 1/d in the compiled row scaling (rows 1 and 2).
    d() = 2.0 / (kMaxMultiplier * 0.5);
    EXPECT_TRUE(replay.factor());
    d() = 0.5 / (kMaxMultiplier * 2);
    EXPECT_FALSE(replay.factor());
}

TEST_F(ReplayLuTwoByTwo, RefusesASuspectPivot)
{
    // With d = 1 the second pivot is a11 - 1: zero, or a cancellation
    // residue far below its column.
    d() = 1.0;
    a->Ax[3] = 1.0;
    EXPECT_FALSE(replay.factor());
    a->Ax[3] = 1.0 + 1e-13;
    EXPECT_FALSE(replay.factor());
    a->Ax[3] = 1.0 + 1e-6;
    EXPECT_TRUE(replay.factor());
    d() = 0.0;  // a zero first pivot
    EXPECT_FALSE(replay.factor());
}

TEST_F(ReplayLuTwoByTwo, RefusesInfiniteAndNaNValues)
{
    const cplx bad[] = {cplx(HUGE_VAL, 0), cplx(0, -HUGE_VAL), cplx(NAN, 0), cplx(0, NAN)};
    for (int pos = 0; pos < 4; pos++)
        for (cplx value : bad) {
            cplx keep = a->Ax[pos];
            a->Ax[pos] = value;
            EXPECT_FALSE(replay.factor()) << "position " << pos << " value " << value;
            a->Ax[pos] = keep;
        }
    EXPECT_TRUE(replay.factor());
}

}  // namespace
