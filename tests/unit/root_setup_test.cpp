/*
 * Checks the rules that root_setup_rules() and setup_count_root() apply to the global `root`
 * record before anything is computed: which values are forced, which output lists are cut down,
 * and which requests bring a warning or a fatal error. A test fills the record by hand after
 * start(), calls the setup, and compares the changed record, the counts in `circ` and the message
 * texts. Where warnings matter, a WarningCapture has to exist before the call.
 */
#include <gtest/gtest.h>

#include <string>

#include "circuit/circuit.h"
#include "root/root_record.h"
#include "run/root_setup.h"
#include "test_support.h"

namespace {

// Mode 1 is pole-zero root mode, mode 2 IIR mode. The loops below call this for each case, since
// the rules modify the record and one case would otherwise feed the next.
void start(int rmode)
{
    reset_globals();
    root.rmode = rmode;
}

TEST(RootSetup, IirModeForcesB0ToOne)
{
    start(2);
    root.b[0] = 2;
    root.b[1] = 0.5;
    root.nb = 2;
    WarningCapture w;
    root_setup_rules();
    EXPECT_EQ(w.text(), "#** IIR mode: b0 forced to 1 (was 2)\n");
    EXPECT_EQ(root.b[0], 1);
    // b[1] keeps its value: b0 is replaced, and the other coefficients are not divided by the old
    // b0 of 2.
    EXPECT_EQ(root.b[1], 0.5);

    // Not in pole-zero root mode, where b is a polynomial in s.
    start(1);
    root.b[0] = 2;
    root.nb = 1;
    root_setup_rules();
    EXPECT_EQ(root.b[0], 2);
}

TEST(RootSetup, FittedB0IsFatalInIirMode)
{
    // The flag alone decides: a b0 that already is 1 is refused as a fit parameter just like an
    // unset one.
    for (double b0 : {0.0, 1.0}) {
        start(2);
        root.b[0] = b0;
        root.bflag[0] = kCoefParam;
        root.nb = 2;
        WarningCapture w;
        EXPECT_EQ(fatal_text([] { root_setup_rules(); }),
                  "IIR mode/fit: b0 is always 1, cannot be parameter");
    }
}

// `want` is the one output type left after the setup, and `messages` the complete warning text in
// order, empty for none.
struct AliasCase {
    const char *name;
    std::vector<int> types;
    int want;
    const char *messages;
};

TEST(RootSetup, AliasModeKeepsOneOutputOfDbOrAbs)
{
    // The list is cut to its first entry before the type is looked at. With OT_DEG ahead of OT_DB
    // the permitted dB output is therefore dropped, and the remaining OT_DEG becomes OT_ABS with a
    // second warning.
    const AliasCase cases[] = {
        {"db_kept", {OT_DB}, OT_DB, ""},
        {"abs_kept", {OT_ABS}, OT_ABS, ""},
        {"re_becomes_abs", {OT_RE}, OT_ABS, "#** output 'abs' set with rndgenalias\n"},
        {"first_of_two", {OT_DB, OT_DEG}, OT_DB, "#** only one output with rndgenalias\n"},
        {"first_of_two_becomes_abs", {OT_DEG, OT_DB}, OT_ABS,
         "#** only one output with rndgenalias\n#** output 'abs' set with rndgenalias\n"},
    };
    for (const AliasCase &c : cases) {
        SCOPED_TRACE(c.name);
        start(1);
        root.rndgen = 2;
        root.ot.n = static_cast<int>(c.types.size());
        for (size_t k = 0; k < c.types.size(); k++)
            root.ot.otype[k] = c.types[k];
        WarningCapture w;
        root_setup_rules();
        EXPECT_EQ(w.text(), c.messages);
        EXPECT_EQ(root.ot.n, 1);
        EXPECT_EQ(root.ot.otype[0], c.want);
        // A row is one column longer than the number of outputs, so a single output gives 2.
        EXPECT_EQ(circ.ncols, 2);
    }
}

TEST(RootSetup, RowLengthAndTypeCounts)
{
    start(1);
    root.ot.n = 5;
    const int types[] = {OT_DB, OT_DEG, OT_DB, OT_GDEL, OT_IM};
    for (int k = 0; k < 5; k++)
        root.ot.otype[k] = types[k];
    root_setup_rules();
    // Five outputs are the most allowed and give 6 columns. ntype counts how often a type occurs,
    // so the repeated OT_DB gives 2 and the absent OT_RE 0.
    EXPECT_EQ(circ.ncols, 6);
    EXPECT_EQ(circ.ntype[OT_DB], 2);
    EXPECT_EQ(circ.ntype[OT_DEG], 1);
    EXPECT_EQ(circ.ntype[OT_GDEL], 1);
    EXPECT_EQ(circ.ntype[OT_IM], 1);
    EXPECT_EQ(circ.ntype[OT_RE], 0);

    // The default list: dB and degrees.
    start(1);
    root_setup_rules();
    EXPECT_EQ(circ.ncols, 3);

    start(1);
    // One more than the limit. The number alone leads to the refusal; the types need not be filled
    // in.
    root.ot.n = 6;
    EXPECT_EQ(fatal_text([] { root_setup_rules(); }), "tfoutput: at most 5 output types, 6 given");

    start(1);
    // The default list has two outputs, so index 1 is in use and its invalid type is noticed.
    root.ot.otype[1] = 12;
    EXPECT_EQ(fatal_text([] { root_setup_rules(); }), "root.ot.otype[k]");
}

// The digital-filter requests: warned where they cannot act, refused where
// they cannot be carried out, silent where they apply.
TEST(RootSetup, DigitalFilterRequests)
{
    // `set` is a plain function pointer, so the lambdas cannot capture and change the globals
    // directly. An empty `warnings` or `fatal` demands silence, not merely that the text goes
    // unchecked.
    struct Case {
        const char *name;
        int rmode;
        void (*set)();
        const char *warnings;
        const char *fatal;
    };
    const Case cases[] = {
        {"C code of a filter", 2, [] { root.cfile = 1; }, "", ""},
        {"every analysis in a fit", 2,
         [] {
             root.cfile = root.iirmax = root.iirround = root.iirdcgain = root.iirstab = 1;
             circ.fit = 1;
         },
         "", ""},
        {"C code outside IIR mode", 1, [] { root.cfile = 1; },
         "#** cfile: C code is written for digital filters ('iir') only: no C code\n", ""},
        {"maximum input outside IIR mode", 1, [] { root.iirmax = 1; },
         "#** iirmax: the maximum input is estimated for digital filters ('iir') only: no "
         "estimation\n",
         ""},
        {"C code of a filter without a", 2,
         [] {
             root.cfile = 1;
             root.na = 0;
         },
         "", "cfile: the filter has no a coefficients (a0 ...): it cannot be written as C code"},
        {"C code next to poles", 2,
         [] {
             root.cfile = 1;
             root.npole = 1;
             root.pole[0] = PoleZero{1, 100, 0, 0, 1};
         },
         "#** cfile: the C code holds the a and b coefficients only; the poles, zeros, delay, "
         "factor and ffactor of the input are not in it\n",
         ""},
        {"rounding and dc gain without a fit", 2,
         [] { root.iirround = root.iirdcgain = 1; },
         "#** iirround: coefficients are rounded at the end of a fit; without 'fit' it has no "
         "effect\n"
         "#** iirdcgain: a0 follows from the dc gain during a fit; without 'fit' it has no "
         "effect\n",
         ""},
    };
    for (const Case &c : cases) {
        start(c.rmode);
        // A valid a0 is in place before c.set() runs, so that a case can take it away again with
        // na = 0. In the other order that case would lose its point.
        root.na = 1;
        root.a[0] = 1;
        c.set();
        WarningCapture w;
        EXPECT_EQ(fatal_text([] { setup_count_root(); }), c.fatal) << c.name;
        EXPECT_EQ(w.text(), c.warnings) << c.name;
    }
}

TEST(RootSetup, NoiseGeneratorNeedsCoefficientsInS)
{
    const char *refusal = "rndgen: the noise generator needs a transfer function in s, "
                          "but the coefficients of IIR mode are in z^-1";
    struct Case {
        int rmode, na, nb;
        const char *fatal;
    };
    // Either kind of coefficient is enough for a refusal in IIR mode: the first case has only a,
    // the second only b. Mode 1 passes with both, because its coefficients are in s.
    const Case cases[] = {
        {2, 2, 0, refusal},
        {2, 0, 3, refusal},
        {2, 0, 0, ""},  // poles and zeros alone are in s in both modes
        {1, 2, 3, ""},
    };
    for (const Case &c : cases) {
        start(c.rmode);
        root.rndgen = 1;
        root.na = c.na;
        root.nb = c.nb;
        // The leading coefficients are set in all cases; the counts na and nb decide whether they
        // belong to the transfer function.
        root.a[0] = root.b[0] = 1;
        WarningCapture w;
        // The case is identified in a failure by its three numbers run together, for example 220
        // for mode 2 with na = 2 and nb = 0.
        EXPECT_EQ(fatal_text([] { setup_count_root(); }), c.fatal) << c.rmode << c.na << c.nb;
    }
}

}  // namespace
