/*
 * Checks how nodes, components and currents get their numbers from names, and how the unknowns are
 * named back from their numbers. The tests work on the shared records circ and in, so
 * reset_globals comes before any table is filled. The add_ helpers append a component and raise
 * its count, nodenr2 creates nodes, and count_unknowns then derives the totals. It has to run
 * after the last addition, because the lookups of numbers and names rely on those totals.
 */
#include <gtest/gtest.h>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/format.h"
#include "common/settings.h"
#include "test_support.h"

namespace {

// Adds components to the tables the way the element readers do.
void add_c(const char *name) { circ.clist.push_back(Capacitor{name}); circ.nc++; }
void add_l(const char *name) { circ.llist.push_back(Inductor{name}); circ.nl++; }
void add_tr(const char *name) { circ.trlist.push_back(TransmissionLine{name}); circ.ntr++; }
void add_op(const char *name) { OpAmp op; op.name = name; circ.oplist.push_back(op); circ.nop++; }
void add_r(const char *name) { circ.rlist.push_back(Resistor{name}); circ.nr++; }

void count_unknowns()
{
    // A transmission line takes two places, one for the current at either end. With 3 capacitors,
    // 2 inductors, 1 op-amp and 2 lines, nfdep is 3 + 2 + 1 + 4 = 10.
    circ.nfdep = circ.nc + circ.nl + circ.nop + 2 * circ.ntr;
    circ.ncomp = circ.nr + circ.nfdep;
    // The extra unknown is the input current "Iin", which comes last, after the components and the
    // nodes.
    circ.nunk = circ.ncomp + circ.nnodes + 1;
}

TEST(Nodes, GroundInAnyCaseAndOrdinaryNodes)
{
    reset_globals();
    WarningCapture w;
    EXPECT_EQ(nodenr2("GND"), GNDNODE);
    EXPECT_EQ(nodenr2("Gnd"), GNDNODE);
    EXPECT_EQ(nodenr1("gnd"), GNDNODE);
    // nodenr1 looks a name up without creating it, so this must come before nodenr2 adds "in".
    EXPECT_EQ(nodenr1("in"), NOTFOUND);
    // The whole name has to match, so "gnd1" is an ordinary node and gets the first number, 0.
    EXPECT_EQ(nodenr2("gnd1"), 0);
    EXPECT_EQ(nodenr2("in"), 1);
    EXPECT_EQ(nodenr2("IN"), 1);
    EXPECT_EQ(nodenr1("In"), 1);
    EXPECT_EQ(circ.nnodes, 2);
    // The label keeps the spelling of the first call, with the node number in brackets.
    EXPECT_EQ(circ.nodelist[1].label, "in(1)");
    EXPECT_EQ(w.text(), "");
}

TEST(Nodes, TheNodeTableHoldsMaxnodeNodesAndTheMessageNamesTheKey)
{
    for (int limit : {1, 102, 10000}) {
        reset_globals();
        in.maxnode = limit;
        for (int i = 0; i < limit; i++)
            ASSERT_EQ(nodenr2(strf("n%d", i)), i);
        // Nodes 0 to limit - 1 now fill the table, so one new name is the first that must fail.
        EXPECT_EQ(fatal_text([] { nodenr2("onemore"); }),
                  strf("too many nodes (more than maxnode = %d; raise it in the init file)", limit));
        EXPECT_EQ(nodenr2("n0"), 0);  // existing nodes are still found
    }
}

TEST(Nodes, TheDefaultNodeLimitIsAtLeastTenThousand)
{
    reset_globals();
    EXPECT_GE(in.maxnode, 10000);
    for (int i = 0; i < 10000; i++)
        ASSERT_EQ(nodenr2(strf("n%d", i)), i);
}

TEST(Nodes, NumericNameWarnsOnceWhenCreated)
{
    reset_globals();
    WarningCapture w;
    nodenr2("100");
    nodenr2("100");
    // The second call finds the existing node, so the message appears once.
    EXPECT_EQ(w.text(), "#** nodename '100' is numeric; may cause confusion, please avoid.\n");
}

TEST(Names, NameUsedTwiceWarnsButBothAreFound)
{
    reset_globals();
    WarningCapture w;
    nodenr2("out");
    checkname("out");
    add_r("out");
    EXPECT_EQ(w.text(), "#** WARNING: name 'out' already used. This may cause confusion.\n");
    EXPECT_EQ(nodenr1("out"), 0);
    count_unknowns();
    // Nodes and components are numbered separately, so "out" is node 0 and also component 0. The
    // name list keeps a single entry for both.
    EXPECT_EQ(compnr("out"), 0);
    EXPECT_EQ(circ.names.size(), 1u);
}

TEST(Names, NameListHoldsEveryNameTheTablesCanHold)
{
    reset_globals();
    in.maxr = 3, in.maxc = 2, in.maxl = 2, in.maxm = 1, in.maxtr = 1, in.maxop = 1, in.maxnode = 4;
    const int total = 3 + 2 + 2 + 1 + 1 + 1 + 4;
    for (int i = 0; i < total; i++)
        checkname(strf("x%d", i));
    // The 14 names so far fill the list exactly, and the fifteenth is refused.
    EXPECT_EQ(fatal_text([] { checkname("last"); }),
              "too many names of nodes and components (more than 14, the sum of maxr, maxc, maxl, "
              "maxm, maxtr, maxop and maxnode in the init file)");
}

TEST(Names, ComponentAndCurrentNumbers)
{
    reset_globals();
    add_c("c1"); add_c("c2"); add_c("c3");
    add_l("l1"); add_l("l2");
    add_tr("t1"); add_tr("t2");
    add_op("op1");
    add_r("r1"); add_r("r2");
    nodenr2("a");
    nodenr2("b");
    count_unknowns();

    // Components are numbered in the order capacitors, inductors, lines, op-amps, resistors.
    // compnr gives a line one number (t2 is 5 + 1 = 6), but its currents take two (7 and 8), so
    // op1 follows at 9. A cur of -2 marks names for which curnr is not called, as it ends in a
    // fatal error.
    struct Case {
        const char *name;
        int comp, cur;
    } cases[] = {
        {"c1", 0, 0}, {"C3", 2, 2}, {"l2", 4, 4}, {"t1", 5, -2}, {"t2", 6, -2},
        {"t1in", -1, 5}, {"t1out", -1, 6}, {"t2in", -1, 7}, {"t2out", -1, 8},
        {"op1", 9, 9}, {"r1", 10, 10}, {"r2", 11, 11}, {"a", -1, -1}, {"", -1, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(compnr(c.name), c.comp) << c.name;
        if (c.cur != -2) {
            EXPECT_EQ(curnr(c.name), c.cur) << c.name;
        }
    }
    EXPECT_EQ(fatal_text([] { curnr("t2"); }),
              "to specify a transmission line current, use 't2in' or 't2out' instead of 't2'");
}

TEST(Names, NamesOfTheUnknowns)
{
    reset_globals();
    add_c("c1");
    add_l("l1");
    add_tr("t1");
    add_op("op1");
    add_r("r1");
    nodenr2("out");
    count_unknowns();
    const char *shortnames[] = {"c1", "l1", "t1in", "t1out", "op1", "r1", "out", "Iin"};
    const char *longnames[] = {"C:c1", "L:l1", "TR:t1:in", "TR:t1:out", "OP:op1", "R:r1",
                               "node:out", "Iin"};
    ASSERT_EQ(circ.nunk, 8);
    for (int n = 0; n < circ.nunk; n++) {
        EXPECT_EQ(compname(n), shortnames[n]);
        EXPECT_EQ(compnamelong(n), longnames[n]);
    }
    // Valid numbers run from 0 to nunk - 1 = 7, so 8 and -1 are the nearest ones outside.
    EXPECT_EQ(fatal_text([] { compname(8); }), "compname");
    EXPECT_EQ(fatal_text([] { compname(-1); }), "compname");
    EXPECT_EQ(fatal_text([] { compnamelong(8); }), "compnamelong");
}

}  // namespace
