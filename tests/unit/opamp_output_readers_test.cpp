// opdiff, opstab, margin and minmargin.
#include <gtest/gtest.h>

#include "circuit/circuit.h"
#include "fit/fit_record.h"
#include "reader_harness.h"

namespace {

// Feeds short op-amp output lines to the readers and checks what they leave in the shared globals
// circ and ke, together with the warnings and the fatal text. read_with() puts the lines under
// test after a fixed circuit, and types_of() makes a stored type set comparable. Op-amps are
// expected by their index in circ.oplist: u1 is 0, u2 is 1 and u3 is 2. Each read starts a new
// run, so its results must be checked before the next one.
const char *const kLibrary = "name = OPX\na0 = 1M\ngbw = 1M\n";

// Three op-amps; u3's name is also a resistor's, which the op-amp look-up
// must not confuse.
const char *const kCircuit =
    "op u1 OPX gnd a b\nop u2 OPX gnd b c\nop u3 OPX gnd c d\nr u3 1k d gnd\n"
    "r r1 1k in a\nuinput in\n";

ReadOutcome read_with(const std::string &lines)
{
    // The reset must come before the read: it drops what the previous case left in circ and ke and
    // supplies the OPX model that the op lines name.
    reset_run(kLibrary);
    return read_text(std::string(kCircuit) + lines);
}

std::vector<int> types_of(const OutputTypes &t)
{
    // notype may be larger than the number of types stored, so the copy is cut at MAXOTYPE to stay
    // inside otype.
    return std::vector<int>(t.otype, t.otype + std::min(t.notype, MAXOTYPE));
}

TEST(OpampOutputReaders, OpdiffNamesAndAll)
{
    // U2 finds u2, so case does not matter. u3 has no type suffix and gets the default pair, dB
    // and degrees.
    ReadOutcome r = read_with("opdiff U2:abs u3\n");
    ASSERT_EQ(r.fatal, "");
    EXPECT_EQ(circ.nopdiff, 2);
    EXPECT_EQ(circ.oplist[0].opdiff.on, 0);
    EXPECT_EQ(circ.oplist[1].opdiff.on, 1);
    EXPECT_EQ(types_of(circ.oplist[1].opdiff.t), std::vector<int>{OT_ABS});
    EXPECT_EQ(types_of(circ.oplist[2].opdiff.t), (std::vector<int>{OT_DB, OT_DEG}));
    EXPECT_EQ(endcomp, 1);

    // Later lines retype op-amps already set: u1 goes from the default to re through 'all', and u2
    // then from re to im. The count stays 3 because a repeat is not counted again.
    r = read_with("opdiff u1\nopdiff all:re\nopdiff u2:im\n");
    ASSERT_EQ(r.fatal, "");
    EXPECT_EQ(circ.nopdiff, 3);
    EXPECT_EQ(types_of(circ.oplist[0].opdiff.t), std::vector<int>{OT_RE});
    EXPECT_EQ(types_of(circ.oplist[1].opdiff.t), std::vector<int>{OT_IM});
    EXPECT_TRUE(r.has_warning("WARNING: 'opdiff' for u2:im already set"));
}

TEST(OpampOutputReaders, OpstabIsObsoleteAndWarnsWhenNothingIsSet)
{
    ReadOutcome r = read_with("opstab allop\n");
    ASSERT_EQ(r.fatal, "");
    EXPECT_EQ(circ.nopstab, 3);
    for (const OpAmp &o : circ.oplist)
        EXPECT_EQ(o.opstab.on, 1);
    EXPECT_TRUE(r.has_warning("'opstab' is obsolete. Please try 'margin' instead."));
    EXPECT_FALSE(r.has_warning("nothing set in 'opstab allop '"));

    r = read_with("opstab\n");
    ASSERT_EQ(r.fatal, "");
    EXPECT_EQ(circ.nopstab, 0);
    // Taking back() also checks the order: the 'nothing set' text has to come last, after any
    // other warning of that line.
    EXPECT_EQ(r.warnings.back(), "nothing set in 'opstab '");

    // The warning comes before the mode check.
    reset_run();
    // The pole line puts the run into root mode, where opstab is fatal.
    r = read_text("pole 1k\nopstab all\n");
    EXPECT_EQ(r.fatal, "Line 'opstab all ': Instruction illegal in root mode");
    EXPECT_TRUE(r.has_warning("'opstab' is obsolete. Please try 'margin' instead."));
}

TEST(OpampOutputReaders, MarginListsEveryOpampOnce)
{
    struct Case {
        const char *line;
        // Expected circ.marginop. Names are kept in the order written, so 'u2 u1' gives 1, 0,
        // while 'all' after u3 gives 0, 1, 2 with no second entry for u3.
        std::vector<int> list;
        int plot;
        const char *warning;  // "" for none
    } cases[] = {
        {"margin u2 u1", {1, 0}, 0, ""},
        {"margin u2 U2", {1}, 0, "WARNING: 'margin' for U2 already set"},
        {"margin u3 all", {0, 1, 2}, 0, "'margin' already set for some op-amp. ('margin all')"},
        {"margin allop plot", {0, 1, 2}, 1, ""},
        {"margin plot", {}, 1, "nothing set in 'margin plot '"},
    };
    for (const Case &c : cases) {
        ReadOutcome r = read_with(std::string(c.line) + "\n");
        ASSERT_EQ(r.fatal, "") << c.line;
        EXPECT_EQ(circ.marginop, c.list) << c.line;
        EXPECT_EQ(circ.nmargin, static_cast<int>(c.list.size())) << c.line;
        EXPECT_EQ(circ.marginplot, c.plot) << c.line;
        // An empty string skips the check, so such a case does not prove that the line gave no
        // warning.
        if (*c.warning) {
            EXPECT_TRUE(r.has_warning(c.warning)) << c.line;
        }
        EXPECT_EQ(endcomp, 1);
    }
}

TEST(OpampOutputReaders, MinmarginValuesAndModes)
{
    struct Case {
        const char *line;
        std::vector<int> list;
        // Where the line has no value, 15 is expected, the setting in force after the reset.
        // Values with the suffix 'deg' are read as plain numbers, as in 95.5deg.
        double margin;
        int mult;
        const char *warning;  // "" for none
    } cases[] = {
        {"minmargin all 45 mult", {0, 1, 2}, 45, 1, ""},
        {"minmargin u2 5", {1}, 5, 0, "'5' in 'minmargin' was read as value in degrees but seems strange"},
        {"minmargin u1 95.5deg nomult", {0}, 95.5, 0,
         "'95.5deg' in 'minmargin' was read as value in degrees but seems strange"},
        {"minmargin u1 u1", {0}, 15, 0, "WARNING: 'minmargin' for u1 already set"},
        {"minmargin u1 allop", {0, 1, 2}, 15, 0,
         "'minmargin' already set for some op-amp. ('minmargin allop')"},
        {"minmargin 60 mult", {}, 60, 1, "nothing set in 'minmargin 60 mult '"},
    };
    for (const Case &c : cases) {
        ReadOutcome r = read_with(std::string(c.line) + "\n");
        ASSERT_EQ(r.fatal, "") << c.line;
        EXPECT_EQ(ke.minmarginop, c.list) << c.line;
        EXPECT_EQ(ke.nminmargin, static_cast<int>(c.list.size())) << c.line;
        EXPECT_DOUBLE_EQ(ke.minmargin, c.margin) << c.line;
        EXPECT_EQ(ke.mult, c.mult) << c.line;
        if (*c.warning) {
            EXPECT_TRUE(r.has_warning(c.warning)) << c.line;
        }
    }
}

TEST(OpampOutputReaders, MinmarginWithoutOpampsExplainsItsSyntax)
{
    ReadOutcome r = read_with("minmargin\n");
    ASSERT_EQ(r.fatal, "");
    // Compares the last three warnings in their order. The iterator arithmetic needs at least
    // three of them to exist.
    EXPECT_EQ(std::vector<std::string>(r.warnings.end() - 3, r.warnings.end()),
              (std::vector<std::string>{
                  "nothing set in 'minmargin '",
                  "expected minmargin opname...|all|allop value [mult|nomult]",
                  "  'nomult' (default) = punish multiple UGF, 'mult' = allow (don't care)"}));
    r = read_with("minmargin 30\n");
    EXPECT_TRUE(r.has_warning("expected minmargin [opname...|all|allop] [value] [mult|nomult]"));
}

TEST(OpampOutputReaders, Errors)
{
    std::string ten;
    // Five rounds of five names make 25 items, each with a leading space so that the string can
    // follow a keyword directly.
    for (int i = 0; i < 5; i++)
        ten += " u1 u2 u3 u1 u2";
    struct Case {
        const char *name;
        std::string lines, error;
    } cases[] = {
        {"opdiff unknown", "opdiff u1 x9", "Token 'x9' in 'opdiff' unrecognized (op-amp name expected)"},
        {"opdiff names a resistor", "opdiff r1",
         "Token 'r1' in 'opdiff' unrecognized (op-amp name expected) (did you mean 'u1'?)"},
        {"opstab unknown", "opstab u1:db x9:re",
         "Token 'x9:re' in 'opstab' unrecognized (op-amp name expected)"},
        {"margin unknown", "margin u1 in", "Token 'in' in 'margin' unrecognized (op-amp name expected)"},
        {"minmargin unknown", "minmargin mult x",
         "Token 'x' in 'minmargin' unrecognized (op-amp name expected)"},
        {"opdiff 25 items", "opdiff" + ten, "too many items in line 'opdiff" + ten + " '"},
        {"opstab 26 items", "opstab" + ten + " u1", "too many items in line 'opstab" + ten + " u1 '"},
        {"margin 26 items", "margin" + ten + " u1", "too many items in line 'margin" + ten + " u1 '"},
        {"keyword too long", "opdiffs u1", "line 'opdiffs u1 ': keyword 'opdiff' was found but seems too long"},
        {"minmargin after fit", "minmargin all", "Please put 'minmargin' BEFORE 'fit'."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_run(kLibrary);
        // Set after reset_run(), so that the reset cannot undo it, and before the read that uses
        // it.
        in.maxop = 25;  // the item limit of margin and minmargin
        if (std::string(c.name) == "minmargin after fit")
            circ.fit = 1;
        EXPECT_EQ(read_text(std::string(kCircuit) + c.lines + "\n").fatal, c.error);
    }
    // The limits themselves are accepted.
    ReadOutcome r = read_with("opstab" + ten + "\nopdiff" + ten.substr(3) + "\n");
    // opstab got 25 items and opdiff 24, because substr(3) cuts off the first ' u1'. One item more
    // is fatal for either in the table above, so the two limits differ by one.
    EXPECT_EQ(r.fatal, "");
}

}  // namespace
