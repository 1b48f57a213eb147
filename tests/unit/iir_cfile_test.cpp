// The C code of a digital filter: compiled with gcc -Wall -Wextra and run,
// its single- and multi-channel functions give the filter's impulse
// response (against the direct-form recursion and, by DFT, against the
// frequency response kes tabulates); the sample program filters columns;
// the texts of the edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "common/options.h"
#include "common/settings.h"
#include "root/iir_cfile.h"
#include "root/root_record.h"
#include "root/root_response.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// The impulse response must match to this: both sides compute the same
// recursion, the generated code in long double, the test in double, over
// a few hundred samples of a response of size about 1.
constexpr double kImpulseTol = 1e-12;

// The test filter: poles at 0.5 and 0.6 +- 0.3j (radius 0.67), so that its
// impulse response has decayed below 1e-100 after 600 samples and a DFT
// over them is its frequency response.
const std::vector<double> kA = {0.2, 0.3, -0.1, 0.05};

// Polynomial multiplication by convolution: coefficient i of p times coefficient j of q adds to
// power i + j, so lengths 2 and 3 give 4 coefficients. The result is {1, -1.7, 1.05, -0.225}; for
// example b[2] = 1 * 0.45 + (-0.5) * (-1.2) = 1.05.
std::vector<double> denominator()
{
    // (1 - 0.5 z^-1)(1 - 1.2 z^-1 + 0.45 z^-2), multiplied out.
    const std::vector<double> p = {1, -0.5}, q = {1, -1.2, 0.45};
    std::vector<double> b(p.size() + q.size() - 1, 0.0);
    for (size_t i = 0; i < p.size(); i++)
        for (size_t j = 0; j < q.size(); j++)
            b[i + j] += p[i] * q[j];
    return b;
}

// Puts a filter into the global root record. It starts with reset_globals, so options such as
// in.iir_main or root.cfn must be set after this call or they are lost. An empty b is allowed and
// gives nb = 0.
void set_filter(const std::vector<double> &a, const std::vector<double> &b, double fsamp)
{
    reset_globals();
    root.rmode = 2;
    root.fsamp = fsamp;
    root.na = static_cast<int>(a.size());
    root.nb = static_cast<int>(b.size());
    for (size_t i = 0; i < a.size(); i++)
        root.a[i] = a[i];
    for (size_t i = 0; i < b.size(); i++)
        root.b[i] = b[i];
}

// y[n] = sum a_i x[n-i] - sum_{i>=1} b_i y[n-i].
std::vector<double> recursion(const std::vector<double> &a, const std::vector<double> &b,
                              const std::vector<double> &x)
{
    // Samples before the start count as zero: the test i <= n skips them and also keeps the
    // unsigned n - i from wrapping around. b[0] is never read, so the recursion takes it to be 1.
    // With kA, the denominator above and an impulse, y[0] = 0.2 and y[1] = 0.3 + 1.7 * 0.2 = 0.64.
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); n++) {
        double s = 0;
        for (size_t i = 0; i < a.size() && i <= n; i++)
            s += a[i] * x[n - i];
        for (size_t i = 1; i < b.size() && i <= n; i++)
            s -= b[i] * y[n - i];
        y[n] = s;
    }
    return y;
}

// Reads numbers separated by white space and stops at the first word that is not one. Stray text
// in a program's output therefore shortens the result, which is why callers check the size before
// indexing.
std::vector<double> numbers(const std::string &text)
{
    std::istringstream in(text);
    std::vector<double> v;
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}

// Compiles the files with gcc -Wall -Wextra into `prog`; returns gcc's
// messages.
std::string compile(const ScratchDir &dir, const std::string &files)
{
    std::string out;
    // LC_ALL=C keeps gcc's messages in the English wording, with plain quotes, that
    // expect_only_unused_table_constants searches for. 2>&1 brings them into out, as gcc writes
    // them to stderr.
    const int status = dir.run("LC_ALL=C gcc -Wall -Wextra -o prog " + files + " -lm 2>&1", &out);
    // EXPECT and not ASSERT, because a gtest ASSERT can't be used in a function that returns a
    // value.
    EXPECT_EQ(status, 0) << out;
    return out;
}

