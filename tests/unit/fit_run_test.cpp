// Whole fit runs of the program on input and data files written by the
// test from closed forms: values recovered from starts 30 % off, the
// suggestions of the eigen-analysis for degenerate parameters, and the
// options that start or skip the fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "scratch_dir.h"

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// Runs kes with `args` in the scratch directory, with the shipped settings
// (plus the lines `settings`) but no plot program; returns the exit status.
int run_kes(const ScratchDir &dir, const std::string &args, const std::string &settings = "")
{
    const std::string data = std::string(KES_SOURCE_DIR) + "/data";
    const std::string cmd = "cd '" + dir.path() + "' && sed 's/^gnucommand.*/gnucommand true %s/' '" +
                            data + "/kes.ini' > kes.ini && printf '" + settings +
                            "' >> kes.ini && ZEMLO_DIR='" + data + "' '" + KES_BINARY +
                            "' --noprogress " + args + " > stdout 2> stderr";
    const int st = system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The values "name = value" of the report's parameter estimates.
std::map<std::string, double> estimates(const std::string &out)
{
    std::map<std::string, double> v;
    const std::regex line("\n#([A-Za-z0-9:]+) = +([-+0-9.eE]+)");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        v[(*it)[1]] = std::stod((*it)[2]);
    return v;
}

// Data lines "f a b" at n log-spaced frequencies from f1 to f2, of the
// function h: dB and degrees, or dB only.
std::string data(double f1, double f2, int n, const std::function<cd(double)> &h, bool phase)
{
    std::string s;
    for (int i = 0; i < n; i++) {
        const double f = f1 * std::pow(f2 / f1, i / (n - 1.0));
        const cd v = h(f);
        s += strf("%.17g %.17g", f, 20 * std::log10(std::abs(v)));
        s += phase ? strf(" %.17g\n", std::arg(v) * 180 / kPi) : "\n";
    }
    return s;
}

// K (1 + j f/fz) e^(-j 2 pi f tau) / (1 - (f/f0)^2 + j f/(f0 q)).
cd resonance(double f)
{
    const double f0 = 1000, q = 3, fz = 5000, k = 2, tau = 1e-5;
    return k * cd(1, f / fz) * std::exp(cd(0, -2 * kPi * f * tau)) /
           cd(1 - (f / f0) * (f / f0), f / (f0 * q));
}

TEST(FitRun, RootModeFunctionRecoveredFromThirtyPercentOff)
{
    struct Case {
        const char *name;
        bool phase;
        const char *params;
    } cases[] = {
        {"dB and degrees", true,
         "param pole0:f 100 10k\nparam pole0:q 0.1 100\nparam factor 0.1 10\n"
         "param delay 1n 1m\nfit m.dat dbdeg abs\n"},
        // The delay does not show in the magnitude.
        {"dB only", false,
         "param pole0:f 100 10k\nparam pole0:q 0.1 100\nparam factor 0.1 10\nfit m.dat db abs\n"},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        dir.write("m.dat", data(100, 20e3, 60, resonance, c.phase));
        dir.write("m.kes", std::string("pole 1300 2.1\nzero 5000\nfactor 2.6\n") +
                               (c.phase ? "delay 7u\n" : "delay 10u\n") + c.params);
        ASSERT_EQ(run_kes(dir, "-s 3 -n m.kes"), 0) << c.name << dir.read("stderr");
        auto v = estimates(dir.read("m.out"));
        ASSERT_EQ(v.count("pole0:f"), 1u) << c.name << dir.read("m.out");
        EXPECT_NEAR(v["pole0:f"], 1000, 1e-6 * 1000) << c.name;
        EXPECT_NEAR(v["pole0:q"], 3, 1e-6 * 3) << c.name;
        EXPECT_NEAR(v["factor"], 2, 1e-6 * 2) << c.name;
        if (c.phase) {
            EXPECT_NEAR(v["delay"], 1e-5, 1e-6 * 1e-5) << c.name;
        }
    }
}

// The value of `key` in the entry `type` of the shipped op-amp library.
double library_value(const std::string &type, const std::string &key)
{
    std::ifstream lib(std::string(KES_SOURCE_DIR) + "/data/opamp.lib");
    std::string line;
    bool in_entry = false;
    const std::regex entry("^name = (\\S+)"), value("^(\\w+) = ([0-9.]+)([kMGmunp]?)");
    std::smatch m;
    while (std::getline(lib, line)) {
        if (std::regex_search(line, m, entry)) {
            in_entry = m[1] == type;
        } else if (in_entry && std::regex_search(line, m, value) && m[1] == key) {
            const std::string suffixes = "pnumkMG";
            const double scale[] = {1e-12, 1e-9, 1e-6, 1e-3, 1e3, 1e6, 1e9};
            const std::string sfx = m[3];
            return std::stod(m[2]) * (sfx.empty() ? 1 : scale[suffixes.find(sfx)]);
        }
    }
    ADD_FAILURE() << "no " << key << " for " << type << " in opamp.lib";
    return 0;
}

// Multiple-feedback low-pass stage: R1 from the input to n1, C1 from n1 to
// ground, R2 from n1 to the inverting input m, C2 from m to the output, R3
// from n1 to the output, the op-amp's + input at ground and
// out = A (0 - V(m)).  Node equations of n1 and m solved by Cramer's rule.
cd mfb_stage(cd vin, double f, cd a, const double *v)
{
    const double r1 = v[0], r2 = v[1], r3 = v[2], c1 = v[3], c2 = v[4];
    const cd jw(0, 2 * kPi * f);
    const cd m11 = 1 / r1 + jw * c1 + 1 / r2 + 1 / r3, m12 = -1 / r2 + a / r3;
    const cd m21 = -1 / r2, m22 = 1 / r2 + jw * c2 * (1.0 + a);
    const cd b1 = vin / r1;
    const cd nm = (m11 * 0.0 - m21 * b1) / (m11 * m22 - m12 * m21);
    return -a * nm;
}

TEST(FitRun, CircuitValuesRecoveredFromThirtyPercentOff)
{
    // RLC: r1 and l1 in series from the 1 V input to out, c1 and a fixed
    // 220 Ohm load from out to ground.
    auto rlc = [](double f) {
        const double w = 2 * kPi * f;
        const cd z = 220.0 / cd(1, w * 100e-9 * 220);
        return z / (cd(100, w * 10e-3) + z);
    };
    // Three multiple-feedback stages on OP27 op-amps, the model's values
    // taken from the library: a0 / (1 + j f a0/gbw) / (1 + j f/fp).
    const double a0 = library_value("OP27", "a0"), gbw = library_value("OP27", "gbw");
    const double fp = library_value("OP27", "pole");
    static const double stages[3][5] = {{10e3, 10e3, 15e3, 220e-9, 8.5e-9},
                                        {4.7e3, 6.8e3, 8.2e3, 33e-9, 1.5e-9},
                                        {3.3e3, 3.3e3, 3.3e3, 4.7e-9, 550e-12}};
    auto filter = [=](double f) {
        const cd a = a0 / cd(1, f * a0 / gbw) / cd(1, f / fp);
        cd v = 1;
        for (const auto &st : stages)
            v = mfb_stage(v, f, a, st);
        return v;
    };
    const std::string rlc_input = "r r1 130 in n1\nl l1 7m n1 out\nc c1 130n out gnd\n"
                                  "r rl 220 out gnd\nuinput in\nuoutput out:db:deg\n"
                                  "param r1 1 10k\nparam l1 100u 1\nparam c1 1n 10u\n";
    const std::string filter_input =
        "r r1 10k in n1\nc c1 286n n1 gnd\nr r2 10k n1 m1\nc c2 5.95n m1 o1\n"
        "r r3 10.5k n1 o1\nop op1 OP27 gnd m1 o1\n"
        "r r4 4.7k o1 n2\nc c3 42.9n n2 gnd\nr r5 6.8k n2 m2\nc c4 1.05n m2 o2\n"
        "r r6 8.2k n2 o2\nop op2 OP27 gnd m2 o2\n"
        "r r7 3.3k o2 n3\nc c5 6.11n n3 gnd\nr r8 3.3k n3 m3\nc c6 385p m3 out\n"
        "r r9 3.3k n3 out\nop op3 OP27 gnd m3 out\n"
        "uinput in\nuoutput out:db:deg\n"
        "param r3 1k 100k\nparam c1 1n 10u\nparam c2 100p 100n\nparam c3 1n 1u\n"
        "param c4 100p 100n\nparam c5 1n 1u\nparam c6 10p 100n\n";
    struct Case {
        const char *name;
        std::function<cd(double)> h;
        double f1, f2;
        std::string input;
        bool phase;
        std::map<std::string, double> truth;
    } cases[] = {
        {"RLC, dB and degrees", rlc, 300, 30e3, rlc_input, true,
         {{"r1", 100}, {"l1", 10e-3}, {"c1", 100e-9}}},
        {"RLC, dB only", rlc, 300, 30e3, rlc_input, false,
         {{"r1", 100}, {"l1", 10e-3}, {"c1", 100e-9}}},
        {"op-amp filter, dB and degrees", filter, 10, 200e3, filter_input, true,
         {{"r3", 15e3}, {"c1", 220e-9}, {"c2", 8.5e-9}, {"c3", 33e-9}, {"c4", 1.5e-9},
          {"c5", 4.7e-9}, {"c6", 550e-12}}},
        {"op-amp filter, dB only", filter, 10, 200e3, filter_input, false,
         {{"r3", 15e3}, {"c1", 220e-9}, {"c2", 8.5e-9}, {"c3", 33e-9}, {"c4", 1.5e-9},
          {"c5", 4.7e-9}, {"c6", 550e-12}}},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        dir.write("m.dat", data(c.f1, c.f2, 60, c.h, c.phase));
        dir.write("m.kes", c.input + (c.phase ? "fit m.dat dbdeg abs\n" : "fit m.dat db abs\n"));
        // Exact data: no early end at a small objective.
        ASSERT_EQ(run_kes(dir, "-s 3 -n m.kes", "mar_quickout 1e-24\\n"), 0)
            << c.name << dir.read("stderr");
        auto v = estimates(dir.read("m.out"));
        for (const auto &t : c.truth)
            EXPECT_NEAR(v[t.first], t.second, 1e-6 * t.second) << c.name << ": " << t.first;
    }
}

TEST(FitRun, NoiseSpectraRecoveredFromThirtyPercentOff)
{
    // r1 (noisy) and c1 from out to ground, r0 = 1 MOhm from the input,
    // whose source is off with its 50 Ohm: the noise of r1 at out is
    // sqrt(4kT/r1) |Z| with Z = r1 || c1 || (r0 + 50); referred to the input
    // it is divided by the transfer r1 || c1 / (r0 + r1 || c1).
    const double k4t = 4 * 1.38066e-23 * 298.16;
    const double r1 = 10e3, c1 = 10e-9, r0 = 1e6;
    auto zpar = [](double f, double r, double c, double extra) {
        cd y = 1 / r + cd(0, 2 * kPi * f * c);
        if (extra > 0)
            y += 1 / extra;
        return 1.0 / y;
    };
    auto at_output = [=](double f) { return std::sqrt(k4t / r1) * zpar(f, r1, c1, r0 + 50); };
    auto at_input = [=](double f) {
        const cd z = zpar(f, r1, c1, 0);
        return std::sqrt(k4t / r1) * zpar(f, r1, c1, r0 + 50) / (z / (r0 + z));
    };
    const std::string circuit = "r r0 1M in out\nr r1 13k out gnd\n";
    // Referred to the input, c1 cancels but for the 50 Ohm of the source:
    // only r1 is fitted there.
    struct Case {
        const char *name;
        std::function<cd(double)> h;
        std::string noise;
        std::string params;
    } cases[] = {
        {"noise of r1", at_output, "noise out r1\n", "param r1 1k 100k\nparam c1 1n 100n\n"},
        {"noise sum referred to the input", at_input, "inputnoise out sum\nnoisy r1\n",
         "param r1 1k 100k\n"},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        std::string d;
        for (int i = 0; i < 50; i++) {
            const double f = 10 * std::pow(1e4, i / 49.0);
            d += strf("%.17g %.17g\n", f, std::abs(c.h(f)));
        }
        dir.write("m.dat", d);
        dir.write("m.kes", circuit + (c.params.find("c1") != std::string::npos ? "c c1 7n out gnd\n" : "c c1 10n out gnd\n") +
                               "uinput in\n" + c.noise + c.params + "fit m.dat abs abs\n");
        ASSERT_EQ(run_kes(dir, "-s 3 -n m.kes", "mar_quickout 1e-60\\n"), 0)
            << c.name << dir.read("stderr");
        auto v = estimates(dir.read("m.out"));
        EXPECT_NEAR(v["r1"], r1, 1e-6 * r1) << c.name << dir.read("m.out");
        if (v.count("c1")) {
            EXPECT_NEAR(v["c1"], c1, 1e-6 * c1) << c.name;
        }
    }
}

TEST(FitRun, ResonatorExampleEndsAtTheValuesItsDataWereMadeWith)
{
    // The example's data: 1 mH, 100 nF and 2 Ohm, with noise of 0.02 dB and
    // 0.1 degree.
    ScratchDir dir;
    const std::string ex = std::string(KES_SOURCE_DIR) + "/examples/";
    for (const char *f : {"rlc_resonator.kes", "rlc_resonator.dat"}) {
        std::ifstream in(ex + f);
        std::stringstream text;
        text << in.rdbuf();
        dir.write(f, text.str());
    }
    ASSERT_EQ(run_kes(dir, "-s 1 rlc_resonator"), 0) << dir.read("stderr");
    auto v = estimates(dir.read("rlc_resonator.out"));
    EXPECT_NEAR(v["l1"], 1e-3, 2e-3 * 1e-3);
    EXPECT_NEAR(v["c1"], 100e-9, 2e-3 * 100e-9);
    EXPECT_NEAR(v["r2"], 2, 0.02 * 2);
}

TEST(FitRun, AmplifierExampleGivesUpGainForTheRequiredInputRange)
{
    // The target asks for gain 20; the OP27 swings 13.8 V, so the required
    // 1 V of input allows a gain of 13.8 at most (r2 = 12.8k).  The demand
    // holds at the end: the fit ends on it, at the constrained optimum
    // (SciPy's SLSQP on an independent model of the amplifier: r2 =
    // 12800.4, chi^2 = 1.83736), and the report says it holds.  Without the
    // demand it reaches r2 = 19k.
    for (bool demand : {true, false}) {
        ScratchDir dir;
        const std::string ex = std::string(KES_SOURCE_DIR) + "/examples/";
        for (const char *f : {"amp_target.kes", "amp_target.dat"}) {
            std::ifstream in(ex + f);
            std::stringstream text;
            text << in.rdbuf();
            std::string t = text.str();
            if (!demand && std::string(f) == "amp_target.kes")
                t.replace(t.find("mininput 10 1k 1"), 16, "");
            dir.write(f, t);
        }
        ASSERT_EQ(run_kes(dir, "-s 1 amp_target"), 0) << dir.read("stderr");
        auto v = estimates(dir.read("amp_target.out"));
        if (demand) {
            EXPECT_NEAR(v["r2"], 12800.4, 0.2);
            const std::string out = dir.read("amp_target.out");
            EXPECT_NE(out.find("\n#Final chi^2=1.8373"), std::string::npos) << out;
            EXPECT_NE(out.find("\n#Demand mininput >= 1 from 10Hz to 1kHz: least value "),
                      std::string::npos);
            EXPECT_NE(out.find(", holds\n"), std::string::npos);
            EXPECT_EQ(out.find(" with mininput pen.="), std::string::npos);
        } else {
            EXPECT_NEAR(v["r2"], 19e3, 0.01 * 19e3);
        }
    }
}

TEST(FitRun, EigenAnalysisSuggestsWhatToDoWithDegenerateParameters)
{
    // Data far above a real pole at fp see only K fp (a product); far above
    // a real zero at fz only K / fz (a ratio); a pole far above the data has
    // no influence.
    struct Case {
        const char *name;
        std::function<cd(double)> h;
        double f1, f2;
        const char *input;
        const char *expect;
    } cases[] = {
        // The sign of the eigenvector is either way round; the suggestion
        // is the same.
        {"product", [](double f) { return 3.0 / cd(1, f / 10); }, 1e4, 1e5,
         "pole 12\nfactor 2.5\nparam factor 0.1 100\nparam pole0:f 1 100\n",
         "  Suggestion: Fix one of them or try: (after the 'param factor' instruction)\n"
         "  rparam pole0:f [30]\n"},
        {"ratio", [](double f) { return 3.0 * cd(1, f / 10); }, 1e4, 1e5,
         "zero 12\nfactor 2.5\nparam factor 0.1 100\nparam zero0:f 1 100\n",
         "  Suggestion: Fix one of them or try: (after the 'param factor' instruction)\n"
         "  pparam zero0:f [3.333]\n"},
        {"no influence", [](double f) { return 3.0 / cd(1, f / 100); }, 10, 1e4,
         "pole 120\npole 1e13\nfactor 2.5\nparam factor 0.1 100\nparam pole0:f 10 1k\n"
         "param pole1:f 1e12 1e14\n",
         "It seems that parameter 'pole1:f' has no influence on the fit.\n"
         "  Suggestion: disable the 'param pole1:f' instruction.\n"},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        dir.write("m.dat", data(c.f1, c.f2, 40, c.h, true));
        dir.write("m.kes", std::string(c.input) + "fit m.dat dbdeg abs\n");
        ASSERT_EQ(run_kes(dir, "-s 3 -n m.kes"), 0) << c.name << dir.read("stderr");
        const std::string out = dir.read("stdout");
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.name << "\n" << out;
        // One suggestion only, and the report file has it too.
        EXPECT_EQ(out.find("It seems", out.find("It seems") + 1), std::string::npos) << out;
        EXPECT_NE(dir.read("m.out").find("#" + std::string(c.expect).substr(0, 40)),
                  std::string::npos);
    }
}

TEST(FitRun, OptionsChooseTheStages)
{
    struct Case {
        const char *name;
        const char *options;
        std::vector<const char *> present, absent;
        bool fitted;
    } cases[] = {
        {"default", "", {" Splx ", " Sout ", " Marqf ", " Moutf "}, {" Marqt "}, true},
        {"only Marquardt", "--nosimplex", {" Marqf "}, {" Splx ", " Sout "}, true},
        {"only simplex", "--nomarq", {" Splx ", " Sout "}, {" Marqf ", " Moutf "}, true},
        {"true derivatives", "--truederivs", {" Marqt ", " Moutt "}, {" Marqf "}, true},
        {"no fit", "-0", {" Start "}, {" Splx ", " Marqf ", " Final "}, false},
        {"random search", "-c", {" Cinit ", " C_out ", " Splx ", " Marqf "}, {" Dinit "}, true},
        {"annealing", "-d", {" Dinit ", " D_T0 ", " D_out ", " Splx "}, {" Cinit "}, true},
        {"COBYLA", "-p", {" Pout ", " Splx ", " Marqf "}, {" Cinit ", " Dinit "}, true},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        dir.write("m.dat", data(100, 20e3, 60, resonance, true));
        dir.write("m.kes",
                  "pole 1300 2.1\nzero 5000\nfactor 2.6\ndelay 10u\n"
                  "param pole0:f 100 10k\nparam pole0:q 0.1 100\nparam factor 0.1 10\n"
                  "fit m.dat dbdeg abs\n");
        ASSERT_EQ(run_kes(dir, std::string("-s 3 -n ") + c.options + " m.kes"), 0)
            << c.name << dir.read("stderr");
        const std::string out = dir.read("m.out");
        for (const char *stage : c.present)
            EXPECT_NE(out.find(stage), std::string::npos) << c.name << ": " << stage;
        for (const char *stage : c.absent)
            EXPECT_EQ(out.find(stage), std::string::npos) << c.name << ": " << stage;
        auto v = estimates(out);
        // One method alone stops earlier than the alternation of both.
        const std::string o = c.options;
        const double tol = o == "--nomarq" ? 1e-3 : o == "--nosimplex" ? 1e-4 : 1e-6;
        if (c.fitted) {
            EXPECT_NEAR(v["pole0:f"], 1000, tol * 1000) << c.name;
        } else {
            EXPECT_NEAR(v["pole0:f"], 1300, 1e-9 * 1300) << c.name;
        }
    }
}

// Phase margin (degrees) of a non-inverting amplifier of noise gain g on an
// op-amp a0 / (1 + j f a0/gbw) / (1 + j f/fp)^2: 180 degrees minus the
// phase lag of A at the frequency where |A| = g, found by bisection in
// log-frequency.
double noninverting_margin(double g, double a0, double gbw, double fp)
{
    auto a = [=](double f) { return a0 / cd(1, f * a0 / gbw) / cd(1, f / fp) / cd(1, f / fp); };
    double lo = 1, hi = 1e10;
    for (int i = 0; i < 200; i++) {
        const double mid = std::sqrt(lo * hi);
        (std::abs(a(mid)) > g ? lo : hi) = mid;
    }
    const double f = std::sqrt(lo * hi);
    return 180 - (std::atan(f * a0 / gbw) + 2 * std::atan(f / fp)) * 180 / kPi;
}

TEST(FitRun, MinimumPhaseMarginHoldsAgainstTheTarget)
{
    // The target asks an OP37 (decompensated: two poles at 40 MHz) for a
    // gain of 2, which leaves it about 30 degrees of margin.  With
    // minmargin 45 the fit must give up gain until the margin is 45
    // degrees: the penalty in degrees outweighs the small relative error of
    // the gain.
    const double a0 = library_value("OP37", "a0"), gbw = library_value("OP37", "gbw");
    const double fp = library_value("OP37", "pole");
    std::string target;
    for (int i = 0; i < 20; i++)
        target += strf("%.17g %.17g\n", 100 * std::pow(1000.0, i / 19.0), 20 * std::log10(2.0));
    for (bool demand : {false, true}) {
        ScratchDir dir;
        dir.write("amp.dat", target);
        dir.write("amp.kes", std::string("r r1 1k m gnd\nr r2 1.5k out m\nop op1 OP37 in m out\n"
                                         "uinput in\nuoutput out:db:deg\nmargin op1\n") +
                                 (demand ? "minmargin op1 45\n" : "") +
                                 "param r2 100 100k\nfit amp.dat db rel\n");
        ASSERT_EQ(run_kes(dir, "-s 1 amp"), 0) << dir.read("stderr");
        const double r2 = estimates(dir.read("amp.out"))["r2"];
        const double closed = noninverting_margin(1 + r2 / 1e3, a0, gbw, fp);
        std::smatch m;
        const std::string err = dir.read("stderr");
        ASSERT_TRUE(std::regex_search(err, m, std::regex("op-amp op1 phase margin ([-+0-9.]+)")))
            << err;
        const double reported = std::stod(m[1]);
        EXPECT_NEAR(reported, closed, 0.01);
        if (demand) {
            EXPECT_GE(closed, 45 - 0.01) << "r2 = " << r2;
            EXPECT_LT(closed, 45.5) << "r2 = " << r2;
            // The penalty was active on the way ("U" in the progress table).
            EXPECT_TRUE(std::regex_search(dir.read("amp.out"), std::regex("\\dU ")));
        } else {
            EXPECT_NEAR(r2, 1e3, 10);
            EXPECT_LT(closed, 35);
        }
    }
}

TEST(FitRun, RandomStartLiesInsideTheLimitsAndFollowsTheSeed)
{
    std::string starts[3];
    const char *seeds[3] = {"5", "5", "6"};
    for (int k = 0; k < 3; k++) {
        ScratchDir dir;
        dir.write("m.dat", data(100, 20e3, 60, resonance, true));
        dir.write("m.kes",
                  "pole 1300 2.1\nzero 5000\nfactor 2.6\ndelay 10u\n"
                  "param pole0:f 500 2k\nparam pole0:q 1 10\nparam factor 1 4\n"
                  "fit m.dat dbdeg abs\n");
        // With -0 the random point is the final one.
        ASSERT_EQ(run_kes(dir, std::string("-n -r -0 -s ") + seeds[k] + " m.kes"), 0)
            << dir.read("stderr");
        auto v = estimates(dir.read("m.out"));
        EXPECT_GE(v["pole0:f"], 500);
        EXPECT_LE(v["pole0:f"], 2000);
        EXPECT_GE(v["pole0:q"], 1);
        EXPECT_LE(v["pole0:q"], 10);
        EXPECT_NE(v["pole0:f"], 1300);
        starts[k] = strf("%.17g %.17g %.17g", v["pole0:f"], v["pole0:q"], v["factor"]);
    }
    EXPECT_EQ(starts[0], starts[1]);
    EXPECT_NE(starts[0], starts[2]);
}

// The final objective "Final chi^2=%g" of the report.
double final_chi2(const std::string &out)
{
    const std::size_t k = out.find("Final chi^2=");
    return k == std::string::npos ? -1 : std::stod(out.substr(k + 12));
}

// A report without the banner's time line, which differs between runs.
std::string without_time(const std::string &text)
{
    return std::regex_replace(text, std::regex("\n#?[^\n]*[0-9]+:[0-9]+:[0-9]+ [0-9]{4}\n"),
                              "\n");
}

// Two sharp resonances, at 1 kHz and 4 kHz (q 8 each).
cd two_resonances(double f)
{
    cd h = 1;
    for (double f0 : {1000.0, 4000.0})
        h /= cd(1 - (f / f0) * (f / f0), f / (f0 * 8));
    return h;
}

const char *kTwoResonances = "pole 300 8\npole 400 8\nparam pole0:f 100 20k\n"
                             "param pole1:f 100 20k\nfit m.dat dbdeg abs\n";

TEST(FitRun, GlobalSearchesFindTheResonanceALocalFitMisses)
{
    {
        // From both poles far below the resonances the local fit settles
        // in a minimum that leaves one resonance unfitted.
        ScratchDir dir;
        dir.write("m.dat", data(100, 20e3, 80, two_resonances, true));
        dir.write("m.kes", kTwoResonances);
        ASSERT_EQ(run_kes(dir, "-s 1 -n m.kes"), 0) << dir.read("stderr");
        EXPECT_GT(final_chi2(dir.read("m.out")), 1);
    }
    for (const char *search : {"-c", "-d"}) {
        for (const char *seed : {"1", "2", "3"}) {
            ScratchDir dir;
            dir.write("m.dat", data(100, 20e3, 80, two_resonances, true));
            dir.write("m.kes", kTwoResonances);
            ASSERT_EQ(run_kes(dir, std::string("-n ") + search + " -s " + seed + " m.kes"), 0)
                << dir.read("stderr");
            const std::string out = dir.read("m.out");
            auto v = estimates(out);
            const double lo = std::fmin(v["pole0:f"], v["pole1:f"]);
            const double hi = std::fmax(v["pole0:f"], v["pole1:f"]);
            EXPECT_NEAR(lo, 1000, 1e-6 * 1000) << search << " seed " << seed;
            EXPECT_NEAR(hi, 4000, 1e-6 * 4000) << search << " seed " << seed;
            EXPECT_LT(final_chi2(out), 1e-9) << search << " seed " << seed;
        }
    }
}

TEST(FitRun, TheSameSeedRepeatsAGlobalSearchExactly)
{
    for (const char *search : {"-c", "-d"}) {
        std::string out[3], screen[3];
        const char *seeds[3] = {"2", "2", "5"};
        for (int k = 0; k < 3; k++) {
            ScratchDir dir;
            dir.write("m.dat", data(100, 20e3, 80, two_resonances, true));
            dir.write("m.kes", kTwoResonances);
            ASSERT_EQ(run_kes(dir, std::string("-n ") + search + " -s " + seeds[k] + " m.kes"), 0)
                << dir.read("stderr");
            out[k] = without_time(dir.read("m.out"));
            screen[k] = without_time(dir.read("stdout"));
        }
        EXPECT_EQ(out[0], out[1]) << search;
        EXPECT_EQ(screen[0], screen[1]) << search;
        EXPECT_NE(out[0], out[2]) << search;
    }
}

TEST(FitRun, CobylaAloneKeepsTheLimitsAsConstraints)
{
    // The resonance is at 1 kHz.  With pole0:f limited to 100 .. 800 Hz
    // the constrained fit ends on the upper limit; from a start above the
    // limits 100 .. 2000 Hz it moves inside, to the resonance (to within
    // the end radius 1e-4 of the trust region on the logarithm).
    struct Case {
        const char *name;
        const char *start, *limits;
        double expect, tol;
    } cases[] = {
        {"minimum beyond the limit", "1300", "100 800", 800, 1e-9},
        {"start outside the limits", "3000", "100 2k", 1000, 2e-4},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        dir.write("m.dat", data(100, 20e3, 60, resonance, true));
        dir.write("m.kes", strf("pole %s 3\nzero 5000\nfactor 2\ndelay 10u\n"
                                "param pole0:f %s\nfit m.dat dbdeg abs\n",
                                c.start, c.limits));
        ASSERT_EQ(run_kes(dir, "-n -s 1 -p --nosimplex --nomarq m.kes"), 0)
            << c.name << dir.read("stderr");
        const std::string out = dir.read("m.out");
        EXPECT_NEAR(estimates(out)["pole0:f"], c.expect, c.tol * c.expect) << c.name;
        EXPECT_NE(out.find(" Pout "), std::string::npos) << c.name;
        EXPECT_NE(out.find("MAXCV = 0\n"), std::string::npos) << c.name;
        EXPECT_EQ(out.find(" Splx "), std::string::npos) << c.name;
        EXPECT_EQ(out.find(" Marqf "), std::string::npos) << c.name;
    }
}

TEST(FitRun, SearchesRunInTheirOrder)
{
    // Random start, global search, COBYLA, then the alternation.
    ScratchDir dir;
    dir.write("m.dat", data(100, 20e3, 80, two_resonances, true));
    dir.write("m.kes", kTwoResonances);
    ASSERT_EQ(run_kes(dir, "-n -r -c -p -s 4 m.kes"), 0) << dir.read("stderr");
    const std::string out = dir.read("m.out");
    std::size_t at = 0;
    for (const char *stage : {" Start ", " Cinit ", " C_out ", " Pout ", " Splx ", " Marqf ",
                              " Final "}) {
        const std::size_t k = out.find(stage, at);
        ASSERT_NE(k, std::string::npos) << stage << " after offset " << at;
        at = k;
    }
}

TEST(FitRun, CobylaEndsAtNoWorsePointThanTheBestItMetTheConstraintsAt)
{
    // From the random search's result COBYLA has little to gain; its
    // result is still no worse than any point it showed on a "Pow" line.
    for (const char *seed : {"1", "2"}) {
        ScratchDir dir;
        dir.write("m.dat", data(100, 20e3, 80, two_resonances, true));
        dir.write("m.kes", kTwoResonances);
        ASSERT_EQ(run_kes(dir, std::string("-n -c -p --nosimplex --nomarq -s ") + seed + " m.kes"),
                  0)
            << dir.read("stderr");
        const std::string out = dir.read("m.out");
        EXPECT_EQ(out.find("cobyla result ignored"), std::string::npos) << seed;
        double best = 1e300, result = -1;
        const std::regex pow(" Pow .* NFVALS = [0-9]+ F = ([-+0-9.eE]+)\n");
        for (std::sregex_iterator it(out.begin(), out.end(), pow), end; it != end; ++it)
            best = std::fmin(best, std::stod((*it)[1]));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, std::regex(" Pout .* F = ([-+0-9.eE]+) MAXCV = 0\n")))
            << seed;
        result = std::stod(m[1]);
        EXPECT_LE(result, best) << seed;
    }
}

}  // namespace

