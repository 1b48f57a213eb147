/*
 * Checks the source text that the noise generator writer emits, without compiling or running it.
 * Small models with hand-picked coefficients go through rndgen_file, and the resulting text is
 * searched for exact fragments of the C, GMP, Mathematica and Matlab parts, including the rms
 * values in the comments. The number format of the Mathematica part is tested separately through
 * mathstr. Each test resets the globals and sets the GMP default precision before it makes any
 * numbers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/settings.h"
#include "noise_model_support.h"
#include "report_support.h"
#include "root/noise_generator_code.h"
#include "test_support.h"

namespace {

struct MathCase {
    double x;
    int digits;
    const char *text;
};

TEST(Mathstr, SpellsNumbersForMathematica)
{
    reset_globals();
    // GMP applies the default precision only to variables initialised afterwards, so this must
    // precede the first mpf_class.
    mpf_set_default_prec(256);
    // The mantissa lies in [0.1, 1): exponent 0 drops the power, exponent 1 is a bare *10, and a
    // negative exponent gets parentheses. With 3 digits, -123456 becomes -0.123*10^6.
    const MathCase cases[] = {
        {0, 40, "0"},
        {0.25, 40, "0.25"},
        {-12.5, 40, "-0.125*10^2"},
        {0.001, 3, "0.1*10^(-2)"},
        {1.5, 40, "0.15*10"},
        {1.0 / 3, 5, "0.33333"},
        {-123456, 3, "-0.123*10^6"},
    };
    for (const MathCase &c : cases) {
        in.rnd_mathprec = c.digits;
        EXPECT_EQ(mathstr(mpf_class(c.x)), c.text) << c.x;
    }
}

std::string code_of(const NoiseModel &g, const std::string &base)
{
    // The base name reappears as the prefix of the Matlab variables, so "gen" gives gen_E.
    return written([&](FILE *fp) { rndgen_file(fp, g, base); });
}

bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// A model with numbers that print exactly: n = 2, m = 1, L1[1][0] = 0.
NoiseModel two_states()
{
    NoiseModel g;
    g.n = 2;
    g.m = 1;
    // E is stored row by row, so E[1][0] = -0.125 has index 2.
    g.E = {0.5, 0.25, -0.125, 0.75};
    // The start transform is a lower triangle packed by rows: [0][0], [1][0], [1][1].
    g.L1 = {2, 0, 4};
    g.L2 = {1, 0.5, 0.25};
    g.c = {3, -1.5};
    return g;
}

TEST(RndgenFile, TwoStatesWithAZeroInTheStartTransform)
{
    reset_globals();
    mpf_set_default_prec(256);
    const std::string s = code_of(two_states(), "gen");
    const std::string pad = "          ";  // 9 blanks and the field's own
    // The long-double start state: y[1] from rvec[1] alone.
    EXPECT_TRUE(has(s, "      y[1] = \n" + pad + "4.00000000000000000000000e+00L  * rvec[1];\n"
                       "          /* rms(y[1]) = 4 */\n"))
        << s;
    // The rms is sqrt(0.5^2 + 0.25^2) = 0.559017, from the second row of L2.
    EXPECT_TRUE(has(s, "      eps[1] = \n" + pad + "5.00000000000000000000000e-01L * rvec[0]+\n" +
                       pad + "2.50000000000000000000000e-01L * rvec[1];\n"
                             "         /* rms(eps[1]) = 0.559017 */\n"));
    // ynew[1] = eps[1] + E[1][0] y[0] + E[1][1] y[1], rms |E[i][j]| sigma_j.
    EXPECT_TRUE(has(s, "      ynew[1] = eps[1] +                          /* rms = 0.559017 */\n"
                       "        -1.25000000000000000000000e-01L * y[0] + /* rms = 0.25 */\n"
                       "         7.50000000000000000000000e-01L * y[1] ; /* rms = 3 */\n"));
    // Each rms is |c[j]| times the start rms of y[j]: 3 * 2 and 1.5 * 4.
    EXPECT_TRUE(has(s, "    return \n"
                       "         3.00000000000000000000000e+00L * y[0] + /* rms = 6 */\n"
                       "        -1.50000000000000000000000e+00L * y[1] ; /* rms = 6 */\n}\n"));
    // The GMP version neither sets nor uses k1[1].
    EXPECT_FALSE(has(s, "k1[1]"));
    // Index 2 is the packed position of L1[1][1] = 4.
    EXPECT_TRUE(has(s, "      mpf_init_set_str(k1[2], \"0.4e1\", 10);\n"));
    EXPECT_TRUE(has(s, "      mpf_init_set_str(k3[2], \"-0.125e0\", 10);\n"));
    EXPECT_TRUE(has(s, "      mpf_set_d(y[1], rvec[1]);\n      mpf_mul(y[1], y[1], k1[2]);\n"));
    EXPECT_TRUE(has(s, "    for (i = 1; i < 2; i++)\n"));
    EXPECT_TRUE(has(s, "      printf (\"%23.16g\\n\", gen_random ());\n"));
    EXPECT_TRUE(has(s, "    /*  printf (\"%23.16g\\n\", gen_random_mp ()); */\n"));
    // Mathematica and Matlab write the zero.
    EXPECT_TRUE(has(s, "\n\ntrinit = {\n{0.2*10 ,\n0 },\n{0 ,0.4*10 }};"));
    EXPECT_TRUE(has(s, "\n\nweights = {\n0.3*10 ,\n-0.15*10 };\n"));
    // Matlab counts from 1, so (2,1) is the zero L1[1][0].
    EXPECT_TRUE(has(s, "gen_Tinit(2,1) = 0.00000000000000000000e+00;\n"));
    EXPECT_TRUE(has(s, "gen_E(2,1) = -1.25000000000000000000e-01;\n"));
    EXPECT_TRUE(has(s, "gen_Weights(2) = -1.50000000000000000000e+00;\n*/\n"));
}

TEST(RndgenFile, OneState)
{
    reset_globals();
    mpf_set_default_prec(256);
    NoiseModel g;
    g.n = 1;
    g.m = 0;
    g.E = {0.5};
    g.L1 = {2};
    g.L2 = {1};
    g.c = {3};
    const std::string s = code_of(g, "one");
    EXPECT_FALSE(has(s, "mpf_set_d(y[1]"));
    EXPECT_TRUE(has(s, "  static long double y[1];\n"));
    EXPECT_TRUE(has(s, "\n\nprop = {\n{0.5 }};"));
    EXPECT_TRUE(has(s, "\n\nweights = {\n0.3*10 };\n"));
    EXPECT_TRUE(has(s, "    return \n         3.00000000000000000000000e+00L * y[0] ; /* rms = 6 */\n}\n"));
    // The bound is n, so with one state this loop body never runs.
    EXPECT_TRUE(has(s, "    for (i = 1; i < 1; i++)\n"));
    EXPECT_TRUE(has(s, "static mpf_t k1[1];\nstatic mpf_t k2[1];\nstatic mpf_t k3[1];\nstatic mpf_t k4[1];\n"));
}

}  // namespace
