// Program text of the noise generator.
#include "root/noise_generator_code.h"

#include <cstdlib>
#include <cstring>

#include "common/format.h"
#include "common/messages.h"
#include "common/settings.h"
#include "root/cholesky.h"

namespace {

// fputs does no formatting, so a percent sign in a plain string reaches the generated file as it
// stands. Only text that first passes through strf or gmp_strf has to double it.
void put(FILE *fp, const std::string &s)
{
    fputs(s.c_str(), fp);
}

// The standard deviation sqrt(sum over j <= i of L[i][j]^2) of component i
// of L r.
std::vector<mpf_class> row_rms(const std::vector<mpf_class> &L, int n)
{
    std::vector<mpf_class> s(n);
    // The components of r are independent with variance 1, so the variances add along a row: a row
    // (3, 4) gives sqrt(9 + 16) = 5. The results end up only in comments of the generated code,
    // not in its arithmetic.
    for (int i = 0; i < n; i++) {
        mpf_class sum(0);
        for (int j = 0; j <= i; j++)
            sum += L[packed(i, j)] * L[packed(i, j)];
        s[i] = sqrt(sum);
    }
    return s;
}

// Emits base_random() with the model's numbers written out as literals. Its first call sets the
// state to y = L1 r, each later call advances it to y = E y + L2 r with fresh normal numbers r,
// and both paths return the sum of c[k] y[k].
void long_double_code(FILE *fp, const NoiseModel &g, const std::string &base,
                         const std::vector<mpf_class> &sigma, const std::vector<mpf_class> &rho)
{
    const int n = g.n, m = g.m;
    put(fp, "#include <stdio.h>\n#include <math.h>\n#include <time.h>\n\n");
    put(fp, "double nrand0 (void);\nvoid frandseed (long iseed);\n\n");
    put(fp, strf("double\n%s_random (void)\n", base.c_str()));
    put(fp, "{\n  static int first = 1;\n");
    put(fp, strf("  static long double y[%d];\n", n));
    put(fp, strf("  static long double ynew[%d];\n", n));
    put(fp, strf("  double rvec[%d];\n", n));
    put(fp, strf("  long double eps[%d];\n", n));
    put(fp, "  int i;\n\n");
    put(fp, "  if (first)\n    {\n");
    put(fp, strf("      for (i = 0; i < %d; i++)\n", n));
    put(fp, "        rvec[i] = nrand0 ();\n");
    for (int i = 0; i < n; i++) {
        put(fp, strf("      y[%d] = \n", i));
        for (int j = 0; j <= i; j++) {
            const mpf_class &x = g.L1[packed(i, j)];
            // Zeros below the diagonal are dropped to shorten the sum. The diagonal term is
            // written even when it is zero, because it carries the semicolon that ends the
            // statement.
            if (j < i && sgn(x) == 0)
                continue;
            // %Fe is GMP's conversion for an mpf_t; the L after it is plain text that makes the
            // constant a long double literal. Without it the C compiler would round the 24 digits
            // to double.
            put(fp, gmp_strf("         %30.23FeL  * rvec[%d]%c\n", x.get_mpf_t(), j,
                             j == i ? ';' : '+'));
        }
        put(fp, gmp_strf("          /* rms(y[%d]) = %Fg */\n", i, sigma[i].get_mpf_t()));
    }
    // The first call falls through to the return statement without a propagation step, so the
    // initial state itself yields the first sample.
    put(fp, "      first = 0;\n    }\n  else\n    {\n");
    put(fp, strf("      for (i = 0; i < %d; i++)\n", n));
    put(fp, "        rvec[i] = nrand0();\n");
    for (int i = 0; i < n; i++) {
        put(fp, strf("      eps[%d] = \n", i));
        for (int j = 0; j <= i; j++)
            put(fp, gmp_strf("         %30.23FeL * rvec[%d]%c\n", g.L2[packed(i, j)].get_mpf_t(), j,
                             j == i ? ';' : '+'));
        put(fp, gmp_strf("         /* rms(eps[%d]) = %Fg */\n", i, rho[i].get_mpf_t()));
    }
    mpf_class mag;
    for (int i = 0; i < n; i++) {
        // The new state is collected in ynew because each row needs the whole old y; storing into
        // y directly would feed updated components to the rows after it.
        put(fp, gmp_strf("      ynew[%d] = eps[%d] +                          /* rms = %Fg */\n", i,
                         i, rho[i].get_mpf_t()));
        for (int j = 0; j < n; j++) {
            // The rms of a single term, |E[i][j]| times the rms of y[j]. It shows a reader of the
            // generated code how large the terms are that may cancel in the sum.
            mag = abs(g.E[i * n + j]) * sigma[j];
            put(fp, gmp_strf("        %30.23FeL * y[%d] %c /* rms = %Fg */\n",
                             g.E[i * n + j].get_mpf_t(), j, j == n - 1 ? ';' : '+',
                             mag.get_mpf_t()));
        }
    }
    put(fp, strf("      for (i = 0; i < %d; i++)\n", n));
    put(fp, "        y[i] = ynew[i];\n    }\n    return \n");
    for (int k = 0; k <= m; k++) {
        mag = abs(g.c[k]) * sigma[k];
        put(fp, gmp_strf("        %30.23FeL * y[%d] %c /* rms = %Fg */\n", g.c[k].get_mpf_t(), k,
                         k == m ? ';' : '+', mag.get_mpf_t()));
    }
    put(fp, "}\n\n");
}

// One constant of the GMP version: mpf_init_set_str(kK[q], "digits", 10);
void mp_constant(FILE *fp, int array, int q, const mpf_class &x)
{
    put(fp, strf("      mpf_init_set_str(k%d[%d], \"", array, q));
    // mpf_out_str writes to the stream itself, so the statement comes out in three pieces whose
    // order matters. Its decimal form with an e exponent is one that mpf_init_set_str reads back
    // in base 10.
    mpf_out_str(fp, 10, static_cast<size_t>(in.rnd_mpf_digits), x.get_mpf_t());
    put(fp, "\", 10);\n");
}

void gmp_code(FILE *fp, const NoiseModel &g, const std::string &base)
{
    // u is the length of a packed lower triangle: n = 3 gives 6 entries for k1 and for k2, against
    // 9 for the full matrix k3.
    const int n = g.n, m = g.m, u = n * (n + 1) / 2;
    put(fp, "#include <stdio.h>\n#include <math.h>\n#include <time.h>\n#include <gmp.h>\n\n");
    put(fp, "double nrand0 (void);\nvoid frandseed (long iseed);\n\n");
    // The numbers have file scope in the generated code because two functions use them: the
    // sampler, which initializes them, and the clear function.
    put(fp, strf("static mpf_t k1[%d];\n", u));
    put(fp, strf("static mpf_t k2[%d];\n", u));
    put(fp, strf("static mpf_t k3[%d];\n", n * n));
    put(fp, strf("static mpf_t k4[%d];\n", m + 1));
    put(fp, strf("static mpf_t y[%d];\n", n));
    put(fp, strf("static mpf_t ynew[%d];\n", n));
    put(fp, strf("static mpf_t eps[%d];\n", n));
    put(fp, "static mpf_t temp;\nstatic mpf_t sum;\n\n");

    put(fp, strf("void\n%s_random_mp_clear (void)\n", base.c_str()));
    put(fp, "{\n  int i;\n");
    // The sizes repeat the declarations emitted above and must change together with them, since
    // the generated loops run over these bounds.
    const struct {
        const char *name;
        int size;
    } arrays[] = {{"k1", u}, {"k2", u}, {"k3", n * n}, {"k4", m + 1},
                  {"y", n},  {"ynew", n}, {"eps", n}};
    for (const auto &a : arrays) {
        put(fp, strf("  for (i = 0; i < %d; i++)\n", a.size));
        put(fp, strf("    mpf_clear(%s[i]);\n", a.name));
    }
    put(fp, "  mpf_clear(temp);\n  mpf_clear(sum);\n}\n\n");

    put(fp, strf("double\n%s_random_mp (void)\n", base.c_str()));
    put(fp, "{\n  static int first = 1;\n");
    put(fp, strf("  double rvec[%d];\n", n));
    put(fp, "  int i, j;\n\n  if (first)\n    {\n");
    // Must come before every mpf_init and mpf_init_set_str in the generated code, as GMP gives a
    // new variable the default precision in force at that moment.
    put(fp, strf("      mpf_set_default_prec (%d);\n", in.rnd_mpf_outprec));
    for (const char *name : {"y", "ynew", "eps"}) {
        put(fp, strf("      for (i = 0; i < %d; i++)\n", n));
        put(fp, strf("        mpf_init(%s[i]);\n", name));
    }
    put(fp, "      mpf_init(temp);\n      mpf_init(sum);\n");
    // Only nonzero entries of L1 get a constant. The code for rows 2 and up applies the same test
    // before it names a k1 entry, so the two conditions have to stay in step.
    for (int q = 0; q < u; q++)
        if (sgn(g.L1[q]) != 0)
            mp_constant(fp, 1, q, g.L1[q]);
    for (int q = 0; q < u; q++)
        mp_constant(fp, 2, q, g.L2[q]);
    for (int q = 0; q < n * n; q++)
        mp_constant(fp, 3, q, g.E[q]);
    for (int k = 0; k <= m; k++)
        mp_constant(fp, 4, k, g.c[k]);

    put(fp, strf("      for (i = 0; i < %d; i++)\n", n));
    put(fp, "        rvec[i] = nrand0();\n");
    put(fp, "      mpf_set_d(y[0], rvec[0]);\n      mpf_mul(y[0], y[0], k1[0]);\n\n");
    // Index 2 is packed(1, 1). The term with k1[1], which is L1[1][0], is left out because it is
    // zero for odd i + j. With n = 1 there is no y[1] to set.
    if (n > 1)
        put(fp, "      mpf_set_d(y[1], rvec[1]);\n      mpf_mul(y[1], y[1], k1[2]);\n\n");
    for (int i = 2; i < n; i++) {
        // The first term kept is stored straight into y[i]; later ones are formed in temp and
        // added. Row 2, with its middle entry zero, becomes rvec[0] * k1[3] plus rvec[2] * k1[5].
        bool first = true;
        for (int j = 0; j <= i; j++) {
            const int q = packed(i, j);
            if (j < i && sgn(g.L1[q]) == 0)
                continue;
            if (first) {
                put(fp, strf("      mpf_set_d(y[%d], rvec[%d]);\n", i, j));
                put(fp, strf("      mpf_mul(y[%d], y[%d], k1[%d]);\n", i, i, q));
                first = false;
            } else {
                put(fp, strf("      mpf_set_d(temp, rvec[%d]);\n", j));
                put(fp, strf("      mpf_mul(temp, temp, k1[%d]);\n", q));
                put(fp, strf("      mpf_add(y[%d], y[%d], temp);\n", i, i));
            }
        }
        put(fp, "\n");
    }

    put(fp, "      first = 0;\n    }\n  else\n    {\n");
    put(fp, strf("      for (i = 0; i < %d; i++)\n", n));
    put(fp, "        rvec[i] = nrand0();\n");
    // L2 is written without a zero test, matching the constants k2, which are all initialized.
    // Column 0 sets eps[i] and the others add to it, so row 0 is a single product.
    for (int i = 0; i < n; i++) {
        put(fp, strf("      mpf_set_d(eps[%d], rvec[%d]);\n", i, 0));
        put(fp, strf("      mpf_mul(eps[%d], eps[%d], k2[%d]);\n", i, i, packed(i, 0)));
        for (int j = 1; j <= i; j++) {
            put(fp, strf("      mpf_set_d(temp, rvec[%d]);\n", j));
            put(fp, strf("      mpf_mul(temp, temp, k2[%d]);\n", packed(i, j)));
            put(fp, strf("      mpf_add(eps[%d], eps[%d], temp);\n", i, i));
        }
        put(fp, "\n");
    }
    put(fp, strf("      for (i = 0; i < %d; i++)\n", n));
    put(fp, "        {\n    \t  mpf_set(ynew[i], eps[i]);\n");
    put(fp, strf("    \t  for (j = 0; j < %d; j++)\n", n));
    put(fp, "    \t    {\n");
    // The generated index n*i+j is the row-major layout of g.E, in whose order the k3 constants
    // were numbered.
    put(fp, strf("    \t      mpf_mul(temp, k3[%d*i+j], y[j]);\n", n));
    put(fp, "    \t      mpf_add(ynew[i], ynew[i], temp);\n    \t    }\n    \t}\n");
    put(fp, strf("      for (i = 0; i < %d; i++)\n", n));
    put(fp, "    \tmpf_set(y[i], ynew[i]);\n    }\n\n");

    // The k = 0 product starts the sum, so the loop begins at 1 and does nothing when m = 0. Only
    // the result is converted to double; the state keeps its full precision.
    put(fp, "    mpf_mul(sum, y[0], k4[0]);\n");
    put(fp, strf("    for (i = 1; i < %d; i++)\n", m + 1));
    put(fp, "      {\n        mpf_mul(temp, y[i], k4[i]);\n        mpf_add(sum, sum, temp);\n"
            "      }\n    return mpf_get_d(sum);\n}\n\n");
}

void sample_main(FILE *fp, const std::string &base)
{
    put(fp, "int\nmain (int argc, char **argv)\n{\n  int i, n;\n");
    // This text goes to put without strf, hence the single percent sign; the printf lines below
    // pass through strf and double theirs.
    put(fp, "  if (argc != 2 || sscanf (argv[1], \"%d\", &n) != 1)\n    n = 20;\n");
    put(fp, "  frandseed(time(0));\n  for (i = 0; i < n; i++)\n    {\n");
    put(fp, strf("      printf (\"%%23.16g\\n\", %s_random ());\n", base.c_str()));
    // The GMP variant is emitted as a comment. Whoever switches to it should enable the clear call
    // after the loop as well.
    put(fp, strf("    /*  printf (\"%%23.16g\\n\", %s_random_mp ()); */\n", base.c_str()));
    // Progress goes to the error stream so that standard output holds nothing but samples.
    put(fp, "      if ((i % 1000) == 0)\n        fprintf(stderr,\"%d \",i);\n    }\n");
    put(fp, strf("  /* %s_random_mp_clear (); */\n", base.c_str()));
    put(fp, "  return 0;\n}\n\n");
}

// A lower triangle (packed) as a Mathematica matrix; zeros above the
// diagonal, and zeros below it, are written as 0.
void math_triangle(FILE *fp, const char *title, const std::vector<mpf_class> &L, int n)
{
    // The title brings the opening brace of the matrix. Each row is closed by its last element,
    // and the last row adds the closing brace and semicolon.
    put(fp, title);
    for (int i = 0; i < n; i++) {
        put(fp, "{");
        for (int j = 0; j < n; j++) {
            const bool last = j == n - 1;
            if (j <= i && sgn(L[packed(i, j)]) != 0)
                put(fp, strf("%s %s", mathstr(L[packed(i, j)]).c_str(), last ? "}" : ",\n"));
            else
                put(fp, strf("0 %s", last ? "}" : ","));
        }
        put(fp, i == n - 1 ? "};" : ",\n");
    }
}

void mathematica_block(FILE *fp, const NoiseModel &g)
{
    const int n = g.n;
    // Opens a C comment that the last line of this function closes, so no text written in between
    // may contain the end-of-comment mark.
    put(fp, "\n/* Mathematica Format:");
    put(fp, "\n\nprop = {\n");
    for (int i = 0; i < n; i++) {
        put(fp, "{");
        for (int j = 0; j < n; j++)
            put(fp, strf("%s %s", mathstr(g.E[i * n + j]).c_str(), j == n - 1 ? "}" : ",\n"));
        put(fp, i == n - 1 ? "};" : ",\n");
    }
    math_triangle(fp, "\n\ntrinit = {\n", g.L1, n);
    math_triangle(fp, "\n\ntrprop = {\n", g.L2, n);
    put(fp, "\n\nweights = {\n");
    for (int i = 0; i < n; i++) {
        const bool last = i == n - 1;
        // The weights are padded with zeros to length n so that the dot product with the state is
        // defined: n = 3 and m = 1 give c[0], c[1], 0. Testing i first keeps the index within the
        // m + 1 weights.
        if (i <= g.m && sgn(g.c[i]) != 0)
            put(fp, strf("%s %s", mathstr(g.c[i]).c_str(), last ? "};\n" : ",\n"));
        else
            put(fp, strf("0 %s", last ? "};\n" : ","));
    }
    put(fp, "\nNeeds[\"Statistics`NormalDistribution`\"];\n");
    put(fp, strf("rvec := RandomArray[NormalDistribution[0.0, 1.0], %d];\n", n));
    put(fp, "ymem = 0;\nystart := trinit.rvec;\nyprop[y_] := prop.y+trprop.rvec\n");
    put(fp, "x := Module[{},\n");
    // ymem starts as the number 0, whose Length is 0 and so differs from n; the first x therefore
    // takes ystart and later ones propagate.
    put(fp, strf("If[Length[ymem] != %d, ymem=ystart, ymem=yprop[ymem]];\n", n));
    put(fp, "weights.ymem];\n\nTable[x, {10}]\n*/\n");
}

void matlab_block(FILE *fp, const NoiseModel &g, const std::string &base)
{
    const int n = g.n;
    const char *b = base.c_str();
    // A named zero lets the conditional expressions below bind a reference to either operand
    // without copying an mpf number.
    const mpf_class zero(0);
    put(fp, "\n/* Matlab Format:");
    put(fp, strf("\n\n%s_E = zeros(%d,%d);\n", b, n, n));
    for (int r = 1; r <= n; r++)
        for (int c = 1; c <= n; c++)
            put(fp, gmp_strf("%s_E(%d,%d) = %.20Fe;\n", b, r, c,
                             g.E[(r - 1) * n + c - 1].get_mpf_t()));
    const struct {
        const char *name;
        const std::vector<mpf_class> *L;
    } triangles[] = {{"Tinit", &g.L1}, {"Tprop", &g.L2}};
    for (const auto &t : triangles) {
        put(fp, strf("\n\n%s_%s = zeros(%d,%d);\n", b, t.name, n, n));
        for (int r = 1; r <= n; r++)
            for (int c = 1; c <= n; c++) {
                // Matlab counts from 1 and the packed triangle from 0, hence the shifts. Elements
                // above the diagonal are not stored and must not be looked up.
                const mpf_class &x = c <= r ? (*t.L)[packed(r - 1, c - 1)] : zero;
                put(fp, gmp_strf("%s_%s(%d,%d) = %.20Fe;\n", b, t.name, r, c, x.get_mpf_t()));
            }
    }
    put(fp, strf("\n\n%s_Weights = zeros(%d,1);\n", b, n));
    for (int i = 1; i <= n; i++) {
        const mpf_class &x = i - 1 <= g.m ? g.c[i - 1] : zero;
        put(fp, gmp_strf("%s_Weights(%d) = %.20Fe;\n", b, i, x.get_mpf_t()));
    }
    put(fp, "*/\n");
}

}  // namespace