namespace {

// The same data in every form a data file may take: blanks, CSV with a
// header, semicolons, tabs, and S21 of Touchstone files in every format and
// frequency unit.
TEST(FitRun, SameDataInEveryFileFormEndsAtTheSameValues)
{
    auto rlc = [](double f) {
        const double w = 2 * kPi * f;
        const cd z = 220.0 / cd(1, w * 100e-9 * 220);
        return z / (cd(100, w * 10e-3) + z);
    };
    const int n = 40;
    std::vector<double> freqs;
    for (int i = 0; i < n; i++)
        freqs.push_back(300 * std::pow(100.0, i / (n - 1.0)));
    auto deg = [](cd v) { return std::arg(v) * 180 / kPi; };
    auto db = [](cd v) { return 20 * std::log10(std::abs(v)); };
    // Plain files: `sep` between the columns of frequency, a and b.
    auto plain = [&](const char *header, const char *sep, bool polar) {
        std::string s = header;
        for (double f : freqs) {
            const cd v = rlc(f);
            s += polar ? strf("%.17g%s%.17g%s%.17g\n", f, sep, db(v), sep, deg(v))
                       : strf("%.17g%s%.17g%s%.17g\n", f, sep, v.real(), sep, v.imag());
        }
        return s;
    };
    // A version 1 two-port with S21 = the response and the other three
    // parameters made up.
    auto touchstone = [&](const char *unit, double scale, const char *format) {
        std::string s = strf("! generated\n# %s S %s R 50\n", unit, format);
        for (double f : freqs) {
            const cd v = rlc(f);
            const std::string pair =
                std::string(format) == "RI"   ? strf("%.17g %.17g", v.real(), v.imag())
                : std::string(format) == "MA" ? strf("%.17g %.17g", std::abs(v), deg(v))
                                              : strf("%.17g %.17g", db(v), deg(v));
            s += strf("%.17g 0.5 0 %s 0.01 0.2 0.4 -30\n", f / scale, pair.c_str());
        }
        return s;
    };
    struct Case {
        std::string name, file, type, text;
    };
    std::vector<Case> cases = {
        {"blanks", "m.dat", "dbdeg", plain("", " ", true)},
        {"CSV with header", "m.csv", "dbdeg", plain("f [Hz],level [dB],phase [deg]\r\n", ",", true)},
        {"semicolons", "m.txt", "reim", plain("; exported\nf;re;im\n", ";", false)},
        {"tabs", "m.tab", "reim", plain("", "\t", false)},
    };
    const struct {
        const char *unit;
        double scale;
    } units[] = {{"Hz", 1}, {"kHz", 1e3}, {"MHz", 1e6}, {"GHz", 1e9}};
    for (const auto &u : units)
        for (const char *format : {"RI", "MA", "DB"})
            cases.push_back({strf("Touchstone %s %s", format, u.unit), "m.s2p", "s21",
                             touchstone(u.unit, u.scale, format)});
    const std::string circuit = "r r1 130 in n1\nl l1 7m n1 out\nc c1 130n out gnd\n"
                                "r rl 220 out gnd\nuinput in\nuoutput out:db:deg\n"
                                "param r1 1 10k\nparam l1 100u 1\nparam c1 1n 10u\n";
    std::map<std::string, double> first;
    for (const Case &c : cases) {
        ScratchDir dir;
        dir.write(c.file, c.text);
        dir.write("m.kes", circuit + "fit " + c.file + " " + c.type + " abs\n");
        ASSERT_EQ(run_kes(dir, "-s 3 -n m.kes"), 0) << c.name << dir.read("stderr");
        auto v = estimates(dir.read("m.out"));
        ASSERT_EQ(v.size(), 3u) << c.name;
        EXPECT_NEAR(v["r1"], 100, 1e-6 * 100) << c.name;
        // gnuplot reads blank-separated columns itself; every other form is
        // drawn from a copy of the points in the plot file, one row each.
        ASSERT_EQ(run_kes(dir, "-s 3 -0 m.kes"), 0) << c.name << dir.read("stderr");
        const std::string gnu = dir.read("m.gnu");
        const size_t block = gnu.find("$kesdata << EOD\n");
        if (c.file == "m.dat" || c.file == "m.tab") {
            EXPECT_EQ(block, std::string::npos) << c.name;
            EXPECT_NE(gnu.find("'" + c.file + "' using"), std::string::npos) << c.name;
        } else {
            ASSERT_NE(block, std::string::npos) << c.name;
            const size_t end = gnu.find("EOD\n", block + 16);
            ASSERT_NE(end, std::string::npos) << c.name;
            const std::string rows = gnu.substr(block + 16, end - block - 16);
            EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), n) << c.name;
            EXPECT_NE(gnu.find("$kesdata using"), std::string::npos) << c.name;
            EXPECT_EQ(gnu.find("'" + c.file + "' using"), std::string::npos) << c.name;
        }
        if (first.empty()) {
            first = v;
            continue;
        }
        for (const auto &p : first)
            EXPECT_NEAR(v[p.first], p.second, 1e-9 * p.second) << c.name << ": " << p.first;
    }
}