// Every warning of gcc is about a constant of the coefficient table that
// nothing uses.
void expect_only_unused_table_constants(const std::string &messages)
{
    std::istringstream in(messages);
    std::string line;
    while (std::getline(in, line)) {
        // gcc surrounds a warning with context lines, such as the quoted source; only the line
        // with the warning itself is judged.
        if (line.find("warning:") == std::string::npos)
            continue;
        const bool table = line.find("defined but not used") != std::string::npos &&
                           (line.find("'fsamp'") != std::string::npos ||
                            line.find("'na'") != std::string::npos ||
                            line.find("'nb'") != std::string::npos ||
                            line.find("'a'") != std::string::npos ||
                            line.find("'b'") != std::string::npos);
        EXPECT_TRUE(table) << line;
    }
    EXPECT_EQ(messages.find("error"), std::string::npos) << messages;
}

// Prints 600 values of the single-channel function, then 600 rows of three channel values, one
// number per line. "%.17g" has enough digits to give back the same double. The channels are called
// in turn for each sample, and their inputs differ in size and delay, so state shared between
// channels would show up as a wrong response.
const char *const kDriver = R"(#include <stdio.h>
double flt (double x0);
double flt_mult (double x0, int i);
int main (void)
{
  int n, ch;
  for (n = 0; n < 600; n++)
    printf ("%.17g\n", flt (n == 0 ? 1.0 : 0.0));
  /* channel 0: impulse at 0; channel 1: 2 x impulse at 3; channel 2: none */
  for (n = 0; n < 600; n++)
    for (ch = 0; ch < 3; ch++)
      {
        double x = ch == 0 ? (n == 0) : ch == 1 ? 2.0 * (n == 3) : 0.0;
        printf ("%.17g\n", flt_mult (x, ch));
      }
  return 0;
}
)";

TEST(IirCFile, CompiledFunctionsGiveTheImpulseResponse)
{
    ScratchDir dir;
    const std::vector<double> b = denominator();
    set_filter(kA, b, 48000);
    opt.basename = dir.file("flt");
    root.cfn = dir.file("flt.c");
    // Without this the generated file would bring a second main() and the link with driver.c would
    // fail. It has to follow set_filter, which resets the settings.
    in.iir_main = 0;  // the driver has the main()
    iir_cfile(nullptr, "/* banner */\n");
    dir.write("driver.c", kDriver);
    expect_only_unused_table_constants(compile(dir, "driver.c flt.c"));
    std::string out;
    ASSERT_EQ(dir.run("./prog", &out), 0);
    const std::vector<double> got = numbers(out);
    // 600 single-channel values plus 600 * 3 multi-channel ones. In the second part, channel ch of
    // sample n is at 600 + 3 * n + ch.
    ASSERT_EQ(got.size(), 600u * 4);

    std::vector<double> impulse(600, 0.0), late(600, 0.0);
    impulse[0] = 1;
    late[3] = 2;
    // The filter is linear and time-invariant, so h3 is h doubled and delayed by three samples; it
    // is still computed by the recursion from its own input.
    const std::vector<double> h = recursion(kA, b, impulse), h3 = recursion(kA, b, late);
    for (int n = 0; n < 600; n++) {
        EXPECT_NEAR(got[n], h[n], kImpulseTol) << "single, n=" << n;
        EXPECT_NEAR(got[600 + 3 * n], h[n], kImpulseTol) << "channel 0, n=" << n;
        EXPECT_NEAR(got[600 + 3 * n + 1], h3[n], kImpulseTol) << "channel 1, n=" << n;
        // Compared exactly: a channel that only ever gets zeros has nothing to round, so any other
        // value would have come from a neighbouring channel.
        EXPECT_EQ(got[600 + 3 * n + 2], 0.0) << "channel 2, n=" << n;
    }

    // The DFT of the compiled impulse response is the frequency response
    // that the sweep writes into the result table.
    for (double f : {0.0, 100.0, 1234.5, 6000.0, 15000.0, 23999.0}) {
        // The sum is evaluated directly at f, so f needn't be a multiple of 48000 / 600 = 80 Hz;
        // 1234.5 is not. The last frequency, 23999, lies just below half the sampling rate.
        // Stopping after 600 samples costs nothing at this tolerance, since the response has long
        // decayed.
        std::complex<double> dft = 0;
        for (int n = 0; n < 600; n++)
            dft += got[n] * std::polar(1.0, -2 * M_PI * f * n / 48000);
        // Takes the filter from the root record that set_filter filled, so nothing may reset the
        // globals between there and here.
        const std::complex<double> want = compute_one_root(f);
        EXPECT_NEAR(dft.real(), want.real(), kImpulseTol) << "f=" << f;
        EXPECT_NEAR(dft.imag(), want.imag(), kImpulseTol) << "f=" << f;
    }
}

