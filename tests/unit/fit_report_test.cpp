// The fit report and the progress table on small problems whose answer is
// known: a straight line fitted by least squares (closed-form covariance),
// a parameter without influence (no error estimates), dependents, the
// penalty split of the final objective, and the table and log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "common/format.h"
#include "common/settings.h"
#include "fit/fit_driver.h"
#include "fit/fit_report.h"
#include "fit_problems.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// The tests send the output of printcovar and status to temporary files and compare the text read
// back by contents with closed-form results or literal lines. Each test first fills ke with
// parameters through the fixture's param, in the same order as the coordinates of its FitPoint,
// and the printcovar tests pair them with a LeastSquares objective that supplies the derivatives.
// Because ke and in are global, the fixture resets them before and after each test.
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

// Owns both streams, while out only borrows them, so nothing may write through out once this
// object is gone. Files from tmpfile vanish when they are closed.
struct Outputs {
    Outputs() : console(tmpfile()), report(tmpfile())
    {
        out.console = console;
        out.report = report;
    }
    ~Outputs()
    {
        fclose(console);
        fclose(report);
    }
    FILE *console, *report;
    FitOutput out;
};

// The entries of ke.param point into model, a member of the fixture, so the reset in TearDown
// comes while those pointers are still valid.
class FitReport : public ::testing::Test {
protected:
    void SetUp() override { reset_globals(); }
    void TearDown() override { reset_globals(); }

    // Appends one parameter with its limits in fit coordinates: as they are when lin is set,
    // otherwise as natural logarithms, so 100 to 10e3 becomes about 4.605 to 9.210. The minimum
    // must therefore be positive when lin is 0.
    void param(const char *name, int lin, double min, double max)
    {
        FitParam p;
        p.name = name;
        p.lin = lin;
        p.min = min;
        p.max = max;
        p.tmin = lin ? min : std::log(min);
        p.tmax = lin ? max : std::log(max);
        p.alpha = 1;
        // Uses the count before it is raised, so the first parameter gets model[0]. The slots
        // after the last parameter stay free for dependents.
        p.p = &model[ke.nparam];
        ke.param.push_back(p);
        ke.nparam++;
    }
    double model[4] = {};
};

// y = a + b t on t = 0 .. 9 with the data y = 1 + 2 t + d(t).
LeastSquares line()
{
    LeastSquares p(
        2, [](double t, const double *x) { return x[0] + x[1] * t; },
        [](double t, const double *, double *g) {
            g[0] = 1;
            g[1] = t;
        });
    // The deviations keep chi2 above zero; with exact data the error estimates would all be zero
    // and check nothing.
    for (int t = 0; t < 10; t++)
        p.add(t, 1 + 2 * t + (t % 3 == 0 ? 0.3 : -0.15));
    return p;
}

