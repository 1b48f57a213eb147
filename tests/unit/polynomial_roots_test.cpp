#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "root/polynomial_roots.h"

namespace {

using cplx = std::complex<double>;
using lcplx = std::complex<long double>;

// Coefficients, highest power first, of lead * prod (x - r) over the given
// roots (complex roots must come with their conjugates), multiplied out in
// extended precision so that the test polynomial itself is accurate.
std::vector<double> from_roots(const std::vector<cplx> &roots, double lead = 1)
{
    std::vector<lcplx> c{lcplx(lead, 0)};
    for (cplx r : roots) {
        std::vector<lcplx> next(c.size() + 1, lcplx(0, 0));
        for (size_t k = 0; k < c.size(); k++) {
            next[k] += c[k];
            next[k + 1] -= c[k] * lcplx(r.real(), r.imag());
        }
        c = next;
    }
    std::vector<double> out;
    for (const lcplx &x : c)
        out.push_back(static_cast<double>(x.real()));
    return out;
}

struct Found {
    int fail = 0;
    int degree = 0;
    std::vector<cplx> roots;
};

Found solve(const std::vector<double> &op, int degree)
{
    Found r;
    std::vector<double> re(std::max(degree, 1)), im(std::max(degree, 1));
    r.degree = degree;
    rpoly_(op.data(), &r.degree, re.data(), im.data(), &r.fail);
    for (int i = 0; i < r.degree && i < degree; i++)
        r.roots.emplace_back(re[i], im[i]);
    return r;
}

// Every expected root is matched by a different found root within
// tol * max(1, |root|).
void expect_roots(const std::vector<cplx> &want, std::vector<cplx> got, double tol)
{
    ASSERT_EQ(got.size(), want.size());
    for (cplx w : want) {
        auto best = std::min_element(got.begin(), got.end(), [w](cplx a, cplx b) {
            return std::abs(a - w) < std::abs(b - w);
        });
        EXPECT_LE(std::abs(*best - w), tol * std::max(1.0, std::abs(w)))
            << "root " << w << " found as " << *best;
        got.erase(best);
    }
}

struct KnownCase {
    const char *name;
    std::vector<cplx> roots;
    double tol;  // multiple roots are found only to about eps^(1/m)
};

void PrintTo(const KnownCase &c, std::ostream *os) { *os << c.name; }

class RpolyKnownRoots : public ::testing::TestWithParam<KnownCase> {};

TEST_P(RpolyKnownRoots, RecoversTheRootsThePolynomialWasBuiltFrom)
{
    const KnownCase &c = GetParam();
    std::vector<double> op = from_roots(c.roots, 2.5);
    Found r = solve(op, static_cast<int>(c.roots.size()));
    EXPECT_EQ(r.fail, 0);
    EXPECT_EQ(r.degree, static_cast<int>(c.roots.size()));
    expect_roots(c.roots, r.roots, c.tol);
}

const cplx j(0, 1);

INSTANTIATE_TEST_SUITE_P(
    Cases, RpolyKnownRoots,
    ::testing::Values(
        KnownCase{"one_real_root", {-3.0}, 1e-14},
        KnownCase{"real_roots", {1.0, -2.0, 3.5, -0.25}, 1e-12},
        KnownCase{"complex_pairs", {-1.0 + 2.0 * j, -1.0 - 2.0 * j, 0.5 + 0.1 * j, 0.5 - 0.1 * j, 4.0},
                  1e-12},
        KnownCase{"roots_on_the_imaginary_axis", {3.0 * j, -3.0 * j, 1.0}, 1e-12},
        KnownCase{"double_root", {2.0, 2.0, -1.0}, 1e-7},
        KnownCase{"triple_root", {-1.5, -1.5, -1.5, 4.0}, 1e-4},
        KnownCase{"double_complex_pair", {1.0 + j, 1.0 - j, 1.0 + j, 1.0 - j}, 1e-6},
        KnownCase{"cluster", {1.0, 1.001, 1.002, -5.0}, 1e-8},
        // A fourth-order Butterworth low-pass at 10 kHz in s (rad/s): the
        // coefficients span 20 decades.
        KnownCase{"butterworth_in_rad_per_s",
                  {6.2832e4 * std::exp(j * (M_PI * 5 / 8)), 6.2832e4 * std::exp(-j * (M_PI * 5 / 8)),
                   6.2832e4 * std::exp(j * (M_PI * 7 / 8)), 6.2832e4 * std::exp(-j * (M_PI * 7 / 8))},
                  1e-12},
        // Roots spread over twelve decades.
        KnownCase{"widely_spread", {-1e-6, -1e-3, -1.0, -1e3, -1e6}, 1e-10},
        KnownCase{"roots_at_the_origin", {0.0, 0.0, -2.0, 3.0}, 1e-12}));

TEST(Rpoly, FindsTheHundredRootsOfUnity)
{
    std::vector<double> op(101, 0.0);
    op[0] = 1;
    op[100] = -1;
    Found r = solve(op, 100);
    ASSERT_EQ(r.fail, 0);
    std::vector<cplx> want;
    for (int k = 0; k < 100; k++)
        want.push_back(std::polar(1.0, 2 * M_PI * k / 100));
    expect_roots(want, r.roots, 1e-12);
}

TEST(Rpoly, FindsThePolesOfAFortiethOrderDigitalFilter)
{
    // Twenty pole pairs of a digital filter in z, radius 0.9 .. 0.99.
    std::vector<cplx> want;
    for (int k = 0; k < 20; k++) {
        cplx r = std::polar(0.9 + 0.09 * k / 19.0, M_PI * (k + 0.5) / 20.0);
        want.push_back(r);
        want.push_back(std::conj(r));
    }
    Found r = solve(from_roots(want), 40);
    ASSERT_EQ(r.fail, 0);
    expect_roots(want, r.roots, 1e-9);
}

TEST(Rpoly, SolvesDegreeOneHundredWithBackwardErrorAtRoundingLevel)
{
    // Fifty pairs near the unit circle.  The roots of the rounded
    // coefficients may lie far from the chosen ones (a polynomial of
    // degree 100 is ill-conditioned), so the test is that the found roots
    // are roots of the polynomial given: |p(z)| is at rounding level of
    // sum |a_k| |z|^k.
    std::vector<cplx> want;
    for (int k = 0; k < 50; k++) {
        cplx r = std::polar(1.0 + 0.05 * std::sin(1.7 * k), M_PI * (k + 0.5) / 50.0);
        want.push_back(r);
        want.push_back(std::conj(r));
    }
    std::vector<double> op = from_roots(want, 0.125);
    Found r = solve(op, 100);
    ASSERT_EQ(r.fail, 0);
    ASSERT_EQ(r.degree, 100);
    for (cplx z : r.roots) {
        lcplx p(0, 0), lz(z.real(), z.imag());
        long double scale = 0, az = std::abs(lz);
        for (double a : op) {
            p = p * lz + static_cast<long double>(a);
            scale = scale * az + std::fabs(static_cast<long double>(a));
        }
        EXPECT_LE(static_cast<double>(std::abs(p) / scale), 1e-14) << z;
    }
}

TEST(Rpoly, ReturnsConjugatePairsInNeighbouringEntries)
{
    Found r = solve(from_roots({-1.0 + 2.0 * j, -1.0 - 2.0 * j, 3.0 + j, 3.0 - j, 7.0}), 5);
    ASSERT_EQ(r.fail, 0);
    for (size_t i = 0; i < r.roots.size(); i++) {
        if (r.roots[i].imag() > 0) {
            ASSERT_LT(i + 1, r.roots.size());
            EXPECT_EQ(r.roots[i + 1], std::conj(r.roots[i]));
            i++;
        } else {
            EXPECT_EQ(r.roots[i].imag(), 0.0);
        }
    }
}

TEST(Rpoly, ReportsFailureForBadInput)
{
    struct Bad {
        const char *name;
        std::vector<double> op;
        int degree;
    };
    const Bad cases[] = {
        {"zero_leading_coefficient", {0.0, 1.0, 2.0}, 2},
        {"not_a_number", {1.0, NAN, 2.0}, 2},
        {"infinite", {1.0, 2.0, INFINITY}, 2},
        {"degree_above_100", std::vector<double>(102, 1.0), 101},
        {"negative_degree", {1.0}, -1},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.name);
        int degree = c.degree;
        std::vector<double> re(110), im(110);
        int fail = 0;
        rpoly_(c.op.data(), &degree, re.data(), im.data(), &fail);
        EXPECT_NE(fail, 0);
        EXPECT_EQ(degree, 0);
    }
}

TEST(Rpoly, DegreeZeroHasNoRoots)
{
    std::vector<double> op{4.0};
    Found r = solve(op, 0);
    EXPECT_EQ(r.fail, 0);
    EXPECT_EQ(r.degree, 0);
}

}  // namespace
