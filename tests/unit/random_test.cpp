/*
 * Checks the shared random generator through fixed sequences, value ranges, statistical moments
 * and replays. The tests draw from one global state, so each sets it before drawing, mostly with
 * frandseed(). random_reset() comes first where a test needs the unseeded state or a fresh start
 * for nrand(), which hands out normal values in pairs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/random.h"

namespace {

TEST(Random, KnownSequencesOfTheGenerator)
{
    struct Case {
        bool seeded;
        uint32_t seed;
        double first[3];
    } cases[] = {
        {true, 4357, {0.6675764776300639, 0.36908387253060937, 0.7248306947294623}},
        // Never seeded: the generator seeds itself with 4357.
        {false, 0, {0.6675764776300639, 0.36908387253060937, 0.7248306947294623}},
        {true, 1, {0.8279834922868758, 0.9342079961206764, 0.051608668407425284}},
    };
    for (const Case &c : cases) {
        // Without this the unseeded case would continue the sequence of the case before it instead
        // of starting its own.
        random_reset();
        if (c.seeded)
            frandseed(c.seed);
        for (double want : c.first)
            EXPECT_DOUBLE_EQ(frand(), want) << "seed " << c.seed;
    }
}

TEST(Random, UniformValuesStayInRange)
{
    frandseed(12345);
    for (int i = 0; i < 2000; i++) {  // more than one regeneration of the state
        double x = frand();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        int k = irand(7);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 7);
    }
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(irand(1), 0);
}

TEST(Random, NormalValuesComeInPairs)
{
    // Replay the polar method on a second generator with the same seed: the
    // first call returns q*f, the second 10 + 2*p*f of the same pair.
    frandseed(99);
    double p, q, r;
    // Points outside the unit circle are rejected, and so is r near 0, where log(r) / r blows up.
    // p must be drawn before q, or the replay pairs the draws differently.
    do {
        p = 2 * frand() - 1;
        q = 2 * frand() - 1;
        r = p * p + q * q;
    } while (r >= 1 || r < 1e-8);
    double f = std::sqrt(-2 * std::log(r) / r);

    random_reset();
    frandseed(99);
    EXPECT_DOUBLE_EQ(nrand(0, 1), q * f);
    // The other mean and deviation show that scaling is applied per call, not when the pair is
    // made.
    EXPECT_DOUBLE_EQ(nrand(10, 2), 10 + 2 * p * f);
}

TEST(Random, NormalValuesHaveTheirMeanAndDeviation)
{
    random_reset();
    frandseed(7);
    const int n = 20000;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; i++) {
        double x = nrand(3, 2);
        sum += x;
        sum2 += x * x;
    }
    double mean = sum / n;
    double sdev = std::sqrt(sum2 / n - mean * mean);
    // The mean of 20000 draws with deviation 2 has a standard error of about 0.014, so 0.05 leaves
    // some 3.5 of them.
    EXPECT_NEAR(mean, 3, 0.05);
    EXPECT_NEAR(sdev, 2, 0.05);
}

TEST(Random, PermutationsHoldEveryIndexOnce)
{
    frandseed(5);
    int one[1] = {-1};
    rndperm(one, 1);
    EXPECT_EQ(one[0], 0);

    std::vector<int> v(100);
    rndperm(v.data(), 100);
    std::vector<int> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(sorted[i], i);
    // The identity would pass the sorted comparison too, so at least one index must have moved.
    bool moved = false;
    for (int i = 0; i < 100; i++)
        moved |= v[i] != i;
    EXPECT_TRUE(moved);
}

TEST(Random, SameSeedSameSequence)
{
    frandseed(2024);
    std::vector<double> a;
    for (int i = 0; i < 5; i++)
        a.push_back(frand());
    frandseed(2024);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(frand(), a[i]);
}

}  // namespace