TEST_F(FitReport, LinearParametersGetTheirStandardDeviation)
{
    LeastSquares p = line();
    param("a", 1, -10, 10);
    param("b", 1, -10, 10);
    ke.nd = 10;
    ke.filetype = FT_ABS;

    // Least squares in closed form: with T = sum t, Q = sum t^2 and n = 10,
    // cov = s^2 [[Q, -T], [-T, n]] / (n Q - T^2), s^2 = chi2 / (n - 2).
    double st = 0, stt = 0, sy = 0, sty = 0;
    for (int t = 0; t < 10; t++) {
        const double y = 1 + 2 * t + (t % 3 == 0 ? 0.3 : -0.15);
        st += t;
        stt += t * t;
        sy += y;
        sty += t * y;
    }
    // With T = 45 and Q = 285 this is 2850 - 2025 = 825. The deviations sum to 0.3 and have no
    // slope, so the fit gives b = 2 and a = 1.03.
    const double det = 10 * stt - st * st;
    const double b = (10 * sty - st * sy) / det, a = (sy - b * st) / 10;
    FitPoint pt = start_point(p, {a, b});
    // Ten points less two parameters leave 8 degrees of freedom. No penalty is set, so f is the
    // plain chi2 of 0.486 and s2 is 0.06075. This holds only because the point is the exact
    // minimum.
    const double s2 = pt.f / 8;
    const double sa = std::sqrt(s2 * stt / det), sb = std::sqrt(s2 * 10 / det);
    // The variance s2 cancels here, leaving -45 / sqrt(2850), about -0.843.
    const double corr = -st / std::sqrt(stt * 10);

    Outputs o;
    MarquardtWork work(2);
    printcovar(p, pt, work, {0, 0}, o.out);
    const std::string console = contents(o.console);
    double got_a = 0, got_pa = 0, got_corr = 0;
    const size_t at = console.find("\na =  ");
    ASSERT_NE(at, std::string::npos) << console;
    // Suppressed conversions do not count, so 2 means that the deviation and its percentage were
    // both read. The %*s after the deviation takes up its scale suffix and needs at least one
    // character there.
    ASSERT_EQ(sscanf(console.c_str() + at, "\na =  %*s +- %lf%*s (%lf%%)", &got_a, &got_pa), 2);
    // The percentage is printed with three digits.
    EXPECT_NEAR(got_pa / 100 * std::fabs(a), sa, 5e-3 * sa);
    const size_t bt = console.find("\nb =  ");
    ASSERT_NE(bt, std::string::npos);
    double got_b = 0, got_pb = 0;
    ASSERT_EQ(sscanf(console.c_str() + bt, "\nb =  %lf +- %*s (%lf%%)", &got_b, &got_pb), 2);
    // Rounding to three digits is off by at most 0.5 percent of the value, which is where the
    // relative tolerance of 5e-3 comes from.
    EXPECT_NEAR(got_pb / 100 * std::fabs(b), sb, 5e-3 * sb);
    // This is the row of b in the matrix, whose first number is the correlation with a. The exact
    // indentation keeps the search from matching the header line.
    const size_t ct = console.find("\n      b ");
    ASSERT_NE(ct, std::string::npos) << console;
    ASSERT_EQ(sscanf(console.c_str() + ct, "\n      b %lf", &got_corr), 1);
    EXPECT_NEAR(got_corr, corr, 1e-3);
    EXPECT_NE(console.find("Correlation matrix (using fast derivatives)\n       "
                           "      a       b \n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find(std::string("\nFinal chi^2=") + strf("%g", pt.f) + "\n"),
              std::string::npos);
    // Applied to the model.
    EXPECT_EQ(model[0], a);
    EXPECT_EQ(model[1], b);
}

TEST_F(FitReport, ParameterWithoutInfluenceGivesValuesWithoutErrors)
{
    // y = a t; the second parameter does not enter.
    LeastSquares p(
        2, [](double t, const double *x) { return std::exp(x[0]) * t; },
        [](double t, const double *x, double *g) {
            // The coordinate is ln a, so by the chain rule the derivative is a t and not t.
            g[0] = std::exp(x[0]) * t;
            // A zero derivative at each point leaves a zero row and column in the curvature
            // matrix, which therefore cannot be inverted.
            g[1] = 0;
        });
    for (int t = 1; t <= 5; t++)
        p.add(t, 3 * t + 0.01 * (t % 2));
    param("a", 0, 1, 10);
    param("c", 0, 1, 10);
    FitParam &a = ke.param[0];
    // With a = 3 the first dependent repeats the value and the second is 6 / 3 = 2. They use the
    // slots of model behind the two parameters.
    a.ndep = 2;
    a.depname[0] = "a2";
    a.deptype[0] = DEP_SAME;
    a.dep[0] = &model[2];
    a.depname[1] = "a3";
    a.deptype[1] = DEP_RECIP;
    a.depfactor[1] = 6;
    a.dep[1] = &model[3];
    ke.nd = 5;
    ke.filetype = FT_ABS;
    // The second value of 20 lies above the maximum of 10, which the estimates must mark with >
    // MAX.
    FitPoint pt = start_point(p, {std::log(3.0), std::log(20.0)});

    Outputs o;
    WarningCapture warnings;
    MarquardtWork work(2);
    printcovar(p, pt, work, {0, 0}, o.out);
    // Twenty digits show the rounding of a trip through log and exp, so the expected text is built
    // from exp(log(3)) instead of a literal 3.
    const std::string report = contents(o.report);
    EXPECT_NE(report.find("It seems that parameter 'c' has no influence on the fit.\n"
                          "  Suggestion: disable the 'param c' instruction.\n"),
              std::string::npos);
    // The report file has the values in full, the terminal in SI form.
    EXPECT_NE(report.find("\nBest parameter estimates:\n" +
                          strf("a = %30.20g \n", std::exp(std::log(3.0))) +
                          "--> a2 = 3.0000000000\n"
                          " a3 = 2.0000000000\n" +
                          strf("c = %30.20g > MAX\n", std::exp(std::log(20.0)))),
              std::string::npos)
        << report;
    EXPECT_NE(contents(o.console).find("\nBest parameter estimates:\n"
                                       "a =  3.0000000000 \n"
                                       " a2 = 3.0000000000\n"
                                       " a3 = 2.0000000000\n"
                                       "c =  20.0000000000 > MAX\n"),
              std::string::npos);
    EXPECT_NE(warnings.text().find("#** covariance matrix singular\n"), std::string::npos);
    EXPECT_EQ(report.find("Correlation matrix"), std::string::npos);
}

TEST_F(FitReport, FinalObjectiveNamesEveryPenaltyThatRaisedIt)
{
    // y = a.
    LeastSquares p(
        1, [](double, const double *x) { return x[0]; },
        [](double, const double *, double *g) { g[0] = 1; });
    for (int t = 0; t < 10; t++)
        p.add(t, 0.1 * t);
    param("a", 1, -10, 10);
    ke.nd = 10;
    ke.mininput = 1;
    FitPoint pt;
    pt.x[0] = 1;
    // These values are set by hand because an evaluation would make them all equal. A penalty is
    // named where its step raises the value: 1 to 2 for the limits, 2 to 3 for mininput. The last
    // step stays at 3 and goes unmentioned.
    pt.chi2 = 1;
    pt.chi2lim = 2;
    pt.chi2mi = 3;
    pt.chi2mn = 3;
    pt.f = 3;
    // Only the text after the estimates is checked; curvature of a
    // one-parameter line is regular.
    Outputs o;
    MarquardtWork work(1);
    printcovar(p, pt, work, {0, 1}, o.out);
    const std::string console = contents(o.console);
    EXPECT_NE(console.find("\nFinal chi^2=3\n unmod.=1 with limit penalty=2 with mininput pen.=3\n"),
              std::string::npos)
        << console;
    // A single parameter has no correlation matrix.
    EXPECT_EQ(console.find("Correlation matrix"), std::string::npos);
}

TEST_F(FitReport, ProgressTableAndLogLine)
{
    ScratchDir dir;
    in.printtime = 1e12;  // no periodic save
    param("r1", 0, 100, 10e3);
    param("gain", 1, -5, 5);
    FitPoint pt;
    pt.x[0] = std::log(4700.0);
    pt.x[1] = 7;  // above its maximum
    pt.f = 0.0123456;
    pt.chi2 = pt.chi2mn = pt.f;
    Outputs o;
    const FitLogInfo log{"4711 Thu Jan  1 00:00:00 1970\n", "\"kes amp \""};
    status(o.out, 42, pt, "Start", "Start", 1, log);
    status(o.out, 97, pt, "Final", " ", 0, log);
    EXPECT_EQ(contents(o.report),
              "\n  nfunc  Stat     chi^2         r1      gain \n"
              "     42 Start   0.01235       4.7k         7^ Start\n"
              "     97 Final   0.01235       4.7k         7^  \n");
    // The console here is no terminal: no backspaces, no running count.
    EXPECT_EQ(contents(o.console),
              "\n  nfunc  Stat     chi^2         r1      gain \n"
              "     42 Start   0.01235       4.7k         7^\n"
              "     97 Final   0.01235       4.7k         7^\n");
    std::ifstream logfile(in.logfilename);
    std::stringstream text;
    text << logfile.rdbuf();
    EXPECT_EQ(text.str(), "  0.01235      97 Final      4.7k         7^\"kes amp \" 4711 Thu Jan  1 "
                          "00:00:00 1970\n");
}

}  // namespace