std::string mathstr(const mpf_class &x)
{
    // mpf_get_str returns an empty digit string for zero, which would come out as a bare "0."
    // below.
    if (sgn(x) == 0)
        return "0";
    mp_exp_t e = 0;
    // The digits come without a decimal point, and the value is 0.digits times 10^e: 250 gives
    // "25" with e = 3, printed as 0.25*10^3.
    char *digits = mpf_get_str(nullptr, &e, 10, static_cast<size_t>(in.rnd_mathprec), x.get_mpf_t());
    std::string d(digits[0] == '-' ? digits + 1 : digits);
    void (*free_fn)(void *, size_t);
    // GMP allocated the string, so it goes back through GMP's own free function, which wants the
    // block size: the length, minus sign included, plus the terminator.
    mp_get_memory_functions(nullptr, nullptr, &free_fn);
    free_fn(digits, strlen(digits) + 1);
    std::string s = (sgn(x) < 0 ? "-0." : "0.") + d;
    if (e < 0)
        s += strf("*10^(%ld)", static_cast<long>(e));
    else if (e == 1)
        s += "*10";
    else if (e >= 2)
        s += strf("*10^%ld", static_cast<long>(e));
    return s;
}

void rndgen_file(FILE *fp, const NoiseModel &g, const std::string &base)
{
    // m < n ensures that each weight c[k] has a state component y[k] in the generated sums.
    KES_CHECK(g.n >= 1 && g.m >= 0 && g.m < g.n);
    const std::vector<mpf_class> sigma = row_rms(g.L1, g.n);
    const std::vector<mpf_class> rho = row_rms(g.L2, g.n);
    long_double_code(fp, g, base, sigma, rho);
    gmp_code(fp, g, base);
    // Follows both samplers because the generated main calls them without prototypes of its own.
    sample_main(fp, base);
    mathematica_block(fp, g);
    matlab_block(fp, g, base);
}
