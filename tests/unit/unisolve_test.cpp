// The shipped root refiner, data/unisolve, on its own: the command line
// vector fitting uses, a polynomial with known roots, and its failures.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "vfit_support.h"

namespace {

using namespace vfit_support;

// Runs the refiner as vector fitting does, with `env` in front; the exit
// status.
int run_refiner(const std::string &env = "")
{
    const std::string command =
        env + " '" + shipped_refiner() + "' -Ga -Sa -M- -Ob -o20 poly.in >poly.out 2>poly.err";
    const int st = system(command.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Writes "poly.in" for the monic polynomial with the given integer roots
// and the factor t^2 - 2t + 5 (roots 1 +/- 2i); coefficients are exact.
void write_polynomial(const std::vector<long long> &real_roots)
{
    std::vector<long long> c = {5, -2, 1};  // constant first
    for (long long r : real_roots) {
        std::vector<long long> next(c.size() + 1, 0);
        for (size_t i = 0; i < c.size(); i++) {
            next[i + 1] += c[i];
            next[i] -= r * c[i];
        }
        c = next;
    }
    std::ofstream f("poly.in");
    f << "drf\n80\n" << c.size() - 1 << "\n";
    for (long long v : c)
        f << v << "\n";
}

TEST(Unisolve, FindsMultipleAndClusteredRoots)
{
    ScratchDir dir;
    // A double root, a simple one, a pair 1e-6 apart and a negative one.
    const std::vector<long long> reals = {1, 1, 2, 1000000, 1000001, -5};
    write_polynomial(reals);
    ASSERT_EQ(run_refiner(), 0) << read_file("poly.err");

    std::vector<cplx> want = {{1, 2}, {1, -2}};
    for (long long r : reals)
        want.emplace_back(static_cast<double>(r), 0);
    std::istringstream out(read_file("poly.out"));
    std::vector<cplx> got;
    double re, im;
    while (out >> re >> im)
        got.emplace_back(re, im);
    ASSERT_EQ(got.size(), want.size()) << read_file("poly.out");
    std::vector<bool> used(got.size(), false);
    for (const cplx &w : want) {
        size_t best = 0;
        double dist = HUGE_VAL;
        for (size_t i = 0; i < got.size(); i++)
            if (!used[i] && std::abs(got[i] - w) < dist) {
                dist = std::abs(got[i] - w);
                best = i;
            }
        used[best] = true;
        EXPECT_LT(dist, 1e-12 * std::abs(w)) << w << " found as " << got[best];
    }
}

TEST(Unisolve, FailuresEndWithAStatusThatIsNotZero)
{
    ScratchDir dir;
    write_polynomial({3});
    struct Case {
        const char *name;
        const char *env;
        int status;
        const char *message;
    } cases[] = {
        {"no mpsolve", "KES_MPSOLVE=/nonexistent/mpsolve", 1,
         "unisolve: cannot run '/nonexistent/mpsolve': No such file or directory\n"},
        {"output that is not a list of roots", "KES_MPSOLVE=/bin/echo", 1,
         "unisolve: unexpected output of '/bin/echo': '-Ga -Sa -Ob -o20 poly.in'\n"},
        {"too few roots", "KES_MPSOLVE=true", 1,
         "unisolve: 'true' found 0 roots of a polynomial of degree 3\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_refiner(c.env), c.status);
        EXPECT_EQ(read_file("poly.err"), c.message);
    }
    const std::string bad = "'" + shipped_refiner() + "' -Q poly.in >poly.out 2>poly.err";
    const int st = system(bad.c_str());
    EXPECT_EQ(WEXITSTATUS(st), 2);
    EXPECT_EQ(read_file("poly.err"), "unisolve: unknown option '-Q'\n");
}

}  // namespace
