// uoutput, zin and the output-type sets.
#include <gtest/gtest.h>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/format.h"
#include "input/output_types.h"
#include "reader_harness.h"

namespace {

// Checks the output-type parser on its own and then the uoutput, ioutput and zin lines that use
// it. The line tests reset the run, read a small circuit with output lines, and compare the lists
// in circ, whose entries hold a node or current index and a type set. Both indices count from 0,
// and the source current is numbered after the component currents and the nodes. The limit tests
// lower or use the bounds in the global 'in', which must be set between the reset and the read.
const char *const kLibrary = "name = OPX\na0 = 1M\ngbw = 1M\n";

std::vector<int> types_of(const OutputTypes &t)
{
    // notype counts words that did not fit as well, so the copy must stop at MAXOTYPE. For six
    // words the count is 6, but five codes are compared.
    return std::vector<int>(t.otype, t.otype + std::min(t.notype, MAXOTYPE));
}

TEST(OutputTypes, WordsGiveTheirCodesInOrder)
{
    struct Case {
        const char *text;
        int n;
        std::vector<int> codes;
    } cases[] = {
        {"", 2, {OT_DB, OT_DEG}},
        {":", 2, {OT_DB, OT_DEG}},
        {": \t:", 2, {OT_DB, OT_DEG}},
        {":db:deg:abs", 3, {OT_DB, OT_DEG, OT_ABS}},
        {":DEG+:deg-:Re:IM", 4, {OT_DEGP, OT_DEGM, OT_RE, OT_IM}},
        {"::gdel::pdel", 2, {OT_GDEL, OT_PDEL}},
        {":db:db", 2, {OT_DB, OT_DB}},
        {":db:deg:re:im:abs:gdel", 6, {OT_DB, OT_DEG, OT_RE, OT_IM, OT_ABS}},  // counted, not stored
    };
    for (const auto &c : cases) {
        reset_run();
        // Any value other than -1 would do: the check at the end of the loop shows that
        // read_otype() itself sets lastparam back to -1.
        lastparam = 3;
        OutputTypes t;
        read_otype(c.text, t);
        // Empty words between colons are skipped and repeats are kept: '::gdel::pdel' counts 2,
        // and ':db:db' also counts 2.
        EXPECT_EQ(t.notype, c.n) << c.text;
        EXPECT_EQ(types_of(t), c.codes) << c.text;
        EXPECT_EQ(lastparam, -1);
    }
}

TEST(OutputTypes, UnknownWordIsFatal)
{
    // Near misses of valid words: a sign is accepted after deg but not after db, and a word must
    // match to its end. The message quotes the word as it was written.
    for (const char *word : {"db+", "dB2", "phase", "degrees"}) {
        OutputTypes t;
        ReadOutcome r = capture_run([&] { read_otype(std::string(":db:") + word, t); });
        EXPECT_EQ(r.fatal, std::string("'db', 're', 'im', 'abs', 'deg', 'deg+', 'deg-', 'gdel' or "
                                       "'pdel' expected, '") +
                               word + "' found.");
    }
}

TEST(OutputReaders, UoutputItemsWithTypes)
{
    reset_run();
    // Nodes are numbered as they first appear: in is 0, out is 1, mid is 2. The bare colon after
    // 'in' gives the default types.
    ReadOutcome r = read_text(
        "r r1 1k in out\nr r2 1k out mid\n"
        "uoutput out:db:deg:abs MID in:\n");
    ASSERT_EQ(r.fatal, "");
    ASSERT_EQ(circ.nuout, 3);
    EXPECT_EQ(circ.uout[0].node, 1);
    EXPECT_EQ(types_of(circ.uout[0].t), (std::vector<int>{OT_DB, OT_DEG, OT_ABS}));
    EXPECT_EQ(circ.uout[1].node, 2);
    EXPECT_EQ(types_of(circ.uout[1].t), (std::vector<int>{OT_DB, OT_DEG}));
    EXPECT_EQ(types_of(circ.uout[2].t), (std::vector<int>{OT_DB, OT_DEG}));
    // uoutset() takes a node number and returns its position in the list: node 2 is the second
    // entry, position 1. A node that is not listed gives -1.
    EXPECT_EQ(uoutset(2), 1);
    EXPECT_EQ(uoutset(7), -1);
    EXPECT_EQ(endcomp, 1);
}

TEST(OutputReaders, UoutputAllReplacesTheListAndLaterItemsOnlyRetype)
{
    reset_run();
    ReadOutcome r = read_text(
        "r r1 1k a b\nr r2 1k b c\n"
        "uoutput b\n"
        "uoutput all:re\n"
        "uoutput c:im nosuch gnd\n");
    ASSERT_EQ(r.fatal, "");
    ASSERT_EQ(circ.nuout, 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(circ.uout[i].node, i);
    EXPECT_EQ(types_of(circ.uout[0].t), std::vector<int>{OT_RE});
    EXPECT_EQ(types_of(circ.uout[2].t), std::vector<int>{OT_IM});
    // The whole list is compared, so this also shows that 'all' gives no warning although b was
    // already set.
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"WARNING: 'uoutput' for c:im already set",
                                                    "uoutput: node 'nosuch' not found",
                                                    "uoutput: node 'gnd' is ground, ignored"}));
}

