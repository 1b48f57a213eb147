/*
 * Checks how refine_roots() hands polynomial coefficients to an external solver, reads its answer
 * back and reports failure, plus the layout of the text from refiner_box(). The solver is a small
 * shell script, and it and the exchange files have fixed relative names, so the tests that call
 * refine_roots() first enter a ScratchDir. They also capture stderr around the call, since
 * progress and failure messages go there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "root/root_refiner.h"
#include "test_support.h"
#include "vfit_support.h"

namespace {

using namespace vfit_support;

// (t - 1)(t - 2) = 2 - 3 t + t^2.
std::vector<mpf_class> quadratic()
{
    return {mpf_class(2, 2048), mpf_class(-3, 2048), mpf_class(1, 2048)};
}

// A stand-in solver: records its arguments in "args.txt" and prints `out`.
std::string fake_solver(const std::string &out)
{
    // Callers write `\\n`, so the script holds a backslash and an n, which its own printf turns
    // into a line end. The temporary stream closes at the end of this statement, so the script is
    // complete before it is run.
    std::ofstream("solver.sh") << "#!/bin/sh\necho \"$*\" > args.txt\nprintf '" << out << "'\n";
    chmod("solver.sh", 0755);
    return "./solver.sh";
}

TEST(RootRefiner, ExchangesThroughFixedFilesAndTheFixedCommandLine)
{
    ScratchDir dir;
    std::vector<cplx> roots;
    testing::internal::CaptureStderr();
    const bool ok = refine_roots(fake_solver("2.5 0\\n1 -0.5\\n"), quadratic(), roots, stdout);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(err, "calling MPSolve (./solver.sh) ...done,\n");
    // These are not the roots 1 and 2 of the quadratic, so a match shows that the values came from
    // the solver's output, in its order.
    EXPECT_EQ(roots, (std::vector<cplx>{{2.5, 0}, {1, -0.5}}));
    EXPECT_EQ(read_file("args.txt"), "-Ga -Sa -M- -Ob -o20 poly.in\n");

    std::istringstream in(read_file("poly.in"));
    std::string kind, digits, degree, c0, c1, c2, rest;
    in >> kind >> digits >> degree >> c0 >> c1 >> c2;
    EXPECT_EQ(kind + " " + digits + " " + degree, "drf 80 2");
    EXPECT_EQ(std::stod(c0), 2);
    EXPECT_EQ(std::stod(c1), -3);
    EXPECT_EQ(std::stod(c2), 1);
    EXPECT_FALSE(in >> rest);
}

TEST(RootRefiner, AnIncompleteAnswerKeepsTheRootsAsTheyWere)
{
    ScratchDir dir;
    // A non-empty start value makes an overwrite or a clear on failure visible.
    std::vector<cplx> roots = {{7, 0}};
    WarningCapture warnings;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(refine_roots(fake_solver("1 0\\n"), quadratic(), roots, stdout));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(warnings.text(),
              "#** 'poly.out' holds 1 of the 2 roots: the less precise roots of rpoly are kept\n");
    EXPECT_EQ(roots, (std::vector<cplx>{{7, 0}}));
}

TEST(RootRefiner, AMissingSolverShowsTheBox)
{
    ScratchDir dir;
    std::vector<cplx> roots;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(refine_roots("./no-such-solver", quadratic(), roots, stdout));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(refiner_box("./no-such-solver")), std::string::npos) << err;
    EXPECT_TRUE(roots.empty());
}

TEST(RootRefiner, TheBoxIsSixtyColumnsWide)
{
    std::istringstream box(refiner_box("unisolve"));
    std::string line;
    int lines = 0;
    while (std::getline(box, line)) {
        lines++;
        // The line with the command has no closing star: it counts towards the 20 lines but skips
        // the width check.
        if (line == "*  unisolve")
            continue;
        EXPECT_EQ(line.size(), 60u) << line;
        EXPECT_EQ(line.front(), '*');
        EXPECT_EQ(line.back(), '*');
    }
    EXPECT_EQ(lines, 20);
}

}  // namespace
