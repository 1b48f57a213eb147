// The eigen-analysis on curvatures J^T J of models with a known degeneracy:
// a parameter without influence, two parameters that only act as a
// product, and two that only act as a ratio; and a matrix with a negative
// eigenvalue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/settings.h"
#include "fit/eigen_analysis.h"
#include "fit/packed_symmetric.h"
#include "test_support.h"

namespace {

// Text written to a temporary file.
std::string contents(FILE *f)
{
    std::string s;
    fflush(f);
    rewind(f);
    int c;
    while ((c = getc(f)) != EOF)
        s += static_cast<char>(c);
    return s;
}

struct Outputs {
    Outputs() : console(tmpfile()), report(tmpfile()) {}
    ~Outputs()
    {
        fclose(console);
        fclose(report);
    }
    FitOutput out() const
    {
        FitOutput o;
        o.console = console;
        o.report = report;
        return o;
    }
    FILE *console, *report;
};

std::vector<FitParam> params(std::vector<const char *> names)
{
    std::vector<FitParam> p(names.size());
    for (std::size_t i = 0; i < names.size(); i++)
        p[i].name = names[i];
    return p;
}

// J^T J of the model y(t) = model(t, v) over t = 1 .. 20, derivatives with
// respect to the logarithms of the values v (the coordinates of logarithmic
// parameters), taken analytically by the caller.
std::vector<double> curvature(int n, const std::function<void(double, double *)> &dlog)
{
    std::vector<double> alpha(n * (n + 1) / 2, 0.0);
    std::vector<double> g(n);
    for (int k = 1; k <= 20; k++) {
        dlog(0.37 * k, g.data());
        for (int i = 0; i < n; i++)
            for (int j = i; j < n; j++)
                alpha[pi(i, j)] += g[i] * g[j];
    }
    return alpha;
}

class EigenAnalysis : public ::testing::Test {
protected:
    void SetUp() override { reset_globals(); }
};

TEST_F(EigenAnalysis, ParameterWithoutInfluence)
{
    // y = a exp(-b t); c does not enter.
    const double v[3] = {2, 0.5, 7};
    auto alpha = curvature(3, [&](double t, double *g) {
        g[0] = v[0] * std::exp(-v[1] * t);
        g[1] = -v[0] * v[1] * t * std::exp(-v[1] * t);
        g[2] = 0;
    });
    auto p = params({"a", "b", "c"});
    Outputs o;
    EXPECT_EQ(eigenanalysis(3, alpha.data(), p.data(), v, o.out()), 1);
    const std::string expected =
        "It seems that parameter 'c' has no influence on the fit.\n"
        "  Suggestion: disable the 'param c' instruction.\n";
    EXPECT_EQ(contents(o.console), expected);
    const std::string report = contents(o.report);
    EXPECT_EQ(report.rfind(expected, 0), 0u) << report;
    EXPECT_NE(report.find("\nEigenvectors:\n Eval = 0 c:1 \n"), std::string::npos) << report;
}

TEST_F(EigenAnalysis, ParametersActingAsAProductOrARatioAreTiedTogether)
{
    // y = a b exp(-c t) determines only a b = 1M (rparam with the product);
    // y = (a / b) exp(-c t) + c t only a / b, so b / a = 250m (pparam with
    // the ratio).  a = 2k, b = 500.
    const double v[3] = {2000, 500, 0.3};
    struct Case {
        const char *name;
        double sign_b;  // d ln y / d ln b
        double extra;   // term c t that keeps c determined
        const char *expect;
    } cases[] = {
        {"product", 1, 0,
         "It seems that the following parameters are strongly correlated:\n"
         "  a(1) b(-1) \n"
         "  Suggestion: Fix one of them or try: (after the 'param a' instruction)\n"
         "  rparam b [1M]\n"},
        {"ratio", -1, 1,
         "It seems that the following parameters are strongly correlated:\n"
         "  a(1) b(1) \n"
         "  Suggestion: Fix one of them or try: (after the 'param a' instruction)\n"
         "  pparam b [250m]\n"},
    };
    for (const Case &c : cases) {
        auto alpha = curvature(3, [&](double t, double *g) {
            const double y = std::exp(-v[2] * t);
            g[0] = y;
            g[1] = c.sign_b * y;
            g[2] = -v[2] * t * y + c.extra * v[2] * t;
        });
        auto p = params({"a", "b", "c"});
        Outputs o;
        EXPECT_EQ(eigenanalysis(3, alpha.data(), p.data(), v, o.out()), 1) << c.name;
        EXPECT_EQ(contents(o.console), c.expect) << c.name;
    }
}

TEST_F(EigenAnalysis, NegativeEigenvalueOnlyWarns)
{
    std::vector<double> alpha = {2, 0.1, -1};  // diag(2, -1) with a small coupling
    auto p = params({"a", "b"});
    Outputs o;
    WarningCapture warnings;
    EXPECT_EQ(eigenanalysis(2, alpha.data(), p.data(), std::vector<double>{1, 1}.data(), o.out()),
              0);
    EXPECT_EQ(warnings.text(),
              "#** There are negative eigenvalues, indicating the minimum has not been reached.  "
              "Re-run the fit from the minimum just found.\n");
    EXPECT_EQ(contents(o.console), "");
}

TEST_F(EigenAnalysis, WellDeterminedParametersGetNoSuggestion)
{
    auto alpha = curvature(2, [&](double t, double *g) {
        g[0] = 1;
        g[1] = t;
    });
    auto p = params({"a", "b"});
    Outputs o;
    EXPECT_EQ(eigenanalysis(2, alpha.data(), p.data(), std::vector<double>{1, 1}.data(), o.out()),
              0);
    EXPECT_EQ(contents(o.console), "");
}

}  // namespace

