// param, sparam, pparam and rparam, with the parameter names of circuit and
// root mode: targets, limits, clamping, penalty steepness, coordinates,
// dependents and every error.
#include <gtest/gtest.h>

#include <cmath>

#include "circuit/circuit.h"
#include "fit/fit_record.h"
#include "reader_harness.h"
#include "root/root_record.h"

namespace {

// Checks how parameter lines become entries of ke.param and how dependent lines attach to the
// entry before them. An entry holds the address of a value in circ or root, so reading or changing
// a parameter acts on the model directly. lastparam is the index of the newest parameter and
// decides whether a dependent line may follow. Circuit tests go through read_circuit(), which puts
// the lines under test after a fixed circuit; root-mode tests reset the run and read their own
// text. Fatal texts are compared in full, warnings mostly by look-up.
const char *const kLibrary =
    "name = OPX\na0 = 1M\ngbw = 1M\npole = 5M 0.7\npole = 9M\n";

// r1 = 100, r2 = 2k, c1 = 1n, l1, l2 with coupling k1, line t1, op-amp op1
// with a complex pole 0 and a real pole 1.
const char *const kCircuit =
    "r r1 100 in a\n"
    "r r2 2k a out\n"
    "c c1 1n a gnd\n"
    "l l1 1m a b\n"
    "l l2 1m b gnd\n"
    "m k1 0.5 l1 l2\n"
    "tr t1 1 50 100p 0 0 1M b gnd out gnd\n"
    "op op1 OPX out x x\n"
    "r r3 1k x gnd\n"
    "uinput in\n";

ReadOutcome read_circuit(const std::string &lines)
{
    // The circuit comes first because a parameter line can only point at a value that has been
    // declared.
    return read_with_library(kLibrary, std::string(kCircuit) + lines);
}

TEST(ParamReaders, TargetsLimitsAndCoordinates)
{
    struct Case {
        const char *line;
        // A function and not a pointer, because the elements are created by the read, after this
        // table is built. The address is asked for only then.
        double *(*target)();
        double value;         // the model value afterwards
        // 1 if the line ends in 'lin', when the limits may be zero or negative. Otherwise the
        // parameter runs on a logarithmic scale.
        int lin;
        double min, max;      // limits as stored
        // The expected values are 1.57 / (width * 0.1). With lin, width is max - min: 1k to 3k
        // gives 2000. Without it, width is (max - min) / min, but at most 1: 1k to 1.5k gives 0.5
        // and so 31.4, while 1 to 10 would give 9, is held at 1, and gives 15.7.
        double alpha;         // by hand from 1.57 and in.punish_beta = 0.1
        const char *warning;  // "" for none
    } cases[] = {
        {"param r1 1 10", [] { return &circ.rlist[0].value; }, 10, 0, 1, 10, 15.7,
         "Parameter r1 was out of bounds, now set to 10"},
        {"param r2 1k 1.5k", [] { return &circ.rlist[1].value; }, 1500, 0, 1000, 1500,
         1.57 / (0.5 * 0.1), "Parameter r2 was out of bounds, now set to 1.5k"},
        {"param R2 1k 3k lin", [] { return &circ.rlist[1].value; }, 2000, 1, 1000, 3000,
         1.57 / (2000 * 0.1), ""},
        {"param c1 0 1u", [] { return &circ.clist[0].value; }, 1e-9, 0, 1e-20, 1e-6, 15.7,
         "Minimum set to in.parmin"},
        {"param c1 0 0", [] { return &circ.clist[0].value; }, 1.1e-20, 0, 1e-20, 1.1e-20,
         1.57 / (0.1 * 0.1), "Maximum set to 1.1*in.parmin"},
        {"param l1 100u 10m", [] { return &circ.llist[0].value; }, 1e-3, 0, 1e-4, 1e-2, 15.7, ""},
        {"param k1 0.1 1", [] { return &circ.mlist[0].k; }, 0.5, 0, 0.1, 1, 15.7, ""},
        {"param t1:Z0 10 100", [] { return &circ.trlist[0].z0; }, 50, 0, 10, 100, 15.7, ""},
        {"param t1:len 0 2 lin", [] { return &circ.trlist[0].len; }, 1, 1, 0, 2, 1.57 / 0.2, ""},
        {"param op1:gbw 100k 10M", [] { return &circ.oplist[0].gbw; }, 1e6, 0, 1e5, 1e7, 15.7,
         ""},
        {"param op1:pole0:q 0.1 10", [] { return &circ.oplist[0].pole[0].q; }, 0.7, 0, 0.1, 10,
         15.7, ""},
        {"param op1:pole1:f 1M 100M", [] { return &circ.oplist[0].pole[1].f; }, 9e6, 0, 1e6,
         1e8, 15.7, ""},
        {"param factor -2 2 lin", [] { return &circ.factor; }, 1, 1, -2, 2, 1.57 / 0.4, ""},
        {"param r3 1 10k xyz", [] { return &circ.rlist[2].value; }, 1000, 0, 1, 1e4, 15.7,
         "line 'param r3 1 10k xyz ': text 'xyz' ignored."},
    };
    for (const Case &c : cases) {
        ReadOutcome r = read_circuit(std::string(c.line) + "\n");
        ASSERT_EQ(r.fatal, "") << c.line;
        // Stops the test here if no entry was made, since param[0] is read next.
        ASSERT_EQ(ke.nparam, 1) << c.line;
        const FitParam &p = ke.param[0];
        // Compares addresses, not values: the entry must refer to the model's own field. The next
        // check then reads the model value through it, after any clamping; r1 = 100 with limits 1
        // to 10 has become 10.
        EXPECT_EQ(p.p, c.target()) << c.line;
        EXPECT_DOUBLE_EQ(*p.p, c.value) << c.line;
        EXPECT_EQ(p.lin, c.lin) << c.line;
        EXPECT_DOUBLE_EQ(p.min, c.min) << c.line;
        EXPECT_DOUBLE_EQ(p.max, c.max) << c.line;
        EXPECT_NEAR(p.alpha, c.alpha, 1e-12 * c.alpha) << c.line;
        // The limits are also kept in the fit's coordinate, the logarithm unless lin is set. This
        // is why a lower limit of 0 is raised to 1e-20 without lin, as log(0) is not finite, and
        // stays 0 for 't1:len 0 2 lin'.
        EXPECT_DOUBLE_EQ(p.tmin, c.lin ? c.min : log(c.min)) << c.line;
        EXPECT_DOUBLE_EQ(p.tmax, c.lin ? c.max : log(c.max)) << c.line;
        EXPECT_EQ(lastparam, 0) << c.line;
        if (*c.warning) {
            EXPECT_TRUE(r.has_warning(c.warning)) << c.line << ": " << testing::PrintToString(r.warnings);
        } else {
            // Stricter than a look-up: an empty entry in this table means that the line gave no
            // warning at all.
            EXPECT_TRUE(r.warnings.empty()) << c.line << ": " << testing::PrintToString(r.warnings);
        }
    }
    // The marks that tell the rewrite which lines carry fitted values.
    read_circuit("param r2 1k 3k\nparam t1:c 1p 1n\nparam op1:a0 1 1G\nparam k1 0.1 1\n"
                 "param factor 0.1 10\n");
    // r1 is not named by any of these lines, so its mark must stay 0.
    EXPECT_EQ(circ.rlist[0].param, 0);
    EXPECT_EQ(circ.rlist[1].param, 1);
    // The mark belongs to the whole element: fitting only the field c of t1 marks t1, and a0 marks
    // op1.
    EXPECT_EQ(circ.trlist[0].param, 1);
    EXPECT_EQ(circ.oplist[0].param, 1);
    EXPECT_EQ(circ.mlist[0].param, 1);
    EXPECT_EQ(circ.factorpar, 1);
    EXPECT_EQ(ke.nparam, 5);
    // Five parameters take the indices 0 to 4.
    EXPECT_EQ(lastparam, 4);
}

TEST(ParamReaders, ErrorsOfParameterLines)
{
    struct Case {
        // May hold several lines, for errors that depend on an earlier one. A value counts as in
        // use whether a param or an sparam line took it, and 'R1' is the same name as 'r1'.
        const char *lines;
        // The message repeats the line with a space after each token. This explains the two spaces
        // before 'lin' in the suggested lines: one ends the quoted line, the other belongs to the
        // suggestion.
        const char *error;
    } cases[] = {
        {"param r1 1k", "input line 'param r1 1k ':\n expected 'name min max'"},
        {"param r1 1k x", "input line 'param r1 1k x ':\n expected 'name min max'"},
        {"param r1 10 1", "input line 'param r1 10 1 ':\n0 <= min <= max required!\n\t maybe "
                          "linear parameter 'param r1 10 1  lin' ?"},
        {"param r1 -1 10", "input line 'param r1 -1 10 ':\n0 <= min <= max required!\n\t maybe "
                           "linear parameter 'param r1 -1 10  lin' ?"},
        {"param r1 10 1 lin", "input line 'param r1 10 1 lin ':\nmin <= max !"},
        {"param rx 1 10", "input line 'param rx 1 10 ':\nparameter not found: 'rx' (did you mean 'r1', 'r2' or 'r3'?)"},
        {"param iin 1 10", "input line 'param iin 1 10 ':\nparameter not found: 'iin'"},
        {"param k1 0.1 1.5", "mutual inductance upper limit must be <= 1 in line param k1 0.1 1.5 "},
        {"param r1 1 1k\nparam R1 1 1k", "Line 'param R1 1 1k ':\nparameter R1 already in use"},
        {"param r2 1 1M\nsparam r1\nparam r1 1 1k", "Line 'param r1 1 1k ':\nparameter r1 already in use"},
        {"param op1:umax 1 10", "One of gbw, a0, un, uc, in, ic, pole.., zero.., delay expected, "
                                "op1:umax found."},
        {"param op1 1 10", "opxyz:gbw|a0|pole... etc expected, 'op1' found (missing ':')"},
        {"param t1 1 10", "'trxyz:len|ind|disp|z0|a0|a1' expected, 't1' found (missing ':')"},
        {"param t1:lp 1 10", "One of 'len', 'z0', 'c', 'r', 'g', 'fg' expected; t1:lp found."},
        {"param op1:pole0:x 1 10", "'pole#:f' or 'pole#:q' expected in op1:pole0:x"},
        {"param abcdefghijklmno 1 2", "input line 'param abcdefghijklmno 1 2 ':\nname "
                                      "'abcdefghijklmno' is longer than 14 characters"},
        {"paramx r1 1 2", "line 'paramx r1 1 2 ': keyword 'param' was found but seems too long"},
    };
    // Each case reads the circuit again, so parameters declared by one case cannot be in use in
    // the next.
    for (const Case &c : cases)
        EXPECT_EQ(read_circuit(std::string(c.lines) + "\n").fatal, c.error) << c.lines;
}

TEST(ParamReaders, TooManyParameters)
{
    // 100 resistors and a capacitor: the 101st parameter is one too many.
    std::string text;
    for (int i = 0; i < 100; i++)
        text += "r r" + std::to_string(i) + " 1k a gnd\n";
    // The capacitor is there for the last step: every resistor is taken by then, and naming one
    // again would fail as already in use instead of as too many.
    text += "c c1 1n a gnd\nuinput a\n";
    for (int i = 0; i < 100; i++)
        text += "param r" + std::to_string(i) + " 1 1M\n";
    reset_run();
    ReadOutcome r = read_text(text);
    ASSERT_EQ(r.fatal, "");
    // Ties the test to the constant: the 100 param lines above must fill the table exactly.
    EXPECT_EQ(ke.nparam, MAXPARAM);
    // Every address still points into the table: it did not move while the
    // parameters were declared.
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(ke.param[i].p, &circ.rlist[i].value);
    // Needed because the same text is read again and would otherwise meet its own parameters.
    reset_run();
    r = read_text(text + "param c1 1p 1u\n");
    EXPECT_EQ(r.fatal, "input line 'param c1 1p 1u ':\ntoo many parameters");
}

TEST(ParamReaders, DependentValuesFollowTheirParameter)
{
    struct Case {
        const char *lines;
        // sparam copies r1, so r2 becomes 100. pparam multiplies: factor 2 gives 2 * 100 = 200.
        // rparam divides: 1k gives 1000 / 100 = 10.
        double r1, r2;   // values afterwards (r1 = 100, r2 = 2k before)
        int deptype;
        // Without a factor on the line, it is derived so that r2 keeps its 2000: pparam gets 2000
        // / 100 = 20 and rparam 2000 * 100 = 2e5. sparam stores 0.
        double factor;
        const char *warning;
    } cases[] = {
        {"param r1 1 1M\nsparam r2", 100, 100, DEP_SAME, 0,
         "parameter r2 changed from 2000 to 100 according to r1"},
        {"param r1 1 1M\npparam r2", 100, 2000, DEP_PROP, 20, "Factor for parameter r2 set to 20"},
        {"param r1 1 1M\npparam r2 2", 100, 200, DEP_PROP, 2,
         "parameter r2 changed from 2000 to 200 according to r1"},
        {"param r1 1 1M\nrparam r2", 100, 2000, DEP_RECIP, 2e5,
         "Factor for parameter r2 set to 200k"},
        {"param r1 1 1M\nrparam r2 1k", 100, 10, DEP_RECIP, 1000,
         "parameter r2 changed from 2000 to 10 according to r1"},
        // A change within in.dep_same_eps (1e-3) is not reported.
        {"param r1 1 1M\npparam r2 20.01", 100, 2001, DEP_PROP, 20.01, ""},
    };
    for (const Case &c : cases) {
        ReadOutcome r = read_circuit(std::string(c.lines) + "\n");
        ASSERT_EQ(r.fatal, "") << c.lines;
        const FitParam &p = ke.param[0];
        // The dependent does not become a parameter of its own; it is kept in the arrays of
        // param[0], and these hold one entry here.
        ASSERT_EQ(p.ndep, 1);
        EXPECT_EQ(p.dep[0], &circ.rlist[1].value);
        EXPECT_EQ(p.depname[0], "r2");
        EXPECT_EQ(p.deptype[0], c.deptype) << c.lines;
        EXPECT_DOUBLE_EQ(p.depfactor[0], c.factor) << c.lines;
        EXPECT_DOUBLE_EQ(circ.rlist[0].value, c.r1) << c.lines;
        // In the last case r2 moves to 20.01 * 100 = 2001. That is a relative change of 5e-4, too
        // small for a warning, but the new value is stored all the same.
        EXPECT_DOUBLE_EQ(circ.rlist[1].value, c.r2) << c.lines;
        // A dependent value changes with the fit as well, so its element is marked like that of a
        // parameter.
        EXPECT_EQ(circ.rlist[1].param, 1);
        if (*c.warning) {
            EXPECT_TRUE(r.has_warning(c.warning)) << c.lines << testing::PrintToString(r.warnings);
        } else {
            EXPECT_TRUE(r.warnings.empty()) << c.lines << testing::PrintToString(r.warnings);
        }
    }
}

TEST(ParamReaders, ErrorsOfDependentLines)
{
    struct Case {
        // Dependents must directly follow their parameter: a uoutput line in between is enough to
        // break the link. A dependent may not be its own parameter, nor a value that an earlier
        // line has taken.
        const char *lines;
        const char *error;
    } cases[] = {
        {"sparam r2", "input line 'sparam r2 ':\nspecify dependent parameter immediately after primary parameter"},
        {"param r1 1 1M\nuoutput out\npparam r2",
         "input line 'pparam r2 ':\nspecify dependent parameter immediately after primary parameter"},
        {"param r1 1 1M\nsparam", "input line 'sparam ':\n expected 'name'"},
        {"param r1 1 1M\npparam", "input line 'pparam ':\n expected 'name [factor]'"},
        {"param r1 1 1M\npparam r2 x", "input line 'pparam r2 x ':\n expected 'name [factor]'"},
        {"param r1 1 1M\nrparam r2 x", "input line 'rparam r2 x ':\n expected 'name factor'"},
        {"param r1 1 1M\nsparam rx", "input line 'sparam rx ':\nparameter not found: 'rx' (did you mean 'r1', 'r2' or 'r3'?)"},
        {"param r1 1 1M\nsparam r1", "Line 'sparam r1 ':\nparameter r1 already in use"},
        {"param r2 1 1M\nparam r1 1 1M\nsparam r2", "Line 'sparam r2 ':\nparameter r2 already in use"},
        {"param factor -1 1 lin\npparam r2", "Line 'pparam r2 ':\nparameter factor is 0, so the "
                                            "dependent value is not defined"},
    };
    for (const Case &c : cases) {
        std::string lines = c.lines;
        // The factor is 0 only after a line that sets it so.
        if (lines.find("factor") != std::string::npos)
            lines = "factor 0\n" + lines;
        EXPECT_EQ(read_circuit(lines + "\n").fatal, c.error) << c.lines;
    }

    // Eleven dependents of one parameter are one too many.
    std::string text = "uinput a\n";
    // Puts each new resistor in front of the text, so r11 comes first and uinput stays after all
    // twelve of them.
    for (int i = 0; i <= 11; i++)
        text = "r r" + std::to_string(i) + " 1k a gnd\n" + text;
    text += "param r0 1 1M\n";
    // r0 is the parameter and r1 to r11 depend on it. The first ten are accepted, so the message
    // must name r11.
    for (int i = 1; i <= 11; i++)
        text += "sparam r" + std::to_string(i) + "\n";
    reset_run();
    EXPECT_EQ(read_text(text).fatal, "Too many dependent parameters in line 'sparam r11 '");
}

// A root-mode function: real pole0 at 1k, complex pole1 at 10k, complex
// zero0 at 5k, real zero1 at 20k, coefficients a0 .. a2.
const char *const kRoot =
    "pole 1k\npole 10k 0.7\nzero 5k 2\nzero 20k\na0 1\na1 2\na2 3\n";

TEST(ParamReaders, RootModeNames)
{
    struct Case {
        const char *line;
        // A name without a number means the last one declared: with two poles and two zeros,
        // pole:f is pole[1] and zero:f is zero[1]. A number picks by index from 0, as ZERO0:Q
        // does, again in either case.
        double *(*target)();
        const char *warning;
    } cases[] = {
        {"param pole:f 1 1M", [] { return &root.pole[1].f; }, ""},
        {"param pole:q 0.1 10", [] { return &root.pole[1].q; }, ""},
        {"param zero:f 1 1M", [] { return &root.zero[1].f; }, ""},
        {"param ZERO0:Q 0.1 10", [] { return &root.zero[0].q; }, ""},
        {"param pole0:f 1 1M", [] { return &root.pole[0].f; }, ""},
        {"param Factor 0.1 10", [] { return &root.factor; }, ""},
        {"param ffactor 0.1 10", [] { return &root.ffactor; }, ""},
        {"param delay 0 1m", [] { return &root.delay; }, "Minimum set to in.parmin"},
        {"param a2 1 10", [] { return &root.a[2]; }, ""},
        {"param b0 0.1 10", [] { return &root.b[0]; }, ""},
    };
    const char *const root_with_b = "b0 1\n";
    for (const Case &c : cases) {
        reset_run();
        // The coefficients and poles must stand before the param line that names them; b0 is added
        // for the last case.
        ReadOutcome r = read_text(std::string(kRoot) + root_with_b + c.line + "\n");
        ASSERT_EQ(r.fatal, "") << c.line;
        EXPECT_EQ(ke.param[0].p, c.target()) << c.line;
        if (*c.warning) {
            EXPECT_TRUE(r.has_warning(c.warning)) << c.line;
        }
    }
    // The fit marks of the entries.
    reset_run();
    // Fits q of zero 0, coefficient a1 and the delay, so that zero 1 and a0 can show that their
    // neighbours stay unmarked.
    read_text(std::string(kRoot) + "param zero0:q 0.1 10\nparam a1 1 3\nparam delay 1u 1m\n");
    EXPECT_EQ(root.zero[0].par, 1);
    EXPECT_EQ(root.zero[1].par, 0);
    // Only the fit bit is compared, because the flag word may hold other bits too.
    EXPECT_EQ(root.aflag[1] & kCoefParam, kCoefParam);
    EXPECT_EQ(root.aflag[0] & kCoefParam, 0);
    EXPECT_EQ(root.delaypar, 1);
}

TEST(ParamReaders, MalformedRootModeNamesWarnThenFail)
{
    struct Case {
        const char *lines;
        // The name look-up warns about what is wrong with the name, and the param line then fails
        // with the general 'not found'. With no pole or zero declared at all, the look-up is fatal
        // itself, with its own message.
        const char *warning;  // "" for none
        // Indices count from 0, so after a0 to a2 the name a3 is out of range, as is pole5 after
        // three poles. q exists only for a pole or zero declared with a second number.
        const char *error;
    } cases[] = {
        {"param pole:f 1 10", "", "parameter 'pole:f' requires previous definition of a pole"},
        {"pole 1k\nparam zero:q 1 10", "", "parameter 'zero:q' requires previous definition of a zero"},
        {"pole 1k\npole 2k\npole 3k\nparam pole5:f 1 10", "illegal number in 'pole5:f'",
         "input line 'param pole5:f 1 10 ':\nparameter not found: 'pole5:f'"},
        {"zero 1k\nparam zero0:q 0.1 10", "zero declared as real doesn't have Q in 'zero0:q'",
         "input line 'param zero0:q 0.1 10 ':\nparameter not found: 'zero0:q'"},
        {"pole 1k\nparam pole0:q 0.1 10", "pole declared as real doesn't have Q in 'pole0:q'",
         "input line 'param pole0:q 0.1 10 ':\nparameter not found: 'pole0:q'"},
        {"pole 1k\nparam polex:f 1 10", "rmodepar (pole): couldn't read number from 'polex:f'",
         "input line 'param polex:f 1 10 ':\nparameter not found: 'polex:f'"},
        {"zero 1k\nparam zero:x 1 10", "rmodepar (zero): couldn't read number from 'zero:x'",
         "input line 'param zero:x 1 10 ':\nparameter not found: 'zero:x'"},
        {"pole 1k\nparam pole0f 1 10", "missing ':' in 'pole0f'", "input line 'param pole0f 1 10 ':\nparameter not found: 'pole0f'"},
        {"pole 1k\nparam pole0:z 1 10", "'z' should be 'f' or 'q'", "input line 'param pole0:z 1 10 ':\nparameter not found: 'pole0:z'"},
        {"a0 1\na1 1\na2 1\nparam a3 1 10", "illegal index number in 'a3'",
         "input line 'param a3 1 10 ':\nparameter not found: 'a3'"},
        {"a0 1\nparam ax 1 10", "rmodepar (a/b): couldn't read index number from 'ax'",
         "input line 'param ax 1 10 ':\nparameter not found: 'ax'"},
        {"pole 1k\nparam gain 1 10", "", "input line 'param gain 1 10 ':\nparameter not found: 'gain'"},
    };
    for (const Case &c : cases) {
        reset_run();
        ReadOutcome r = read_text(std::string(c.lines) + "\n");
        // The warning has to be kept even though the read ended in a fatal error, since it alone
        // gives the reason.
        EXPECT_EQ(r.fatal, c.error) << c.lines;
        if (*c.warning) {
            EXPECT_TRUE(r.has_warning(c.warning)) << c.lines << testing::PrintToString(r.warnings);
        }
    }
    // A coefficient name with more after its number is used, with a warning.
    reset_run();
    ReadOutcome r = read_text("a0 1\na1 1\nparam a1x 1 10\n");
    EXPECT_EQ(r.fatal, "");
    EXPECT_TRUE(r.has_warning("line 'a1x': 'x' ignored"));
    // The number is read up to the first character that is not part of it, so 'a1x' means a1.
    EXPECT_EQ(ke.param[0].p, &root.a[1]);
}

}  // namespace
