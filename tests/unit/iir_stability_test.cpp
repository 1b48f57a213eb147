// Stability of a digital filter: the roots of its denominator in the
// report after the sweep and in the penalty of a fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "circuit/circuit.h"
#include "common/options.h"
#include "root/iir_stability.h"
#include "root/root_record.h"
#include "test_support.h"

namespace {

using cplx = std::complex<double>;

// The globals are reset first, so whatever else a test needs in root, such as iirstablimit, has to
// be set after this call. An empty list gives nb = 0.
void set_b(const std::vector<double> &b)
{
    reset_globals();
    root.rmode = 2;
    root.nb = static_cast<int>(b.size());
    for (size_t i = 0; i < b.size(); i++)
        root.b[i] = b[i];
}

// The monic polynomial with the given roots, highest power first: the
// filter's b0, b1, ...
std::vector<double> from_roots(const std::vector<cplx> &roots)
{
    std::vector<cplx> p = {1.0};
    for (const cplx &r : roots) {
        std::vector<cplx> q(p.size() + 1, 0.0);
        for (size_t i = 0; i < p.size(); i++) {
            // Multiplies p by (z - r): with the highest power first, the product with z keeps its
            // index and the product with -r moves one place on. Roots 0.999 and -0.998 give {1,
            // -0.999}, then {1, -0.001, -0.997002}.
            q[i] += p[i];
            q[i + 1] -= r * p[i];
        }
        p = q;
    }
    std::vector<double> b;
    // Only real parts are kept, so complex roots must be passed in conjugate pairs; otherwise the
    // result has other roots than those given.
    for (const cplx &c : p)
        b.push_back(c.real());
    return b;
}

TEST(IirStability, FirstOrderFilterIsStableWithItsRoot)
{
    set_b({1, -0.5});
    WarningCapture w;
    opt.verbose = 1;  // the roots are listed on request only
    EXPECT_TRUE(iirstab());
    opt.verbose = 0;
    EXPECT_EQ(w.text(), "#** re=                 0.5 im=                   0 abs=                 0.5\n"
                        "#** filter is STABLE. Largest root=0.5.\n");
}

TEST(IirStability, RootOnTheUnitCircleIsUnstable)
{
    set_b({1, -1});
    WarningCapture w;
    opt.verbose = 1;  // the roots are listed on request only
    EXPECT_TRUE(iirstab());
    opt.verbose = 0;
    EXPECT_EQ(w.text(), "#** re=                   1 im=                   0 abs=                   1\n"
                        "#** *** filter is UNSTABLE. Largest root=1.\n");
}

// A radius just outside (or inside) the unit circle is written with the
// digits that show on which side of it the pole lies.
TEST(IirStability, TheLargestRadiusShowsItsSideOfOne)
{
    struct Case {
        double pole;
        const char *verdict;
    } cases[] = {
        {1.0000005, "*** filter is UNSTABLE. Largest root=1.000001."},
        {1.00000000002, "*** filter is UNSTABLE. Largest root=1.00000000002."},
        {0.9999999999, "filter is STABLE. Largest root=0.9999999999."},
        {0.9999996, "filter is STABLE. Largest root=0.9999996."},
        {0.25, "filter is STABLE. Largest root=0.25."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pole);
        set_b({1, -c.pole});
        WarningCapture w;
        EXPECT_TRUE(iirstab());
        EXPECT_NE(w.text().find("#** " + std::string(c.verdict) + "\n"), std::string::npos)
            << w.text();
    }
}

TEST(IirStability, FilterWithoutFeedbackReportsRootMinusOne)
{
    // A single coefficient has no root, and -1 stands for that since no magnitude can be negative.
    set_b({1});
    WarningCapture w;
    EXPECT_TRUE(iirstab());
    EXPECT_EQ(w.text(), "#** filter is STABLE. Largest root=-1.\n");

    set_b({});
    WarningCapture none;
    EXPECT_TRUE(iirstab());
    EXPECT_EQ(none.text(), "");
}

TEST(IirStability, FourthOrderRootsAreThoseTheFilterWasBuiltFrom)
{
    const std::vector<cplx> want = {{0.9, 0.2}, {0.9, -0.2}, {-0.3, 0.6}, {-0.3, -0.6}};
    set_b(from_roots(want));
    std::vector<cplx> got;
    int ifail = -1, nfound = -1;
    ASSERT_TRUE(iir_roots(got, &ifail, &nfound));
    ASSERT_EQ(got.size(), 4u);
    for (const cplx &r : want) {
        // The solver's order of roots is left open, so each wanted root is compared with its
        // nearest match.
        double nearest = 1e9;
        for (const cplx &g : got)
            nearest = std::min(nearest, std::abs(g - r));
        EXPECT_LT(nearest, 1e-12) << r;
    }
    WarningCapture w;
    iirstab();
    // sqrt(0.81 + 0.04) = 0.921954 exceeds the other pair's sqrt(0.09 + 0.36) = 0.670820.
    EXPECT_NE(w.text().find("filter is STABLE. Largest root=0.921954."), std::string::npos)
        << w.text();
}

TEST(IirStability, FailedRootSearchIsReported)
{
    set_b({1, NAN, 0.5});
    WarningCapture w;
    EXPECT_FALSE(iirstab());
    EXPECT_EQ(w.text(), "#** rpoly failed. ifail=1 nfound=0\n");
    WarningCapture w2;
    // A failed search costs a fixed 5 instead of a value computed from roots.
    EXPECT_EQ(fit_iirstab(), 5);
    EXPECT_EQ(w2.text(), "#** rpoly failed. ifail=1 nfound=0\n");
}

TEST(IirStability, PenaltyGrowsWithTheExcessOverTheLimit)
{
    // A root exactly on the limit costs nothing; just beyond it the
    // penalty starts at 1.
    set_b({1, -0.995});
    root.iirstablimit = 0.995;
    EXPECT_EQ(fit_iirstab(), 0);
    set_b({1, -0.99500001});
    root.iirstablimit = 0.995;
    // An excess of 1e-8 gives exp(4 * atan(4e-8)), about 1.00000016, so the penalty jumps from 0
    // to 1 at the limit.
    EXPECT_NEAR(fit_iirstab(), 1, 1e-6);

    // Roots 0.999 and -0.998: excess 0.004 + 0.003.

    set_b(from_roots({0.999, -0.998}));
    root.iirstablimit = 0.995;
    // The excesses of all roots over the limit are summed before the formula is applied once;
    // 0.007 gives about 1.118.
    const double e = 0.004 + 0.003;
    EXPECT_NEAR(fit_iirstab(), std::exp(4 * std::atan(4 * e)), 1e-9);

    // Far outside the penalty approaches e^(2 pi).
    set_b(from_roots({50, 0.1}));
    root.iirstablimit = 0.995;
    EXPECT_NEAR(fit_iirstab(), std::exp(4 * std::atan(4 * (50 - 0.995))), 1e-9);
    EXPECT_LT(fit_iirstab(), std::exp(2 * M_PI));

    set_b({});
    EXPECT_EQ(fit_iirstab(), 0);
}

}  // namespace
