/*
 * Checks how refine_roots turns polynomial coefficients into complex roots, both from the library
 * and from an external program, and what it reports when it cannot. Coefficient vectors run from
 * the constant term up to the highest power, as 2048-bit numbers. The external program is played
 * by a shell script written into the working directory, so a ScratchDir has to exist before
 * fake_solver is called. The script leaves its arguments and input there as files, which the test
 * reads back after the call. Error text is caught from stderr and through WarningCapture.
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

// A stand-in solver: records its arguments in "args.txt" and its input in
// "seen.in" (in the working directory), prints `out` and exits with
// `status`.
std::string fake_solver(const std::string &out, int status = 0)
{
    // The input path is taken as the sixth argument, after five options. `out` becomes the format
    // string of the shell's printf, so a "\\n" in a test ends a line of output, while a quote or a
    // percent sign would change the script.
    std::ofstream("solver.sh") << "#!/bin/sh\necho \"$*\" > args.txt\ncat \"$6\" > seen.in\n"
                               << "printf '" << out << "'\nexit " << status << "\n";
    // The stream above is a temporary, closed at the end of its statement, so the script is
    // complete on disk here. A newly created file has no execute permission until this call.
    chmod("solver.sh", 0755);
    return "./solver.sh";
}

// The polynomial with the given real roots and pairs (a + bi, a - bi),
// multiplied out in 2048 bits.
std::vector<mpf_class> from_roots(const std::vector<double> &real, const std::vector<cplx> &pairs)
{
    std::vector<mpf_class> p = {mpf_class(1, 2048)};
    // Multiplies p by f by adding each product of powers i and j into power i + j: {-1, 1} times
    // {-2, 1} gives {2, -3, 1}.
    auto times = [&p](const std::vector<mpf_class> &f) {
        std::vector<mpf_class> r(p.size() + f.size() - 1, mpf_class(0, 2048));
        for (size_t i = 0; i < p.size(); i++)
            for (size_t j = 0; j < f.size(); j++)
                r[i + j] += p[i] * f[j];
        p = r;
    };
    for (double x : real)
        times({mpf_class(-x, 2048), mpf_class(1, 2048)});
    // A pair a ± bi gives t^2 - 2a t + (a^2 + b^2): -0.125 ± 4i becomes {16.015625, 0.25, 1}.
    // These are computed as doubles before being widened, so a pair whose coefficients round would
    // shift the true roots.
    for (const cplx &z : pairs)
        times({mpf_class(std::norm(z), 2048), mpf_class(-2 * z.real(), 2048),
               mpf_class(1, 2048)});
    return p;
}

TEST(RootRefiner, TheLibraryFindsRootsToTheLastBit)
{
    struct Case {
        const char *name;
        std::vector<double> real;
        std::vector<cplx> pairs;
    } cases[] = {
        {"the integers 1 to 20 (Wilkinson's polynomial)",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, {}},
        {"pairs and real roots nine decades apart", {-1e-4, -2.5e5}, {{-0.125, 4}, {-3e3, 1e4}}},
        {"a double root", {0.75, 0.75, -2}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cplx> want;
        for (double x : c.real)
            want.emplace_back(x, 0);
        for (const cplx &z : c.pairs) {
            want.push_back(z);
            want.push_back(std::conj(z));
        }
        std::vector<cplx> roots;
        WarningCapture w;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(refine_roots("", from_roots(c.real, c.pairs), roots, nullptr));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(w.text(), "");
        ASSERT_EQ(roots.size(), want.size());
        // Each true root has a found one within an ulp of its size (the
        // double root: 1e-9, the square root of the precision MPSolve is
        // asked for).
        std::vector<bool> used(roots.size(), false);
        // The solver's order is not fixed, so each wanted root takes the nearest unused one.
        // Marking it used makes a double root need two found roots; the equal sizes asserted above
        // ensure one is always left.
        for (const cplx &z : want) {
            size_t best = roots.size();
            for (size_t i = 0; i < roots.size(); i++)
                if (!used[i] && (best == roots.size() ||
                                 std::abs(roots[i] - z) < std::abs(roots[best] - z)))
                    best = i;
            used[best] = true;
            // Three real roots single out the double root case; the others have 20 and 2. Another
            // case with three would get the loose bound too.
            EXPECT_LE(std::abs(roots[best] - z),
                      (c.real.size() == 3 ? 1e-9 : 2.3e-16) * std::abs(z))
                << z << " found as " << roots[best];
        }
    }
}

TEST(RootRefiner, AProgramOfTheUsersExchangesFilesInAPrivateFolder)
{
    ScratchDir dir;
    std::vector<cplx> roots;
    WarningCapture w;
    testing::internal::CaptureStderr();
    // The result is stored so that the stderr capture ends before the assertion, which can then
    // print both texts.
    const bool ok = refine_roots(fake_solver("2.5 0\\n1 -0.5\\n"), quadratic(), roots, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok) << err << w.text();
    EXPECT_EQ(err, "");
    // These are not the roots 1 and 2 of the quadratic, so they can only have come from the
    // script's output, one real and imaginary part per line.
    EXPECT_EQ(roots, (std::vector<cplx>{{2.5, 0}, {1, -0.5}}));
    std::istringstream args(read_file("args.txt"));
    std::string opts[5], in;
    for (std::string &o : opts)
        args >> o;
    args >> in;
    EXPECT_EQ(opts[0] + " " + opts[1] + " " + opts[2] + " " + opts[3] + " " + opts[4],
              "-Ga -Sa -M- -Ob -o20");
    const std::string folder = in.substr(0, in.rfind('/'));
    EXPECT_EQ(in.substr(in.rfind('/')), "/poly.in");
    EXPECT_EQ(folder.find(std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kes-vfit-"),
              0u)
        << folder;
    // Nothing is left: not the folder, not a file in the working directory.
    struct stat st;
    EXPECT_NE(stat(folder.c_str(), &st), 0) << folder;
    EXPECT_NE(stat("poly.in", &st), 0);
    EXPECT_NE(stat("poly.out", &st), 0);

    // The script's copy is read because the folder with the original is gone by now.
    std::istringstream seen(read_file("seen.in"));
    std::string kind, digits, degree, c0, c1, c2, rest;
    seen >> kind >> digits >> degree >> c0 >> c1 >> c2;
    EXPECT_EQ(kind + " " + digits + " " + degree, "drf 80 2");
    EXPECT_EQ(std::stod(c0), 2);
    EXPECT_EQ(std::stod(c1), -3);
    EXPECT_EQ(std::stod(c2), 1);
    // Extraction fails only if nothing follows the three coefficients.
    EXPECT_FALSE(seen >> rest);
}

TEST(RootRefiner, WhatFailedIsSaidAndTheRootsStayAsTheyWere)
{
    struct Case {
        const char *name;
        std::string out;
        int status;
        std::string warning;  // "" when the box is expected instead
    } cases[] = {
        {"an incomplete answer", "1 0\\n", 0,
         "#** vfit: the root refiner './solver.sh' gave 1 of the 2 roots: the less precise roots "
         "of rpoly are kept\n"},
        {"a failing program", "", 3,
         "#** vfit: the root refiner './solver.sh' failed with exit status 3: the less precise "
         "roots of rpoly are kept\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // 7 is no root of the quadratic and is not printed by either script, so a partial or
        // cleared result would show.
        std::vector<cplx> roots = {{7, 0}};
        WarningCapture warnings;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(refine_roots(fake_solver(c.out, c.status), quadratic(), roots, stdout));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(warnings.text(), c.warning);
        EXPECT_EQ(err.find("P R O B L E M"), std::string::npos) << err;
        EXPECT_EQ(roots, (std::vector<cplx>{{7, 0}}));
    }
}

TEST(RootRefiner, AMissingProgramShowsTheBox)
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
        if (line == "*  unisolve")
            continue;
        // The line with the program's name is skipped above because its length follows the name,
        // but it still counts towards the 16.
        EXPECT_EQ(line.size(), 60u) << line;
        EXPECT_EQ(line.front(), '*');
        EXPECT_EQ(line.back(), '*');
    }
    EXPECT_EQ(lines, 16);
}

}  // namespace
