// The IIR start mode: coefficients from Taylor matching of an analog
// prototype (against a closed form and an exact rational solution computed
// by Python), size requests, and the start file.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "common/options.h"
#include "common/settings.h"
#include "root/iir_start.h"
#include "root/root_record.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

void start_mode(double fsamp)
{
    reset_globals();
    root.rmode = 3;
    root.fsamp = fsamp;
}

void add(PoleZero *list, int &n, double f, double q = 0)
{
    list[n].d = q > 0 ? 2 : 1;
    list[n].f = f;
    list[n].q = q;
    list[n].sign = 1;
    n++;
}

// One real pole at f0: the digital filter a0 / (1 + b1 z^-1) whose value
// and first derivative in s at s = 0 are those of 1 / (1 + s/(2 pi f0)):
// with c = fsamp / (2 pi f0), a0 = 1 / (1 + c) and b1 = -c / (1 + c).
TEST(IirStart, OneRealPoleGivesOneAAndTwoBCoefficients)
{
    start_mode(48000);
    add(root.pole, root.npole, 1000);
    std::vector<double> a, b;
    testing::internal::CaptureStdout();
    iir_start_coefficients(a, b);
    testing::internal::GetCapturedStdout();
    const double c = 48000 / (2 * M_PI * 1000);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NEAR(a[0], 1 / (1 + c), 1e-15);
    EXPECT_EQ(b[0], 1.0);
    EXPECT_NEAR(b[1], -c / (1 + c), 1e-14);
}

TEST(IirStart, SizeRequests)
{
    EXPECT_EQ(iir_start_size(0, 3), 3);   // as many as the analog polynomial
    EXPECT_EQ(iir_start_size(4, 3), 5);   // degree 4
    EXPECT_EQ(iir_start_size(-1, 3), 4);  // "+1": one more
}

// The prototype -2 (1 + s/w3) / ((1 + s/(w1 Q) + s^2/w1^2)(1 + s/w2)) with
// one more numerator coefficient than its numerator has ("+1"), solved in
// Python with exact fractions from the double values of the analog
// polynomials.
const char *const kExactSolution = R"(
import math
from fractions import Fraction as F
def expand(entries):
    p = [1.0]
    for e in entries:
        q = [1.0, 1 / (2 * math.pi * e[0])] if len(e) == 1 else \
            [1.0, 1 / (2 * math.pi * e[0] * e[1]), 1 / (2 * math.pi * e[0]) ** 2]
        r = [0.0] * (len(p) + len(q) - 1)
        for i, x in enumerate(p):
            for j, y in enumerate(q):
                r[i + j] += x * y
        p = r
    return p
def solve(analog, m, fs):
    a = [[F(1) if i == 0 else (F(-k) / fs) ** i / math.factorial(i) for k in range(m)]
         for i in range(m)]
    b = [F(analog[i]) if i < len(analog) else F(0) for i in range(m)]
    for c in range(m):
        p = next(r for r in range(c, m) if a[r][c] != 0)
        a[c], a[p], b[c], b[p] = a[p], a[c], b[p], b[c]
        for r in range(m):
            if r != c and a[r][c] != 0:
                t = a[r][c] / a[c][c]
                a[r] = [x - t * y for x, y in zip(a[r], a[c])]
                b[r] -= t * b[c]
    return [b[i] / a[i][i] for i in range(m)]
x = solve(expand([(3000,)]), 3, F(48000))
y = solve(expand([(1000, 0.7071), (2000,)]), 4, F(48000))
print(' '.join(repr(float(-2 * v / y[0])) for v in x))
print(' '.join(repr(float(v / y[0])) for v in y))
)";

std::vector<double> numbers(const std::string &line)
{
    std::istringstream in(line);
    std::vector<double> v;
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}

TEST(IirStart, CoefficientsEqualTheExactTaylorMatching)
{
    ScratchDir dir;
    dir.write("exact.py", kExactSolution);
    std::string out;
    ASSERT_EQ(dir.run("/usr/bin/python3 exact.py", &out), 0) << out;
    std::istringstream lines(out);
    std::string la, lb;
    std::getline(lines, la);
    std::getline(lines, lb);
    const std::vector<double> want_a = numbers(la), want_b = numbers(lb);
    ASSERT_EQ(want_a.size(), 3u);
    ASSERT_EQ(want_b.size(), 4u);

    start_mode(48000);
    add(root.zero, root.nzero, 3000);
    add(root.pole, root.npole, 1000, 0.7071);
    add(root.pole, root.npole, 2000);
    root.factor = 2;
    root.factorsign = -1;
    root.startna = -1;
    std::vector<double> a, b;
    testing::internal::CaptureStdout();
    iir_start_coefficients(a, b);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(a.size(), want_a.size());
    ASSERT_EQ(b.size(), want_b.size());
    // The analog coefficients enter in long double here and in double in
    // Python: the results agree to a few units of the last digit.
    for (size_t i = 0; i < a.size(); i++)
        EXPECT_NEAR(a[i], want_a[i], 1e-13 * std::fabs(want_a[i])) << "a" << i;
    EXPECT_EQ(b[0], 1.0);
    for (size_t i = 1; i < b.size(); i++)
        EXPECT_NEAR(b[i], want_b[i], 1e-13 * std::fabs(want_b[i])) << "b" << i;
}