TEST(IirCFile, AllFourPiecesCompileAndTheSampleProgramFiltersColumns)
{
    ScratchDir dir;
    const std::vector<double> b = denominator();
    // The settings for the pieces stay as reset_globals leaves them, and the generated file must
    // then contain its own main(), since it is compiled alone.
    set_filter(kA, b, 48000);
    opt.basename = dir.file("flt");
    root.cfn = dir.file("flt.c");
    iir_cfile(nullptr, "/* banner */\n");
    expect_only_unused_table_constants(compile(dir, "flt.c"));

    // Three columns: an impulse, a step, silence; 260 lines.
    std::string input;
    std::vector<double> impulse(260, 0.0), step(260, 1.0);
    impulse[0] = 1;
    // The first line is "1 1 0" and the others are "0 1 0": impulse, step and silence side by
    // side.
    for (int n = 0; n < 260; n++)
        input += (n == 0 ? "1 " : "0 ") + std::string("1 0\n");
    dir.write("in.txt", input);
    std::string out;
    ASSERT_EQ(dir.run("./prog < in.txt", &out), 0);
    const std::vector<double> got = numbers(out);
    const std::vector<double> h = recursion(kA, b, impulse), s = recursion(kA, b, step);
    // After 200 samples of settling every tenth line: 200, 210, ..., 250,
    // each value as "%g" (six digits).
    ASSERT_EQ(got.size(), 6u * 3);
    for (int k = 0; k < 6; k++) {
        const int n = 200 + 10 * k;
        // The tolerance is relative because the impulse response is down to about 1e-35 at sample
        // 200, where a fixed tolerance would accept even zero. Six significant digits are off by
        // at most 5 parts in a million, so 1e-5 leaves room for the rounding in "%g".
        EXPECT_NEAR(got[3 * k], h[n], 1e-5 * std::fabs(h[n])) << n;
        EXPECT_NEAR(got[3 * k + 1], s[n], 1e-5 * std::fabs(s[n])) << n;
        EXPECT_EQ(got[3 * k + 2], 0.0) << n;
    }
}

// The text of a generated file, for filters and settings of the edge cases.
std::string generated(const std::vector<double> &a, const std::vector<double> &b,
                      void (*settings)() = nullptr, const std::string &input = "")
{
    // The generated file is needed only until its text has been read, so each call works in its
    // own directory and returns the contents as a string.
    ScratchDir dir;
    set_filter(a, b, 8000);
    opt.basename = dir.file("flt");
    root.cfn = dir.file("flt.c");
    // Runs after set_filter, whose reset would otherwise undo the changes, and before iir_cfile,
    // which is to see them. The parameter is a plain function pointer, so a lambda passed here
    // can't capture anything.
    if (settings)
        settings();
    FILE *infp = nullptr;
    // Without input text infp stays null, and iir_cfile is called with a null stream, as in the
    // tests above.
    if (!input.empty()) {
        dir.write("flt.kes", input);
        infp = fopen(dir.file("flt.kes").c_str(), "r");
    }
    iir_cfile(infp, "/* banner */\n");
    if (infp)
        fclose(infp);
    return dir.read("flt.c");
}

