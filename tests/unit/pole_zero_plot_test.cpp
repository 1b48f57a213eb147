// Pole-zero maps: roots of root mode's factors and polynomials and of a
// digital filter's coefficients, recovered from known roots; the title
// that marks an unstable filter; and gnuplot drawing the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "circuit/circuit.h"
#include "reader_harness.h"
#include "report/pole_zero_plot.h"
#include "report_support.h"
#include "root/root_record.h"
#include "scratch_dir.h"

namespace {

using cplx = std::complex<double>;

// Sorted by real, then imaginary part, for comparing root sets.
std::vector<cplx> sorted(std::vector<cplx> v)
{
    std::sort(v.begin(), v.end(), [](cplx a, cplx b) {
        return a.real() != b.real() ? a.real() < b.real() : a.imag() < b.imag();
    });
    return v;
}

void expect_roots(const std::vector<cplx> &got, const std::vector<cplx> &want, double tol,
                  const char *what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    const std::vector<cplx> g = sorted(got), w = sorted(want);
    for (size_t i = 0; i < g.size(); i++)
        EXPECT_LT(std::abs(g[i] - w[i]), tol * (1 + std::abs(w[i]))) << what << " " << i << " "
                                                                     << g[i] << " " << w[i];
}

TEST(PoleZeroPlot, FactorRootsAreTheZerosOfTheFactor)
{
    // A pair 1 + s/(w q) + s^2/w^2 has roots whose product is w^2 and whose
    // sum is -w/q (in Hz, s / 2 pi: f^2 and -f/q); a real root sits at -f.
    const struct {
        int kind;
        double f, q;
        int sign;
    } cases[] = {{1, 1000, 0, 1},   {1, 1000, 0, -1},  {2, 1000, 0.7071, 1}, {2, 2e6, 20, 1},
                 {2, 1000, 0.25, 1}, {2, 50, 0.5, 1}, {2, 1000, 3, -1}};
    for (const auto &c : cases) {
        std::vector<cplx> r;
        add_factor_roots(r, c.kind, c.f, c.q, c.sign, 1);
        if (c.kind == 1) {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0], cplx(c.sign > 0 ? -c.f : c.f, 0));
            continue;
        }
        ASSERT_EQ(r.size(), 2u) << c.f << " " << c.q;
        const cplx product = r[0] * r[1], sum = r[0] + r[1];
        EXPECT_NEAR(product.real(), c.f * c.f, 1e-12 * c.f * c.f);
        EXPECT_NEAR(product.imag(), 0, 1e-12 * c.f * c.f);
        EXPECT_NEAR(sum.real(), -c.sign * c.f / c.q, 1e-12 * c.f / c.q);
        EXPECT_NEAR(sum.imag(), 0, 1e-12 * c.f);
    }
    // Nothing for a frequency or quality factor that is not positive.
    std::vector<cplx> none;
    add_factor_roots(none, 1, 0, 0, 1, 1);
    add_factor_roots(none, 2, 1000, 0, 1, 1);
    EXPECT_TRUE(none.empty());
}

TEST(PoleZeroPlot, DigitalFilterRootsRecoveredFromItsCoefficients)
{
    // Poles 0.5 +- 0.5j and 0.9, zeros -1 (twice): the coefficients are the
    // polynomials multiplied out, in z^-1.
    reset_run();
    root.rmode = 2;
    // (1 - z^-1 (0.5+0.5j))(1 - z^-1 (0.5-0.5j))(1 - 0.9 z^-1)
    //   = 1 - 1.9 z^-1 + 1.4 z^-2 - 0.45 z^-3
    root.nb = 4;
    root.b[0] = 1, root.b[1] = -1.9, root.b[2] = 1.4, root.b[3] = -0.45;
    // 0.1 (1 + z^-1)^2: of lower order, so one zero at z = 0 as well.
    root.na = 3;
    root.a[0] = 0.1, root.a[1] = 0.2, root.a[2] = 0.1;
    const PoleZeroMap map = root_pole_zero_map();
    EXPECT_TRUE(map.z_plane);
    expect_roots(map.poles, {cplx(0.5, 0.5), cplx(0.5, -0.5), cplx(0.9, 0)}, 1e-9, "poles");
    expect_roots(map.zeros, {cplx(-1, 0), cplx(-1, 0), cplx(0, 0)}, 1e-6, "zeros");
    double r = 0;
    EXPECT_TRUE(z_stable(map, &r));
    EXPECT_NEAR(r, 0.9, 1e-12);
    EXPECT_EQ(pole_zero_title(map, "flt"),
              "Poles and zeros of 'flt' (z-plane): stable, largest pole radius 0.9");

    // A pole at 1.25: unstable, and the title says so.
    root.nb = 2;
    root.b[1] = -1.25;
    const PoleZeroMap bad = root_pole_zero_map();
    EXPECT_FALSE(z_stable(bad, &r));
    EXPECT_EQ(pole_zero_title(bad, "flt"),
              "Poles and zeros of 'flt' (z-plane): UNSTABLE, largest pole radius 1.25");
}

TEST(PoleZeroPlot, RootModeEntriesAndPolynomialsAtTheFrequencyFactor)
{
    reset_run();
    root.rmode = 1;
    root.npole = 1;
    root.pole[0].d = 2, root.pole[0].f = 1000, root.pole[0].q = 1;
    root.nzero = 1;
    root.zero[0].d = 1, root.zero[0].f = 5000, root.zero[0].sign = -1;
    // b(s) = 1 + s / (2 pi 300): a pole at -300 Hz.
    root.nb = 2;
    root.b[0] = 1, root.b[1] = 1 / (2 * 3.14159265358979323846 * 300);
    root.ffactor = 2;  // every root at twice the frequency
    const PoleZeroMap map = root_pole_zero_map();
    EXPECT_FALSE(map.z_plane);
    const double h = std::sqrt(3) / 2;
    expect_roots(map.poles, {cplx(-1000, 2000 * h), cplx(-1000, -2000 * h), cplx(-600, 0)}, 1e-9,
                 "poles");
    expect_roots(map.zeros, {cplx(10000, 0)}, 1e-12, "zeros");
    EXPECT_EQ(pole_zero_title(map, "lp"), "Poles and zeros of 'lp' (s-plane)");
}

TEST(PoleZeroPlot, GnuplotDrawsTheMapWithoutAComplaint)
{
    ScratchDir dir;
    for (bool z : {false, true}) {
        reset_run();
        const int t = add_terminal("png", "set terminal pngcairo size 500,400\n", "png");
        circ.gnuterm = {t};
        circ.gnufile = {"m.png"};
        circ.ngnuterm = 1;
        PoleZeroMap map;
        map.z_plane = z;
        map.poles = {cplx(-0.3, 0.4), cplx(-0.3, -0.4)};
        if (z)
            map.zeros = {cplx(-1, 0)};  // a map without zeros draws too
        dir.write("m.gnu", written([&](FILE *fp) { write_pole_zero_plot(fp, map, "a_b@c"); }));
        std::string out;
        EXPECT_EQ(dir.run("gnuplot m.gnu 2>&1 < /dev/null", &out), 0);
        EXPECT_EQ(out, "") << z;
        EXPECT_GT(dir.read("m-pz.png").size(), 1000u);
        const std::string file = dir.read("m.gnu");
        EXPECT_EQ(file.find("circle") != std::string::npos, z);
        EXPECT_NE(file.find("set size ratio -1"), std::string::npos);
        EXPECT_NE(file.find("set title 'a_b@c'"), std::string::npos);
    }
}

}  // namespace