TEST(IirStart, MoreCoefficientsThanTheSolverTakesAreRefused)
{
    start_mode(48000);
    add(root.pole, root.npole, 1000);
    root.startnb = -50;  // 2 + 50 coefficients
    std::vector<double> a, b;
    EXPECT_EQ(fatal_text([&] { iir_start_coefficients(a, b); }),
              "iir start mode: 52 coefficients asked for, at most 51 possible");
}

// Runs iirstart on an input file in the scratch directory; returns the
// start file's lines.
std::vector<std::string> start_file(const ScratchDir &dir, const std::string &input,
                                    std::string *stdout_text)
{
    dir.write("proto.kes", input);
    opt.basename = dir.file("proto");
    FILE *infp = fopen(dir.file("proto.kes").c_str(), "r");
    testing::internal::CaptureStdout();
    iirstart("proto.out", infp, "someone");
    *stdout_text = testing::internal::GetCapturedStdout();
    fclose(infp);
    std::istringstream in(dir.read("proto_iir.kes"));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

TEST(IirStart, StartFileFitsTheFilterToThePrototype)
{
    ScratchDir dir;
    start_mode(44100);
    add(root.pole, root.npole, 1000);
    std::string out;
    const std::vector<std::string> l =
        start_file(dir, "pole 1k\r\niir 44.1k start\nfreq log 10 20k 100\n", &out);
    EXPECT_EQ(out, "Filter coefficients written to " + dir.file("proto_iir.kes") + "\n");
    EXPECT_EQ(root.rmode, 1);

    const double c = 44100 / (2 * M_PI * 1000);
    const double a0 = 1 / (1 + c), b1 = -c / (1 + c);
    ASSERT_EQ(l.size(), 15u);
    EXPECT_TRUE(std::regex_match(
        l[0], std::regex(R"(#/\* \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}; ".*/proto\.kes" \(someone\): \*/)")))
        << l[0];
    EXPECT_EQ(l[1], "#/* pole 1k */");
    EXPECT_EQ(l[2], "#/* iir 44.1k start */");
    EXPECT_EQ(l[3], "#/* freq log 10 20k 100 */");
    EXPECT_EQ(l[4], "");
    EXPECT_EQ(l[5], "iir 44100");
    EXPECT_EQ(l[6], "iirstab 0.999");
    EXPECT_EQ(l[7].substr(0, 3), "a0 ");
    EXPECT_NEAR(std::stod(l[7].substr(3)), a0, 1e-15);
    EXPECT_EQ(l[8], "b0 1");
    EXPECT_EQ(l[9].substr(0, 3), "b1 ");
    EXPECT_NEAR(std::stod(l[9].substr(3)), b1, 1e-14);
    // One value: the range is its value +- 1.5 times its magnitude.
    const std::vector<double> pa = numbers(l[10].substr(9)), pb = numbers(l[11].substr(9));
    EXPECT_EQ(l[10].substr(0, 9), "param a0 ");
    EXPECT_NEAR(pa[0], a0 - 1.5 * a0, 1e-6 * a0);
    EXPECT_NEAR(pa[1], a0 + 1.5 * a0, 1e-6 * a0);
    EXPECT_EQ(l[11].substr(0, 9), "param b1 ");
    EXPECT_NEAR(pb[0], b1 + 1.5 * b1, -1e-6 * b1);
    EXPECT_NEAR(pb[1], b1 - 1.5 * b1, -1e-6 * b1);
    EXPECT_EQ(l[10].substr(l[10].size() - 4), " lin");
    EXPECT_EQ(l[12], "fit proto.out dbdeg rel");
    EXPECT_EQ(l[13], "rewrite samebetter");
    EXPECT_EQ(l[14], "cfile");
}

TEST(IirStart, WantedDcGainLeavesA0OutOfTheParameters)
{
    ScratchDir dir;
    start_mode(8000);
    add(root.pole, root.npole, 100);
    add(root.zero, root.nzero, 1000);
    root.iirdcgain = 1;
    root.iirdcgain_val = 2;
    std::string out;
    const std::vector<std::string> l = start_file(dir, "pole 100\n", &out);
    std::string text;
    for (const std::string &s : l)
        text += s + "\n";
    EXPECT_NE(text.find("\niirstab 0.999\niirdcgain 2\na0 "), std::string::npos) << text;
    EXPECT_EQ(text.find("param a0"), std::string::npos) << text;
    EXPECT_NE(text.find("param a1"), std::string::npos) << text;
    EXPECT_NE(text.find("param b1"), std::string::npos) << text;
}

}  // namespace