TEST(IirCFile, SingleChannelExpressionAndShifts)
{
    // Three numerator and three denominator coefficients give two past inputs and two past
    // outputs. b0 gets no constant and no term. The shifts run from the oldest value to the
    // newest: if x1 = x0 came before x2 = x1, the previous sample would be lost.
    const std::string c = generated({1, 2, 3}, {1, 0.5, 0.25});
    EXPECT_NE(c.find("double flt (double x0)\n{\n"
                     "  static const double a0 = 1.000000000000000000e+00;\n"
                     "  static const double a1 = 2.000000000000000000e+00;\n"
                     "  static const double a2 = 3.000000000000000000e+00;\n"
                     "  static const double b1 = 5.000000000000000000e-01;\n"
                     "  static const double b2 = 2.500000000000000000e-01;\n"
                     "  static long double x1 = 0.0;\n"
                     "  static long double x2 = 0.0;\n"
                     "  static long double y1 = 0.0;\n"
                     "  static long double y2 = 0.0;\n"
                     "  long double y0 = a0*x0 + a1*x1 + a2*x2 - b1*y1 - b2*y2;\n"
                     "  x2 = x1;\n  x1 = x0;\n  y2 = y1;\n  y1 = y0;\n"
                     "  return (double) y0;\n}\n"),
              std::string::npos)
        << c;
    // The multi-channel function keeps its state in arrays with one element per channel, and each
    // shift touches only element i.
    EXPECT_NE(c.find("static long double flt_x1[IIR_NCHAN];\n"
                     "static long double flt_x2[IIR_NCHAN];\n"
                     "static long double flt_y1[IIR_NCHAN];\n"
                     "static long double flt_y2[IIR_NCHAN];\n"),
              std::string::npos);
    EXPECT_NE(c.find("  long double y0 = a0 * x0 + a1 * flt_x1[i] + a2 * flt_x2[i]\n"
                     " - b1 * flt_y1[i] - b2 * flt_y2[i];\n\n"
                     "  flt_x2[i] = flt_x1[i];\n  flt_x1[i] = x0;\n"
                     "  flt_y2[i] = flt_y1[i];\n  flt_y1[i] = y0;\n"),
              std::string::npos)
        << c;
}

TEST(IirCFile, FilterWithoutMemoryHasNoState)
{
    // One numerator coefficient and b = {1} need no past sample, so y0 is a0*x0 alone. The second
    // check covers the whole file: the multi-channel function must not declare state arrays
    // either.
    const std::string c = generated({0.5}, {1});
    EXPECT_NE(c.find("double flt (double x0)\n{\n"
                     "  static const double a0 = 5.000000000000000000e-01;\n"
                     "  long double y0 = a0*x0;\n"
                     "  return (double) y0;\n}\n"),
              std::string::npos)
        << c;
    EXPECT_EQ(c.find("static long double"), std::string::npos);
}

TEST(IirCFile, TableWithoutDenominator)
{
    // With nb = 0 the table still declares b with one element, 0., because standard C has no
    // arrays of length zero. The sampling rate 8000 comes from generated().
    const std::string c = generated({0.25, 0.5}, {});
    EXPECT_NE(c.find("static const double fsamp=8.000000000000000000e+03;\n"
                     "static const int na=2, nb=0;\n"
                     "static const double a[2]={\n"
                     "2.500000000000000000e-01,\n"
                     "5.000000000000000000e-01};\n"
                     "static const double b[1]={0.};\n"),
              std::string::npos)
        << c;
}

