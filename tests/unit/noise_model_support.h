// Helpers of the noise-generator tests: models from pole and zero lists,
// packed triangles, and relative differences of mpf numbers.
#pragma once

#include <gmpxx.h>

#include <cmath>
#include <vector>

#include "common/pole_zero.h"
#include "common/settings.h"
#include "root/cholesky.h"
#include "root/franklin.h"
#include "root/noise_polynomials.h"

inline PoleZero real_at(double f, int sign = 1)
{
    PoleZero pz;
    pz.d = 1;
    pz.f = f;
    pz.sign = sign;
    return pz;
}

inline PoleZero pair_at(double f, double q, int sign = 1)
{
    PoleZero pz;
    pz.d = 2;
    pz.f = f;
    pz.q = q;
    pz.sign = sign;
    return pz;
}

// The generator model of K * zeros / poles sampled at fsamp, at the
// precision of the settings.
inline NoiseModel model_of(const std::vector<PoleZero> &poles, const std::vector<PoleZero> &zeros,
                           double K, double fsamp)
{
    mpf_set_default_prec(static_cast<mp_bitcnt_t>(in.rnd_mpf_prec));
    std::vector<mpf_class> den = rnd_pzprod(poles.data(), static_cast<int>(poles.size()), nullptr, 0);
    std::vector<mpf_class> num = rnd_pzprod(zeros.data(), static_cast<int>(zeros.size()), nullptr, 0);
    for (mpf_class &x : num)
        x *= K;
    return rnd_franklin(static_cast<int>(den.size()) - 1, den, static_cast<int>(num.size()) - 1, num,
                        1 / fsamp);
}

// log10(|a - b| / |b|) (of |a - b| when b is 0), -1000000 when a == b:
// differences far below the smallest double stay visible.
inline double log10_reldiff(const mpf_class &a, const mpf_class &b)
{
    mpf_class d = abs(a - b);
    if (sgn(b) != 0)
        d /= abs(b);
    if (sgn(d) == 0)
        return -1e6;
    long e = 0;
    const double h = mpf_get_d_2exp(&e, d.get_mpf_t());
    return std::log10(h) + static_cast<double>(e) * std::log10(2.0);
}

// The full n x n matrix L L^T of a packed lower triangle L.
inline std::vector<mpf_class> times_transpose(const std::vector<mpf_class> &L, int n)
{
    std::vector<mpf_class> P(static_cast<size_t>(n) * n, mpf_class(0));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            for (int k = 0; k <= std::min(i, j); k++)
                P[i * n + j] += L[packed(i, k)] * L[packed(j, k)];
    return P;
}

// The product A B of two n x n matrices by rows.
inline std::vector<mpf_class> product(const std::vector<mpf_class> &A, const std::vector<mpf_class> &B,
                                      int n)
{
    std::vector<mpf_class> C(static_cast<size_t>(n) * n, mpf_class(0));
    for (int i = 0; i < n; i++)
        for (int k = 0; k < n; k++)
            for (int j = 0; j < n; j++)
                C[i * n + j] += A[i * n + k] * B[k * n + j];
    return C;
}

inline std::vector<mpf_class> transpose(const std::vector<mpf_class> &A, int n)
{
    std::vector<mpf_class> T(A.size());
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            T[j * n + i] = A[i * n + j];
    return T;
}