TEST(OutputReaders, UoutputAllopTakesEveryOpAmpOutput)
{
    reset_run(kLibrary);
    ReadOutcome r = read_text(
        "op u1 OPX a b c\nop u2 OPX c d e\n"
        "uoutput a allop:abs\n");
    ASSERT_EQ(r.fatal, "");
    // The earlier item 'a' is gone: allop replaces the list with one entry per op-amp.
    ASSERT_EQ(circ.nuout, 2);
    EXPECT_EQ(circ.uout[0].node, circ.oplist[0].nodeo);
    EXPECT_EQ(circ.uout[1].node, circ.oplist[1].nodeo);
    EXPECT_EQ(types_of(circ.uout[1].t), std::vector<int>{OT_ABS});
}

TEST(OutputReaders, UoutputLimits)
{
    std::string nodes;
    // 51 resistors with two nodes of their own make the 102 nodes n0 to n101.
    for (int i = 0; i < 51; i++)
        nodes += strf("r r%d 1k n%d n%d\n", i, 2 * i, 2 * i + 1);
    std::string items;
    for (int i = 0; i < 102; i++)
        items += strf(" n%d", i);
    reset_run();
    in.maxnode = 102;  // a line may name as many nodes as there may be
    ASSERT_EQ(read_text(nodes + "uoutput" + items + "\n").fatal, "");
    EXPECT_EQ(circ.nuout, 102);
    reset_run();
    in.maxnode = 102;
    // The 103rd item repeats n0, so the circuit has no more nodes than before and the item count
    // alone is too high.
    EXPECT_EQ(read_text(nodes + "uoutput" + items + " n0\n").fatal,
              "too many items in line 'uoutput" + items + " n0 '");
}

TEST(OutputReaders, UoutputOfDuplicatedOpAmpOutputsKeepsEveryItem)
{
    // allop lists an output node once per op-amp, so with many op-amps on
    // one node the list holds more entries than there are nodes.
    std::string text;
    for (int i = 0; i < 25; i++)
        text += strf("op u%d OPX p m o\n", i);
    for (int i = 0; i < 99; i++)
        text += strf("r r%d 1k n%d gnd\n", i, i);
    text += "uoutput allop";
    for (int i = 0; i < 99; i++)
        text += strf(" n%d", i);
    reset_run(kLibrary);
    ASSERT_EQ(read_text(text + "\n").fatal, "");
    // The nodes are p, m, o and n0 to n98, 102 in all, while the list needs 124 entries. A list
    // bounded by the node count would be too short.
    ASSERT_EQ(circ.nuout, 25 + 99);
    for (int i = 0; i < 25; i++)
        EXPECT_EQ(circ.uout[i].node, circ.oplist[0].nodeo);
    for (int i = 0; i < 99; i++)
        EXPECT_EQ(circ.uout[25 + i].node, nodenr1(strf("n%d", i)));
}

