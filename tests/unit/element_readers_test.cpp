// The element instructions r, c, c0805, l, m, tr, op: stored records,
// counts, and every error with its exact text.
#include <gtest/gtest.h>

#include "circuit/circuit.h"
#include "common/format.h"
#include "input/element_readers.h"
#include "reader_harness.h"

namespace {

// A library holding one model, OPX, with a single pole at 50M. The tests that read valid op lines
// pass it to reset_run, because an op line is fatal when its type is not in the library.
const char *const kLibrary =
    "name = OPX\n"
    "a0 = 1M\ngbw = 10M\nun = 1n\nuc = 1\nin = 1p\nic = 1\numax = 10\nimax = 10m\nsr = 1M\n"
    "pole = 50M\n";

// The nodes come out as in = 0, out = 1 and mid = 2. Ground is GNDNODE in either spelling and
// takes no place in the node count, so nnodes is 3.
TEST(ElementReaders, TwoTerminalElementsAreStoredWithNodesAndCounts)
{
    reset_run();
    // The second line is split by tabs and written with a capital R and GND, so this input also
    // covers other separators and case-insensitive keywords and ground names.
    ReadOutcome r = read_text(
        "r r1 4.7k in out\n"
        "R\tR2\t100 out GND\n"
        "c c1 100n out mid\n"
        "c0805 c2 1u mid gnd\n"
        "l l1 10u mid in\n");
    // ASSERT here and on the counts below stops the test before it indexes a table that was not
    // filled.
    ASSERT_EQ(r.fatal, "");
    ASSERT_EQ(circ.nr, 2);
    EXPECT_EQ(circ.rlist[0].name, "r1");
    EXPECT_EQ(circ.rlist[0].value, 4700);
    EXPECT_EQ(circ.rlist[0].node1, 0);  // nodes in order of first mention
    EXPECT_EQ(circ.rlist[0].node2, 1);
    EXPECT_EQ(circ.rlist[1].node2, GNDNODE);
    EXPECT_EQ(circ.rlist[1].noisy + circ.rlist[1].noise + circ.rlist[1].param, 0);
    ASSERT_EQ(circ.nc, 2);
    // A suffixed value such as 100n need not round to the same double as the literal 100e-9, so
    // this comparison allows a few units in the last place; 4.7k above is compared exactly.
    EXPECT_DOUBLE_EQ(circ.clist[0].value, 100e-9);
    // The plain c instruction stores model 0 and c0805 stores model 4; both kinds share clist and
    // the count nc.
    EXPECT_EQ(circ.clist[0].model, 0);
    EXPECT_EQ(circ.clist[1].model, 4);
    EXPECT_EQ(circ.clist[1].name, "c2");
    ASSERT_EQ(circ.nl, 1);
    // The coil's second node is "in", first seen on the r1 line, so it gets the existing index 0
    // and not a new one.
    EXPECT_EQ(circ.llist[0].node2, 0);
    EXPECT_EQ(circ.nnodes, 3);
    EXPECT_EQ(circ.ncomp, 5);
    // Two capacitors and one inductor make 3; the resistors add to ncomp (2 + 2 + 1 = 5) but not
    // to nfdep.
    EXPECT_EQ(circ.nfdep, 3);
    EXPECT_EQ(circ.cmode, 1);
}

// One input and the complete fatal text it must give; name only labels the case in a failure
// message.
struct ErrorCase {
    const char *name;
    std::string text, error;
};

// The table limits of a small init file: 100 R, 50 C, 10 L, 10 M,
// 10 lines, 25 op-amps, 102 nodes.
void small_limits()
{
    in.maxr = 100, in.maxc = 50, in.maxl = 10, in.maxm = 10, in.maxtr = 10, in.maxop = 25;
    in.maxnode = 102;
}

// Runs the cases independently: the reset before each one keeps elements and nodes of an earlier
// case from counting towards a limit or resolving a name in the next.
void expect_errors(const std::vector<ErrorCase> &cases, const std::string &library = "",
                   void (*settings)() = nullptr)
{
    for (const ErrorCase &c : cases) {
        reset_run(library);
        // The limits go in after the reset and before the reading, so that they are the ones in
        // force while the text is read.
        if (settings)
            settings();
        // The match is exact, blanks included. The quoted line ends in a blank where the input had
        // its newline, hence the space before the closing quote in the expected texts.
        EXPECT_EQ(read_text(c.text).fatal, c.error) << c.name;
    }
}

// A wrong field count and an unreadable number give the same message, the expected form of the
// instruction. For tr that form has 11 fields after the keyword, and the case with ten lacks the
// last node. The length limit covers element names (16 characters here) and node names (21) alike.
TEST(ElementReaders, MalformedLinesAreFatal)
{
    expect_errors({
        {"r three fields", "r r1 1k a\n", "input line 'r r1 1k a ':\n expected 'name val node1 node2'"},
        {"r bad value", "r r1 abc a b\n", "input line 'r r1 abc a b ':\n expected 'name val node1 node2'"},
        {"c missing", "c c1\n", "input line 'c c1 ':\n expected 'name val node1 node2'"},
        {"c0805 missing", "c0805 c1 1n a\n", "input line 'c0805 c1 1n a ':\n expected 'name val node1 node2'"},
        {"l missing", "l\n", "input line 'l ':\n expected 'name val node1 node2'"},
        {"m missing", "m m1 0.5 l1\n", "input line 'm m1 0.5 l1 ':\n expected 'name value coil1 coil2'"},
        {"m bad value", "m m1 x l1 l2\n", "input line 'm m1 x l1 l2 ':\n expected 'name value coil1 coil2'"},
        {"tr ten fields", "tr t1 1 50 100p 0 0 0 a b c\n",
         "input line 'tr t1 1 50 100p 0 0 0 a b c ':\n expected     'name len z0 c r g fg node1 node2 node3 node4'"},
        {"tr bad number", "tr t1 1 50 100p 0 x 0 a b c d\n",
         "input line 'tr t1 1 50 100p 0 x 0 a b c d ':\n expected     'name len z0 c r g fg node1 node2 node3 node4'"},
        {"op four fields", "op u1 OPX a b\n", "input line 'op u1 OPX a b ':\n expected 'op name type node+ node- nodeout'"},
        {"long name", "r r123456789012345 1k a b\n",
         "input line 'r r123456789012345 1k a b ':\nname 'r123456789012345' is longer than 14 characters"},
        {"long node", "c c1 1n a node_with_a_long_name\n",
         "input line 'c c1 1n a node_with_a_long_name ':\nname 'node_with_a_long_name' is longer than 14 characters"},
    });
}

// The string has exactly 14 letters, the longest allowed, and serves as both element name and node
// name to test the two limits at once.
TEST(ElementReaders, NamesOfFourteenCharactersAreAccepted)
{
    reset_run();
    ASSERT_EQ(read_text("r abcdefghijklmn 1k abcdefghijklmn b\n").fatal, "");
    EXPECT_EQ(circ.rlist[0].name, "abcdefghijklmn");
}

// Surplus words do not stop the reading: the whole rest of the line is reported in one warning.
// The op message has its own punctuation, so it is spelled out separately.
TEST(ElementReaders, SurplusTextWarns)
{
    reset_run(kLibrary);
    ReadOutcome r = read_text(
        "r r1 1k a b extra words\n"
        "l l1 1m a b x\n"
        "tr t1 1 50 100p 0 0 0 a b c d e\n"
        "op u1 OPX a b c junk more\n");
    ASSERT_EQ(r.fatal, "");
    EXPECT_TRUE(r.has_warning("line 'r r1 1k a b extra words ': text 'extra words' ignored."));
    EXPECT_TRUE(r.has_warning("line 'l l1 1m a b x ': text 'x' ignored."));
    EXPECT_TRUE(r.has_warning("line 'tr t1 1 50 100p 0 0 0 a b c d e ': text 'e' ignored."));
    EXPECT_TRUE(r.has_warning("line 'op u1 OPX a b c junk more ' : 'junk more' ignored"));
}

// Fills a table to its limit with generated lines, then adds one more.
std::string many(const char *fmt, int n)
{
    std::string text;
    // Indices run from 0 to n - 1, so 101 lines end with number 100, the one quoted in the error.
    // The index is passed twice for formats with two %d; a format with one ignores the second, and
    // n = 0 gives an empty text.
    for (int i = 0; i < n; i++)
        text += strf(fmt, i, i);
    return text;
}

TEST(ElementReaders, TableLimitsAreFatalOneBeyond)
{
    auto note = [](const char *key, int value) {
        return strf(" (more than %s = %d; raise it in the init file)", key, value);
    };
    // Nodes are shared so that the node table does not fill first.
    std::string coils = many("l l%d 1m a%d gnd\n", 10);
    // In the R case a and b0 to b100 make exactly 102 nodes, so the resistor limit is met first.
    // In the nodes case n0 to n99, x101 and x102 fill the table and x103 is one too many.
    expect_errors(
        {
            {"R", many("r r%d 1k a b%d\n", 101),
             "input line 'r r100 1k a b100 ':\ntoo many R's" + note("maxr", 100)},
            {"C", many("c c%d 1n a%d b\n", 51),
             "input line 'c c50 1n a50 b ':\ntoo many C's" + note("maxc", 50)},
            {"L", many("l l%d 1m a%d b\n", 11),
             "input line 'l l10 1m a10 b ':\ntoo many L's" + note("maxl", 10)},
            {"M", coils + many("m m%d 0.5 l%d l9\n", 9) + "m m9 0.5 l0 l1\nm m10 0.5 l0 l2\n",
             "input line 'm m10 0.5 l0 l2 ':\ntoo many M's" + note("maxm", 10)},
            {"TR", many("tr t%d 1 50 100p 0 0 0 a%d b c d\n", 11),
             "input line 'tr t10 1 50 100p 0 0 0 a10 b c d ':\ntoo many TR's" + note("maxtr", 10)},
            {"OP", many("op u%d OPX a%d b c\n", 26),
             "input line 'op u25 OPX a25 b c ':\n too many OP's" + note("maxop", 25)},
            {"nodes", many("r r%d 1k n%d gnd\n", 100) + "c c1 1n x101 x102\nc c2 1n x103 gnd\n",
             "too many nodes" + note("maxnode", 102)},
        },
        kLibrary, small_limits);
    // One below each limit is fine.
    reset_run();
    small_limits();
    // 100 resistors are exactly maxr, and their nodes a and b0 to b99 take 101 of the 102 places.
    // The capacitor call has count 0 and adds nothing.
    EXPECT_EQ(read_text(many("r r%d 1k a b%d\n", 100) + many("c c%d 1n a%d b\n", 0)).fatal, "");
    EXPECT_EQ(circ.nr, 100);
}

TEST(ElementReaders, DefaultLimitsHoldTenThousandOfEveryElement)
{
    // 10000 of each kind: the resistors make the 10000 nodes, everything
    // else sits on four of them; the op-amps are all of one type.
    std::string text = many("r r%d 1k n%d gnd\n", 10000) + many("c c%d 1n n0 n1\n", 10000) +
                       many("l l%d 1m n0 gnd\n", 10000) + many("m m%d 0.5 l%d l9999\n", 9999) +
                       "m m9999 0.5 l0 l1\n" + many("tr t%d 1 50 100p 0 0 0 n0 n1 n2 n3\n", 10000) +
                       many("op u%d OPX n0 n1 n2\n", 10000);
    // No small_limits here, so the limits are those left by the reset. The coils precede the m
    // lines in the text because a coil must be known when it is named.
    reset_run(kLibrary);
    ReadOutcome r = read_text(text);
    ASSERT_EQ(r.fatal, "");
    EXPECT_EQ(circ.nr, 10000);
    EXPECT_EQ(circ.nc, 10000);
    EXPECT_EQ(circ.nl, 10000);
    EXPECT_EQ(circ.nm, 10000);
    EXPECT_EQ(circ.ntr, 10000);
    EXPECT_EQ(circ.nop, 10000);
    EXPECT_EQ(circ.nnodes, 10000);
}

// A coupling of exactly 0 or 1 is accepted, as the second part shows. Coil names ignore case, so
// L1 finds l1, and l1 with L1 counts as the same coil. The search covers just the coils read so
// far, so one defined further down is not found.
TEST(ElementReaders, MutualInductanceChecks)
{
    std::string coils = "l l1 1m a b\nl l2 1m c d\n";
    expect_errors({
        {"k above 1", coils + "m m1 1.01 l1 l2\n",
         "line m m1 1.01 l1 l2 :\nmutual inductance coupling factor must be between 0 and 1"},
        {"k negative", coils + "m m1 -0.1 l1 l2\n",
         "line m m1 -0.1 l1 l2 :\nmutual inductance coupling factor must be between 0 and 1"},
        {"no inductors", "m m1 0.5 l1 l2\n", "coil 'l1' not found in line 'm m1 0.5 l1 l2 '"},
        {"second missing", coils + "m m1 0.5 L1 l3\n", "coil 'l3' not found in line 'm m1 0.5 L1 l3 '"},
        {"defined later", "l l1 1m a b\nm m1 0.5 l1 l2\nl l2 1m c d\n",
         "coil 'l2' not found in line 'm m1 0.5 l1 l2 '"},
        {"identical", coils + "m m1 0.5 l1 L1\n", "coils may not be identical in line m m1 0.5 l1 L1 "},
    });
    reset_run();
    ReadOutcome r = read_text(coils + "m m1 1 L2 l1\nm m2 0 l1 l2\n");
    ASSERT_EQ(r.fatal, "");
    ASSERT_EQ(circ.nm, 2);
    EXPECT_EQ(circ.mlist[0].k, 1);
    // The coils are stored as indices into the inductor table in the order written: L2 is 1 and l1
    // is 0.
    EXPECT_EQ(circ.mlist[0].coil1, 1);
    EXPECT_EQ(circ.mlist[0].coil2, 0);
    EXPECT_EQ(circ.ncomp, 2);  // mutual inductances are not components
    EXPECT_EQ(circ.nfdep, 2);
}

// A repeated name is a warning, not an error. The first x has index 0 and the second index 2, and
// the coupling refers to the second.
TEST(ElementReaders, MutualInductanceTakesTheLastCoilOfAName)
{
    reset_run();
    ReadOutcome r = read_text("l x 1m a b\nl y 1m c d\nl x 2m e f\nm m1 0.5 x y\n");
    ASSERT_EQ(r.fatal, "");
    EXPECT_EQ(circ.mlist[0].coil1, 2);
    EXPECT_TRUE(r.has_warning("WARNING: name 'x' already used. This may cause confusion."));
}

// The last case has all six values out of range and must report len, which fixes that check as the
// first. The z0 case uses 1e-14, above zero but still refused, so "positive" means above a small
// threshold.
TEST(ElementReaders, TransmissionLineChecksInOrder)
{
    auto tr = [](const char *values) { return std::string("tr t1 ") + values + " a b c d\n"; };
    // The same line as tr() builds, but ending in a blank instead of the newline, as the error
    // message quotes it.
    auto line = [](const char *values) { return std::string("tr t1 ") + values + " a b c d "; };
    expect_errors({
        {"len", tr("-1 50 100p 0 0 0"), "line " + line("-1 50 100p 0 0 0") + ":\n 'len' must be nonnegative"},
        {"z0", tr("1 1e-14 100p 0 0 0"), "line " + line("1 1e-14 100p 0 0 0") + ":\n 'z0' must be positive"},
        {"c", tr("1 50 0 0 0 0"), "line " + line("1 50 0 0 0 0") + ":\n 'c' must be positive"},
        {"r", tr("1 50 100p -1 0 0"), "line " + line("1 50 100p -1 0 0") + ":\n 'r' must be nonnegative"},
        {"g", tr("1 50 100p 0 -1 0"), "line " + line("1 50 100p 0 -1 0") + ":\n 'g' must be nonnegative"},
        {"fg", tr("1 50 100p 0 0 -1"), "line " + line("1 50 100p 0 0 -1") + ":\n 'fg' must be nonnegative"},
        {"len before z0", tr("-1 0 0 -1 -1 -1"), "line " + line("-1 0 0 -1 -1 -1") + ":\n 'len' must be nonnegative"},
    });
}

TEST(ElementReaders, TransmissionLineLossFlagAndStoredValues)
{
    reset_run();
    ReadOutcome r = read_text(
        "tr t1 0 50 100p 0 1e-14 1M a b c d\n"     // lossless: g below eqsmall
        "tr t2 2.5 75 67p 0.1 1u 10k c d e gnd\n");  // lossy
    ASSERT_EQ(r.fatal, "");
    const TransmissionLine &t1 = circ.trlist[0], &t2 = circ.trlist[1];
    EXPECT_EQ(t1.lossy, 0);
    EXPECT_EQ(t1.len, 0);
    // A conductance below the threshold is stored as 0, not as 1e-14, and the line counts as
    // lossless; its fg is kept all the same. A length of 0 is allowed.
    EXPECT_EQ(t1.g, 0);
    EXPECT_EQ(t1.r, 0);
    EXPECT_EQ(t1.fg, 1e6);
    EXPECT_EQ(t2.lossy, 1);
    EXPECT_EQ(t2.len, 2.5);
    EXPECT_EQ(t2.z0, 75);
    EXPECT_DOUBLE_EQ(t2.c, 67e-12);
    EXPECT_EQ(t2.r, 0.1);
    EXPECT_DOUBLE_EQ(t2.g, 1e-6);
    EXPECT_EQ(t2.fg, 1e4);
    EXPECT_EQ(t2.node1, 2);  // c
    EXPECT_EQ(t2.node3, 4);  // e
    EXPECT_EQ(t2.node4, GNDNODE);
    EXPECT_EQ(circ.ntr, 2);
    // Two lines give 4 in both ncomp and nfdep: a transmission line counts twice in each.
    EXPECT_EQ(circ.ncomp, 4);
    EXPECT_EQ(circ.nfdep, 4);
}

// The type is looked up without regard to case but stored as written. Overrides on the line belong
// to that op-amp alone: u1 gets gbw 20M and its pole moved from 50M to 60M, while u2 keeps the
// library's 10M.
TEST(ElementReaders, OpAmpLoadsItsModelAndOverrides)
{
    reset_run(kLibrary);
    ReadOutcome r = read_text(
        "op u1 opx inp inm out gbw=20M pole0:f=60M\n"
        "op u2 OPX out inm gnd\n");
    ASSERT_EQ(r.fatal, "");
    ASSERT_EQ(circ.nop, 2);
    const OpAmp &u1 = circ.oplist[0];
    EXPECT_EQ(u1.name, "u1");
    EXPECT_EQ(u1.type, "opx");
    EXPECT_EQ(u1.nodep, 0);
    EXPECT_EQ(u1.nodem, 1);
    EXPECT_EQ(u1.nodeo, 2);
    EXPECT_EQ(u1.a0, 1e6);
    EXPECT_EQ(u1.gbw, 20e6);
    EXPECT_EQ(u1.valsrc[1], 3);
    EXPECT_EQ(u1.pole[0].f, 60e6);
    EXPECT_EQ(circ.oplist[1].gbw, 10e6);
    EXPECT_EQ(circ.oplist[1].nodeo, GNDNODE);  // refused later, when the matrix is built
    EXPECT_EQ(circ.ncomp, 2);
    EXPECT_EQ(circ.nfdep, 2);
    EXPECT_EQ(r.out, "");
}

// Calls read_op directly, because the text of interest goes to stderr. The dump shows the four
// strings that were found, name, type and two nodes, one short of the five required.
TEST(ElementReaders, OpAmpWithFewFieldsShowsWhatWasRead)
{
    reset_run(kLibrary);
    testing::internal::CaptureStderr();
    std::string fatal;
    FILE *saved = ofp;
    // ofp is a global shared with the other tests, so it is put back after the call, whether or
    // not the FatalError came.
    ofp = nullptr;
    try {
        read_op("op u1 OPX a b ");
    } catch (const FatalError &e) {
        fatal = e.what();
    }
    ofp = saved;
    std::string err = testing::internal::GetCapturedStderr();
    // fatal stays empty if nothing is thrown, so this line also fails when the short line is
    // accepted.
    EXPECT_EQ(fatal, "input line 'op u1 OPX a b ':\n expected 'op name type node+ node- nodeout'");
    EXPECT_EQ(err, "nstring=4 nread=0\nname=|u1|\ntype=|OPX|\nnp=|a|\nnm=|b|\n");
}

// The message lists the models that do exist, here just OPX. The library's name is taken from the
// settings, so the test does not depend on where reset_run puts the file.
TEST(ElementReaders, OpAmpTypeMissingFromTheLibraryIsFatal)
{
    reset_run(kLibrary);
    EXPECT_EQ(read_text("op u1 LM741 a b c\n").fatal,
              "Op 'LM741' not found in OpAmp library '" + in.oplibname +
                  "'\nthe models in the library: OPX\n");
}

}  // namespace
