// KLU's memory kept and used again: freed blocks come back for the same
// size, contents survive a growing realloc, calloc zeroes, and factoring a
// matrix again and again in new pivot orders takes no new block.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include <SuiteSparse_config.h>

#include "circuit/klu_lu.h"
#include "circuit/klu_memory.h"

namespace {

using cd = std::complex<double>;

class KluMemory : public ::testing::Test {
protected:
    void SetUp() override { klu_memory_install(); }
};

TEST_F(KluMemory, AFreedBlockServesTheNextRequestOfItsSize)
{
    void *a = SuiteSparse_malloc(100, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u);
    std::memset(a, 0x5a, 100);  // all of it usable
    SuiteSparse_free(a);
    const long fresh = klu_memory_fresh_blocks();
    // 100 and 112 bytes round to the same size.
    void *b = SuiteSparse_malloc(112, 1);
    EXPECT_EQ(b, a);
    EXPECT_EQ(klu_memory_fresh_blocks(), fresh);
    // Another size needs a block of its own.
    void *c = SuiteSparse_malloc(4000, 1);
    EXPECT_NE(c, a);
    EXPECT_EQ(klu_memory_fresh_blocks(), fresh + 1);
    SuiteSparse_free(b);
    SuiteSparse_free(c);
}

TEST_F(KluMemory, ReallocKeepsTheContentsAndCallocZeroes)
{
    int ok = 0;
    auto *p = static_cast<unsigned char *>(SuiteSparse_malloc(40, 1));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 40; i++)
        p[i] = static_cast<unsigned char>(i + 1);
    // Shrinking keeps the block; growing moves the contents.
    EXPECT_EQ(SuiteSparse_realloc(10, 40, 1, p, &ok), p);
    EXPECT_TRUE(ok);
    auto *q = static_cast<unsigned char *>(SuiteSparse_realloc(5000, 40, 1, p, &ok));
    ASSERT_TRUE(ok);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(q[i], i + 1) << i;
    SuiteSparse_free(q);

    // A block used before comes back zeroed from calloc.
    auto *d = static_cast<unsigned char *>(SuiteSparse_malloc(256, 1));
    std::memset(d, 0xff, 256);
    SuiteSparse_free(d);
    auto *z = static_cast<unsigned char *>(SuiteSparse_calloc(64, 4));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(z[i], 0) << i;
    SuiteSparse_free(z);

    // A size that cannot be represented is refused, not wrapped around.
    EXPECT_EQ(SuiteSparse_calloc(SIZE_MAX / 2, 4), nullptr);
}

TEST_F(KluMemory, FactoringAgainInNewOrdersTakesNoNewBlock)
{
    // A tridiagonal matrix whose diagonal shrinks below its neighbours at
    // the second set of values, so that partial pivoting swaps rows there.
    const int n = 30;
    std::vector<int> Ap(n + 1), Ai;
    for (int j = 0; j < n; j++) {
        Ap[j] = static_cast<int>(Ai.size());
        for (int i = std::max(0, j - 1); i <= std::min(n - 1, j + 1); i++)
            Ai.push_back(i);
    }
    Ap[n] = static_cast<int>(Ai.size());
    auto values = [&](double diag) {
        std::vector<cd> Ax;
        for (int j = 0; j < n; j++)
            for (int i = std::max(0, j - 1); i <= std::min(n - 1, j + 1); i++)
                Ax.push_back(i == j ? cd(diag, 0.1 * j) : cd(1, -0.5));
        return Ax;
    };
    const std::vector<cd> a = values(4), b = values(1e-3);
    KluLu lu;
    ASSERT_EQ(lu.analyze(n, Ap.data(), Ai.data()), kLuOk);
    ASSERT_EQ(lu.factor(a.data()), kLuOk);
    ASSERT_EQ(lu.factor(b.data()), kLuOk);
    const long fresh = klu_memory_fresh_blocks();
    for (int k = 0; k < 5; k++) {
        ASSERT_EQ(lu.factor(a.data()), kLuOk);
        ASSERT_EQ(lu.factor(b.data()), kLuOk);
    }
    EXPECT_EQ(klu_memory_fresh_blocks(), fresh);

    // The factors made in kept blocks solve the system.
    std::vector<cd> x(n, cd(1, 0));
    lu.solve(x.data());
    std::vector<cd> y(n, 0);
    for (int j = 0; j < n; j++)
        for (int p = Ap[j]; p < Ap[j + 1]; p++)
            y[Ai[p]] += b[p] * x[j];
    for (int i = 0; i < n; i++)
        EXPECT_LT(std::abs(y[i] - 1.0), 1e-12) << i;
}

}  // namespace