// Circuit of the ioutput tests: unknowns c1 (0), l1 (1), t1in (2),
// t1out (3), u1 (4), r1 (5), r2 (6); nodes a..f; the source current after
// them.
const char *const kCurrents =
    "c c1 1n a gnd\nl l1 1m a b\ntr t1 1 50 100p 0 0 1G b gnd c gnd\n"
    "op u1 OPX gnd d e\nr r1 1k c d\nr r2 1k e f\nuinput a\n";

TEST(OutputReaders, IoutputItemsWithTypes)
{
    reset_run(kLibrary);
    ReadOutcome r = read_text(std::string(kCurrents) + "ioutput r1 r2:re:im T1OUT u1:abs\n");
    ASSERT_EQ(r.fatal, "");
    ASSERT_EQ(circ.niout, 4);
    EXPECT_EQ(circ.iout[0].comp, 5);
    EXPECT_EQ(types_of(circ.iout[0].t), (std::vector<int>{OT_DB, OT_DEG}));
    // Current indices follow the kind of component, not the order on the ioutput line; a
    // transmission line takes two of them, one per end.
    EXPECT_EQ(circ.iout[1].comp, 6);
    EXPECT_EQ(types_of(circ.iout[1].t), (std::vector<int>{OT_RE, OT_IM}));
    EXPECT_EQ(circ.iout[2].comp, 3);
    EXPECT_EQ(circ.iout[3].comp, 4);
    EXPECT_EQ(types_of(circ.iout[3].t), std::vector<int>{OT_ABS});
    EXPECT_EQ(endcomp, 1);
}

TEST(OutputReaders, IoutputRepeatRetypesAndWarns)
{
    reset_run(kLibrary);
    ReadOutcome r = read_text(std::string(kCurrents) + "ioutput r1 r2:re:im\nioutput r1:abs\n");
    ASSERT_EQ(r.fatal, "");
    // r1 keeps its place and only its types change, so the count stays 2.
    ASSERT_EQ(circ.niout, 2);
    EXPECT_EQ(types_of(circ.iout[0].t), std::vector<int>{OT_ABS});
    EXPECT_TRUE(r.has_warning("WARNING: 'ioutput' for r1:abs already set"));
}

TEST(OutputReaders, IoutputAllAllopAndIin)
{
    struct Case {
        const char *items;
        // 'all' and 'allop' drop the earlier r1. 'iin' is appended on every use, even when listed
        // already, hence 13, 6, 13. It is 13 because seven component currents and six nodes take 0
        // to 12.
        std::vector<int> comps;
        std::vector<int> types;  // of the last entry
    } cases[] = {
        {"r1 all:abs", {0, 1, 2, 3, 4, 5, 6}, {OT_ABS}},
        {"r1 allop:re", {4}, {OT_RE}},
        {"all iin:re", {0, 1, 2, 3, 4, 5, 6, 13}, {OT_RE}},
        {"iin r2 iin:im", {13, 6, 13}, {OT_IM}},
    };
    for (const Case &c : cases) {
        reset_run(kLibrary);
        ReadOutcome r = read_text(std::string(kCurrents) + "ioutput " + c.items + "\n");
        ASSERT_EQ(r.fatal, "") << c.items;
        std::vector<int> comps;
        for (const CurrentOutput &o : circ.iout)
            comps.push_back(o.comp);
        EXPECT_EQ(comps, c.comps) << c.items;
        EXPECT_EQ(circ.niout, static_cast<int>(comps.size()));
        EXPECT_EQ(types_of(circ.iout.back().t), c.types) << c.items;
    }
    // The source current is the unknown after the six nodes.
    EXPECT_EQ(compname(13), "Iin");
}

