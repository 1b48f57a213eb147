// uoutput, zin and the output-type sets.
#include <gtest/gtest.h>

#include "circuit/circuit.h"
#include "input/output_types.h"
#include "reader_harness.h"
#include "run/format.h"

namespace {

const char *const kLibrary = "name = OPX\na0 = 1M\ngbw = 1M\n";

std::vector<int> types_of(const OutputTypes &t)
{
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
        lastparam = 3;
        OutputTypes t;
        read_otype(c.text, t);
        EXPECT_EQ(t.notype, c.n) << c.text;
        EXPECT_EQ(types_of(t), c.codes) << c.text;
        EXPECT_EQ(lastparam, -1);
    }
}

TEST(OutputTypes, UnknownWordIsFatal)
{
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
    ASSERT_EQ(circ.nuout, 2);
    EXPECT_EQ(circ.uout[0].node, circ.oplist[0].nodeo);
    EXPECT_EQ(circ.uout[1].node, circ.oplist[1].nodeo);
    EXPECT_EQ(types_of(circ.uout[1].t), std::vector<int>{OT_ABS});
}

TEST(OutputReaders, UoutputLimits)
{
    std::string nodes;
    for (int i = 0; i < 51; i++)
        nodes += strf("r r%d 1k n%d n%d\n", i, 2 * i, 2 * i + 1);
    std::string items;
    for (int i = 0; i < 102; i++)
        items += strf(" n%d", i);
    reset_run();
    ASSERT_EQ(read_text(nodes + "uoutput" + items + "\n").fatal, "");
    EXPECT_EQ(circ.nuout, 102);
    reset_run();
    EXPECT_EQ(read_text(nodes + "uoutput" + items + " n0\n").fatal,
              "too many items in line 'uoutput" + items + " n0 '");
}

TEST(OutputReaders, UoutputOfDuplicatedOpAmpOutputsCanOverflowTheList)
{
    // allop lists an output node once per op-amp, so with many op-amps on
    // one node and 101 other nodes the list would pass its limit.
    std::string text;
    for (int i = 0; i < 25; i++)
        text += strf("op u%d OPX p m o\n", i);
    for (int i = 0; i < 99; i++)
        text += strf("r r%d 1k n%d gnd\n", i, i);
    text += "uoutput allop";
    for (int i = 0; i < 99; i++)
        text += strf(" n%d", i);
    reset_run(kLibrary);
    EXPECT_EQ(read_text(text + "\n").fatal, "circ.nuout < MAXNODE");
}

TEST(OutputReaders, ZinIsAnOutputWithTypes)
{
    reset_run();
    ASSERT_EQ(read_text("r r1 1k a gnd\nzin\n").fatal, "");
    EXPECT_EQ(circ.zin.on, 1);
    EXPECT_EQ(types_of(circ.zin.t), (std::vector<int>{OT_DB, OT_DEG}));
    EXPECT_EQ(endcomp, 0);
    reset_run();
    ASSERT_EQ(read_text("zin re:IM\n").fatal, "");
    EXPECT_EQ(types_of(circ.zin.t), (std::vector<int>{OT_RE, OT_IM}));
    EXPECT_EQ(circ.cmode, 1);
}

TEST(OutputReaders, IoutsetFindsCurrentOutputs)
{
    reset_run();
    circ.iout.push_back(CurrentOutput{4, OutputTypes()});
    circ.iout.push_back(CurrentOutput{2, OutputTypes()});
    circ.niout = 2;
    EXPECT_EQ(ioutset(2), 1);
    EXPECT_EQ(ioutset(4), 0);
    EXPECT_EQ(ioutset(3), -1);
}

}  // namespace
