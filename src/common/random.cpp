// MT19937 with Knuth's seeding, and the distributions the optimisers use.
#include "common/random.h"

#include <cmath>

#include "common/messages.h"

namespace {

constexpr int N = 624;
constexpr int M = 397;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;
constexpr uint32_t mag01[2] = {0x0u, 0x9908b0dfu};
constexpr int MAXPARAM = 100;

uint32_t mt[N];
// Doubles as the state flag: below N words remain, N asks for a new block, N + 1 asks for seeding
// first.
int mti = N + 1;  // N + 1: never seeded
uint32_t seeded = 0;
int iset = 0;
double gset = 0;

uint32_t genrand()
{
    uint32_t y;
    // The whole block of N words is renewed at once and then handed out one by one.
    if (mti >= N) {
        if (mti == N + 1)
            frandseed(4357);
        int k;
        for (k = 0; k < N - M; k++) {
            y = (mt[k] & kUpperMask) | (mt[k + 1] & kLowerMask);
            mt[k] = mt[k + M] ^ (y >> 1) ^ mag01[y & 0x1];
        }
        // The word M places ahead now lies past the end, so the index wraps to words already
        // renewed in this pass.
        for (; k < N - 1; k++) {
            y = (mt[k] & kUpperMask) | (mt[k + 1] & kLowerMask);
            mt[k] = mt[k + (M - N)] ^ (y >> 1) ^ mag01[y & 0x1];
        }
        y = (mt[N - 1] & kUpperMask) | (mt[0] & kLowerMask);
        mt[N - 1] = mt[M - 1] ^ (y >> 1) ^ mag01[y & 0x1];
        mti = 0;
    }
    y = mt[mti++];
    // Tempering changes only the returned value; the stored state stays as it is.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

}  // namespace

void frandseed(uint32_t seed)
{
    seeded = seed;
    for (int i = 0; i < N; i++) {
        // Each word joins the upper halves of two successive congruential values, whose low bits
        // are far less random; the arithmetic relies on unsigned wraparound at 32 bits.
        mt[i] = seed & 0xffff0000u;
        seed = 69069 * seed + 1;
        mt[i] |= (seed & 0xffff0000u) >> 16;
        seed = 69069 * seed + 1;
    }
    mti = N;
}

double frand()
{
    return genrand() * 2.3283064365386963e-10;  // 2^-32
}

int irand(int n)
{
    int r;
    do {
        // Truncation picks the integer: a draw of 0.7 with n = 5 gives 3.5, hence 3. With n = 0
        // the loop would never end.
        r = static_cast<int>(genrand() * 2.3283064365386963e-10 * n);
    } while (r >= n);
    return r;
}

double nrand(double mean, double sdev)
{
    if (iset) {
        iset = 0;
        // The cached deviate has mean 0 and deviation 1, so it takes the parameters of this call,
        // not those of the call that made it.
        return sdev * gset + mean;
    }
    double p, q, r;
    do {
        p = 2.0 * frand() - 1.0;
        q = 2.0 * frand() - 1.0;
        r = p * p + q * q;
    } while (r >= 1.0 || r < 1e-8);
    double f = sqrt(-2.0 * log(r) / r);
    gset = p * f;
    iset = 1;
    return sdev * q * f + mean;
}

void rndperm(int *values, int n)
{
    KES_CHECK(n <= MAXPARAM);
    int left[MAXPARAM];
    for (int i = 0; i < n; i++)
        left[i] = i;
    int nleft = n;
    for (int i = 0; i < n; i++) {
        int k = irand(nleft);
        values[i] = left[k];
        // Closing the gap keeps the unused numbers in front: from 0 1 2, k = 1 takes 1 and leaves
        // 0 2.
        for (int j = k; j < nleft - 1; j++)
            left[j] = left[j + 1];
        nleft--;
    }
}

void random_reset()
{
    // The old state words may stay, because this value forces seeding before the next draw.
    mti = N + 1;
    iset = 0;
    gset = 0;
    seeded = 0;
}

uint32_t random_seed()
{
    return seeded;
}