TEST(OutputReaders, IoutputErrors)
{
    // The name 'a' exists, but as a node, so it is refused. t1 alone is refused because the line
    // has one current at each end.
    struct Case {
        const char *line, *error;
    } cases[] = {
        {"ioutput r1 rx", "Token 'rx' in 'ioutput' unrecognized (component expected) (did you mean 'r1' or 'r2'?)"},
        {"ioutput a", "Token 'a' in 'ioutput' unrecognized (component expected)"},
        {"ioutput r1:db:xx", "'db', 're', 'im', 'abs', 'deg', 'deg+', 'deg-', 'gdel' or 'pdel' "
                             "expected, 'xx' found."},
        {"ioutput t1", "to specify a transmission line current, use 't1in' or 't1out' instead "
                       "of 't1'"},
        {"ioutputs r1", "line 'ioutputs r1 ': keyword 'ioutput' was found but seems too long"},
    };
    for (const Case &c : cases) {
        reset_run(kLibrary);
        EXPECT_EQ(read_text(std::string(kCurrents) + c.line + "\n").fatal, c.error) << c.line;
    }
}

TEST(OutputReaders, IoutputLimits)
{
    // One-letter names, so that a line of the longest allowed length can
    // hold more items than allowed: limits of a small init file.
    const std::string circuit = "r q 1k a gnd\nuinput a\n";
    // Sums the limits set below to 205; transmission lines count twice, once for each end current.
    const int kComp = 100 + 50 + 10 + 2 * 10 + 25;
    auto reset_run = [] {
        ::reset_run();
        in.maxr = 100, in.maxc = 50, in.maxl = 10, in.maxtr = 10, in.maxop = 25;
    };
    std::string items;
    // Makes 206 items, one more than the component currents, which leaves room for the source
    // current.
    for (int i = 0; i < kComp + 1; i++)
        items += " q";
    reset_run();
    ASSERT_EQ(read_text(circuit + "ioutput" + items + "\n").fatal, "");
    // Every item names the same resistor, so the repeats retype one entry and the list does not
    // grow.
    EXPECT_EQ(circ.niout, 1);
    reset_run();
    EXPECT_EQ(read_text(circuit + "ioutput" + items + " q\n").fatal,
              "too many items in line 'ioutput" + items + " q '");

    // The source current is appended every time, up to the list's bound:
    // every component current and the source current.
    std::string lines;
    // Only i = 0 starts a line, giving 'ioutput iin iin'. With q as the only component the bound
    // is 1 + 1 = 2, so the third iin below is fatal.
    for (int i = 0; i < 2; i++)
        lines += i % 100 == 0 ? "\nioutput iin" : " iin";
    reset_run();
    ASSERT_EQ(read_text(circuit + lines + "\n").fatal, "");
    EXPECT_EQ(circ.niout, 2);
    reset_run();
    EXPECT_EQ(read_text(circuit + lines + "\nioutput iin\n").fatal,
              "read_ioutput_one: circ.niout>=MAXCOMP");
}

TEST(OutputReaders, ZinIsAnOutputWithTypes)
{
    reset_run();
    ASSERT_EQ(read_text("r r1 1k a gnd\nzin\n").fatal, "");
    EXPECT_EQ(circ.zin.on, 1);
    EXPECT_EQ(types_of(circ.zin.t), (std::vector<int>{OT_DB, OT_DEG}));
    // Unlike uoutput and ioutput, zin leaves endcomp at 0.
    EXPECT_EQ(endcomp, 0);
    reset_run();
    // The types of zin follow a space, with no colon before the first one.
    ASSERT_EQ(read_text("zin re:IM\n").fatal, "");
    EXPECT_EQ(types_of(circ.zin.t), (std::vector<int>{OT_RE, OT_IM}));
    EXPECT_EQ(circ.cmode, 1);
}

TEST(OutputReaders, IoutsetFindsCurrentOutputs)
{
    reset_run();
    circ.iout.push_back(CurrentOutput{4, OutputTypes()});
    circ.iout.push_back(CurrentOutput{2, OutputTypes()});
    // The count is kept beside the vector, so entries pushed by hand need it set too.
    circ.niout = 2;
    EXPECT_EQ(ioutset(2), 1);
    EXPECT_EQ(ioutset(4), 0);
    EXPECT_EQ(ioutset(3), -1);
}

}  // namespace