// Vector fitting of S11 read from a 2-port Touchstone file finds the poles
// of the function the file was written from.
TEST(FitRun, VectorFittingOfS11FromATwoPortFileFindsTheKnownPoles)
{
    auto quad = [](cd s, double f, double q) {
        const double w = 2 * kPi * f;
        return 1.0 + s / (w * q) + (s / w) * (s / w);
    };
    std::string text = "! S11 of a known network, the other parameters made up\n# kHz S MA R 50\n";
    for (int i = 0; i < 200; i++) {
        const double f = 100 * std::pow(1000.0, i / 199.0);
        const cd s(0, 2 * kPi * f);
        const cd h = 2.0 * (1.0 + s / (2 * kPi * 3000)) / (quad(s, 1000, 2) * quad(s, 10000, 5));
        text += strf("%.17g %.17g %.17g 0.9 -10 0.9 -10 0.1 20\n", f / 1e3, std::abs(h),
                     std::arg(h) * 180 / kPi);
    }
    ScratchDir dir;
    dir.write("line.s2p", text);
    dir.write("line.kes", "vfit line.s2p s11 rel 4 4\n");
    ASSERT_EQ(run_kes(dir, "-s 1 line"), 0) << dir.read("stderr");
    // "pole f q  # name = poleN" lines of the written root-mode file.
    std::vector<std::pair<double, double>> poles;
    std::istringstream in(dir.read("line_vfit.kes"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        double f = 0, q = 0;
        if (words >> key >> f >> q && key == "pole")
            poles.emplace_back(f, q);
    }
    ASSERT_EQ(poles.size(), 2u) << dir.read("line_vfit.kes");
    // The written input fits the same parameter of the same file.
    EXPECT_NE(dir.read("line_vfit.kes").find("\nfit line.s2p s11 rel\n"), std::string::npos);
    std::sort(poles.begin(), poles.end());
    EXPECT_NEAR(poles[0].first, 1000, 1e-6 * 1000);
    EXPECT_NEAR(poles[0].second, 2, 1e-6 * 2);
    EXPECT_NEAR(poles[1].first, 10000, 1e-6 * 10000);
    EXPECT_NEAR(poles[1].second, 5, 1e-6 * 5);
}

}  // namespace