TEST(IirCFile, OtherInterfaceTypeIsWarnedBeforeTheSampleProgram)
{
    // The interface type changes the signature and the final cast to float, while the sample
    // program keeps its double input format "%lg". The warning has to stand before main() to tell
    // the reader of the C file about that difference.
    const std::string c = generated({1}, {1, -0.5}, [] { in.iir_interface_type = "float"; });
    EXPECT_NE(c.find("#include <stdio.h>\n\n\n/*\nWARNING: in.iir_interface_type='float', but "
                     "the following assumes 'double'\n*/\n\nint\nmain (void)\n"),
              std::string::npos)
        << c;
    EXPECT_NE(c.find("float flt (float x0)\n"), std::string::npos);
    EXPECT_NE(c.find("  return (float) y0;\n"), std::string::npos);
    EXPECT_NE(c.find("        if (scanf (\"%lg\", &(xr[i])) != 1)\n"), std::string::npos);
    EXPECT_NE(c.find("              xr[i] = flt_mult (xr[i], i);\n"
                     "              if (n >= IIR_SKIP && n % IIR_DOWNSAM == 0)\n"
                     "                printf (\"%g \", xr[i]);\n"),
              std::string::npos);
    EXPECT_NE(c.find("            printf (\"\\n\");\n"), std::string::npos);
}

TEST(IirCFile, NoPieceSelectedLeavesTheHeaderOnly)
{
    const std::string c = generated({1}, {1, -0.5}, [] {
        in.iir_single = in.iir_multi = in.iir_main = in.iir_plotonly = 0;
    });
    // The whole text is compared, so a piece that ignored its switch would be noticed. The options
    // comment is written even when no code follows it.
    EXPECT_EQ(c, "/* banner */\n\n"
                 "/* C code generation options (from 'kes.ini') :\n"
                 "   iir_internal_type = 'long double' iir_interface_type = 'double'\n"
                 "   iir_single=0 iir_multi=0 iir_main=0 iir_plotonly=0 */\n");
}

// Comment lines of the input ("#/*") become C comments; one that holds
// "*/" or "/*" or is not closed stays one closed comment, so that no input
// text becomes code.
TEST(IirCFile, InputCommentLinesStayComments)
{
    const std::string c = generated(
        {1}, {1, -0.5}, [] { in.iir_single = in.iir_multi = in.iir_main = in.iir_plotonly = 0; },
        "#/* first */\n# plain comment\n#/* a */ int x; /* b */\n#/* open\niir 8k\n");
    EXPECT_EQ(c, "/* banner */\n\n"
                 "/* first */\n"
                 "/* a * / int x; / * b */\n"
                 "/* open*/\n"
                 "/* C code generation options (from 'kes.ini') :\n"
                 "   iir_internal_type = 'long double' iir_interface_type = 'double'\n"
                 "   iir_single=0 iir_multi=0 iir_main=0 iir_plotonly=0 */\n");
}

TEST(IirCFile, FunctionNameFromTheBaseName)
{
    reset_globals();
    // The directory part is dropped, and so are characters that a C identifier can't hold:
    // "dir.x/low-pass.v2" becomes "lowpassv2". A leading digit, the name main and a C keyword get
    // an underscore in front, and "--", of which nothing remains, becomes a lone underscore.
    struct Case {
        const char *basename, *name;
    } const cases[] = {
        {"flt", "flt"},
        {"dir.x/low-pass.v2", "lowpassv2"},
        {"2nd", "_2nd"},
        {"main", "_main"},
        {"double", "_double"},
        {"--", "_"},
    };
    for (const Case &c : cases) {
        opt.basename = c.basename;
        // Whatever the function prints to stderr is caught and dropped; only the returned name is
        // tested here.
        testing::internal::CaptureStderr();
        EXPECT_EQ(iir_function_name(), c.name);
        testing::internal::GetCapturedStderr();
    }
}

TEST(IirCFile, CoefficientThatIsNotANumberWritesNoFile)
{
    ScratchDir dir;
    set_filter({1, NAN}, {1}, 8000);
    root.cfn = dir.file("flt.c");
    // Must exist before iir_cfile runs in order to catch its warning. The NAN is the second
    // numerator coefficient, hence a1 in the message, and the exact comparison also rules out a
    // second warning.
    WarningCapture w;
    iir_cfile(nullptr, "");
    // The target file must not exist at all, not even empty or with only the header.
    EXPECT_FALSE(dir.exists("flt.c"));
    EXPECT_EQ(w.text(), "#** cfile: coefficient a1 is not a finite number (nan): no C code written\n");
}

}  // namespace
