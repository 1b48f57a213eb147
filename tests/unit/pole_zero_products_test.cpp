/*
 * Checks that poleprod and zeroprod expand the poles and zeros in the global root into polynomials
 * in s, lowest power first. Each test resets the globals, appends roots with add and then calls
 * the two functions, which read their input from root. The ratio of the products is compared with
 * compute_one_root over six decades of frequency, with and without a frequency factor and extra
 * coefficient polynomials. Further tests pin single coefficients, the lengths at full size and the
 * fatal message for a bad root kind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "circuit/circuit.h"
#include "root/pole_zero_products.h"
#include "root/root_record.h"
#include "root/root_response.h"
#include "test_support.h"

namespace {

using lcplx = std::complex<long double>;

// Horner's scheme from the highest power down: for p = {1, 2, 3} it forms (3s + 2)s + 1. n is the
// number of coefficients, not the degree.
lcplx eval_s(const std::vector<long double> &p, int n, lcplx s)
{
    lcplx v(0, 0);
    for (int k = n - 1; k >= 0; k--)
        v = v * s + p[k];
    return v;
}

// Appends at count and advances it through the reference, so list and count must belong together
// and the list must have room.
void add(PoleZero *list, int &count, int d, double f, double q, int sign)
{
    PoleZero &pz = list[count++];
    pz.d = d;
    pz.f = f;
    pz.q = q;
    pz.sign = sign;
}

// Poles and zeros of both kinds and both half-planes.
void set_mixed_roots()
{
    reset_globals();
    root.rmode = 1;
    // The d values add up to degree 6 for the poles and 5 for the zeros, hence 7 and 6
    // coefficients.
    add(root.pole, root.npole, 1, 150, 0, 1);
    add(root.pole, root.npole, 2, 2000, 0.7, 1);
    add(root.pole, root.npole, 2, 12000, 8, 1);
    add(root.pole, root.npole, 1, 40000, 0, -1);
    add(root.zero, root.nzero, 1, 900, 0, -1);
    add(root.zero, root.nzero, 2, 5000, 3, -1);
    add(root.zero, root.nzero, 2, 20, 0.3, 1);
    root.factor = 3.5;
    root.factorsign = -1;
    root.delay = 1e-5;
}

// (factor x zero product) / (pole product) at s = j 2 pi f against the
// evaluation, with the delay divided out.
void expect_products_match_response(double tol)
{
    std::vector<long double> zp, pp;
    const int nz = zeroprod(zp), np = poleprod(pp);
    ASSERT_EQ(static_cast<int>(zp.size()), nz);
    ASSERT_EQ(static_cast<int>(pp.size()), np);
    for (int i = 0; i <= 60; i++) {
        const double f = std::pow(10.0, -1 + 0.1 * i);  // 0.1 Hz .. 100 kHz
        const lcplx s(0, 2 * M_PIl * f);
        lcplx h = static_cast<long double>(root.factorsign * root.factor) * eval_s(zp, nz, s) /
                  eval_s(pp, np, s);
        std::complex<double> v = compute_one_root(f);
        // The response carries the delay as a phase, which no polynomial can hold, so the opposite
        // rotation removes it. The delay sees f / ffactor: at 250 Hz and a factor of 2.5 it turns
        // by the phase of 100 Hz. The polynomials take the unscaled f because the factor is
        // already in their coefficients.
        if (root.delay != 0)
            v *= std::polar(1.0, 2 * M_PI * f / root.ffactor * root.delay);
        const std::complex<double> hd(static_cast<double>(h.real()),
                                      static_cast<double>(h.imag()));
        // Relative to the response, whose size varies widely over the sweep.
        EXPECT_LE(std::abs(hd - v), tol * std::abs(v)) << "at " << f << " Hz";
    }
}

TEST(PoleZeroProducts, RatioEqualsTheResponseWithoutDelay)
{
    set_mixed_roots();
    expect_products_match_response(1e-12);
}

TEST(PoleZeroProducts, FrequencyFactorScalesTheRoots)
{
    set_mixed_roots();
    root.ffactor = 2.5;
    expect_products_match_response(1e-12);
}

TEST(PoleZeroProducts, IncludeTheCoefficientPolynomials)
{
    set_mixed_roots();
    root.a[0] = 2;
    root.a[2] = 1e-8;  // 2 + 1e-8 s^2
    // Counts coefficients up to the highest power, including the zero one for s.
    root.na = 3;
    root.b[0] = 1;
    root.b[1] = 1e-4;
    root.nb = 2;
    expect_products_match_response(1e-12);
    std::vector<long double> p;
    EXPECT_EQ(zeroprod(p), 6 + 3 - 1);
    EXPECT_EQ(poleprod(p), 7 + 2 - 1);
}

TEST(PoleZeroProducts, SingleRootsExpandToTheirFactors)
{
    reset_globals();
    // With w = 2 pi 1000 the pole gives 1 + s/w and the zero pair 1 - s/(2w) + s^2/w^2; sign
    // affects only the term in s.
    add(root.pole, root.npole, 1, 1000, 0, 1);
    add(root.zero, root.nzero, 2, 1000, 2, -1);
    std::vector<long double> p;
    ASSERT_EQ(poleprod(p), 2);
    EXPECT_EQ(p[0], 1.0L);
    EXPECT_DOUBLE_EQ(static_cast<double>(p[1]), 1 / (2 * M_PI * 1000));
    // p still holds the pole product, so zeroprod has to replace the contents, not append.
    ASSERT_EQ(zeroprod(p), 3);
    EXPECT_EQ(p[0], 1.0L);
    EXPECT_DOUBLE_EQ(static_cast<double>(p[1]), -1 / (2 * M_PI * 1000 * 2));
    EXPECT_DOUBLE_EQ(static_cast<double>(p[2]), 1 / std::pow(2 * M_PI * 1000, 2));
}

TEST(PoleZeroProducts, TwentyPairsGiveFortyOneCoefficientsAndFullCoefficientsFit)
{
    reset_globals();
    for (int i = 0; i < MAXPOLE; i++)
        add(root.pole, root.npole, 2, 100.0 * (i + 1), 0.6, 1);
    std::vector<long double> p;
    EXPECT_EQ(poleprod(p), 41);
    for (int i = 0; i < MAXCOEF; i++)
        root.b[i] = 1;
    // Multiplying 41 by MAXCOEF coefficients gives 41 + MAXCOEF - 1, the longest product, which
    // has to equal MAXPROD.
    root.nb = MAXCOEF;
    EXPECT_EQ(poleprod(p), MAXPROD);
    EXPECT_EQ(zeroprod(p), 1);
}

TEST(PoleZeroProducts, BadEntryKindIsFatal)
{
    reset_globals();
    // Only kinds 1 and 2 are used for real roots; 0 and 7 lie on either side of them.
    add(root.pole, root.npole, 0, 100, 0, 1);
    add(root.zero, root.nzero, 7, 100, 0, 1);
    std::vector<long double> p;
    EXPECT_EQ(fatal_text([&] { poleprod(p); }), "poleprod:pzp->d");
    EXPECT_EQ(fatal_text([&] { zeroprod(p); }), "zeroprod:pzp->d");
}

}  // namespace