namespace {

// The correlations of alpha^-1 by Gauss-Jordan elimination on the full
// matrix, independent of the eigen-decomposition.
std::vector<double> correlations_by_inversion(int n, const std::vector<double> &alpha)
{
    std::vector<double> a(n * 2 * n, 0.0);
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++)
            a[i * 2 * n + j] = alpha[pi(std::min(i, j), std::max(i, j))];
        a[i * 2 * n + n + i] = 1;
    }
    for (int c = 0; c < n; c++) {
        int p = c;
        for (int r = c + 1; r < n; r++)
            if (std::fabs(a[r * 2 * n + c]) > std::fabs(a[p * 2 * n + c]))
                p = r;
        for (int k = 0; k < 2 * n; k++)
            std::swap(a[c * 2 * n + k], a[p * 2 * n + k]);
        const double d = a[c * 2 * n + c];
        for (int k = 0; k < 2 * n; k++)
            a[c * 2 * n + k] /= d;
        for (int r = 0; r < n; r++)
            if (r != c) {
                const double m = a[r * 2 * n + c];
                for (int k = 0; k < 2 * n; k++)
                    a[r * 2 * n + k] -= m * a[c * 2 * n + k];
            }
    }
    std::vector<double> r(n * n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            r[i * n + j] = a[i * 2 * n + n + j] /
                           std::sqrt(a[i * 2 * n + n + i] * a[j * 2 * n + n + j]);
    return r;
}

TEST_F(EigenAnalysis, StronglyCorrelatedParametersAreNamedAsPairsWithTheirCorrelation)
{
    // b is nearly 2 a (plus a little of c and a wiggle of its own), c and
    // d independent: the one small eigenvalue's direction is a - b/2 (c's
    // part below evec_small).  The hint names the pair of those two with
    // its correlation, taken here from the inverse of alpha, not their
    // components; c, whose correlations with a and b are large as well but
    // which hardly takes part in that direction, is left out.
    const double v[4] = {1, 1, 1, 1};
    auto alpha = curvature(4, [&](double t, double *g) {
        g[0] = 1;
        g[1] = 2 + 0.002 * t + 2e-4 * std::sin(3 * t);
        g[2] = t;
        g[3] = std::cos(t);
    });
    auto p = params({"a", "b", "c", "d"});
    Outputs o;
    eigenanalysis(4, alpha.data(), p.data(), v, o.out());
    const std::vector<double> r = correlations_by_inversion(4, alpha);
    ASSERT_GT(std::fabs(r[0 * 4 + 1]), in.corr_strong);
    const std::string expect = "It seems that the following parameters are strongly correlated:\n" +
                               strf("  a and b : %.4g\n", r[0 * 4 + 1]);
    EXPECT_EQ(contents(o.console), expect);
}

}  // namespace
