// The numbering of the unknowns and its inverse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "circuit/circuit_names.h"
#include "circuit/unknowns.h"
#include "circuit_fixture.h"

using namespace fixture;

namespace {

// Numbers go by kind of element, not by order of entry: r1 is entered before c1 and op1 but is
// numbered after both. Within a kind the order of entry holds, so r1 is 2 and r2 is 3.
TEST(Unknowns, TwoResistorsACapacitorAnOpampAndFourNodes)
{
    // The capacitor first, then the op-amp's current, the resistors, the
    // four nodes and the source: 2 + 1 + 1 + 4 + 1 = 9 unknowns.
    start();
    uinput("in");
    r("r1", 1e3, "in", "m");
    c("c1", 1e-9, "m", "gnd");
    op("op1", 1e5, 1e6, "m", "out", "out");
    r("r2", 1e3, "out", "x");
    EXPECT_EQ(Unknowns::count(), 9);
    // One capacitor, one op-amp and two resistors; the source's current is not counted here, since
    // its unknown comes after the nodes.
    EXPECT_EQ(Unknowns::currents(), 4);
    EXPECT_EQ(Unknowns::capacitor(0), 0);
    EXPECT_EQ(Unknowns::opamp(0), 1);
    EXPECT_EQ(Unknowns::resistor(0), 2);
    EXPECT_EQ(Unknowns::resistor(1), 3);
    // Nodes start right after the four currents, at 4 to 7. Ground takes no number, though c1 is
    // connected to it.
    for (int j = 0; j < 4; j++)
        EXPECT_EQ(Unknowns::node(j), 4 + j);
    EXPECT_EQ(Unknowns::source(), 8);
}

TEST(Unknowns, EveryUnknownMapsBackToItsElementAndName)
{
    start();
    uinput("a");
    c("c1", 1e-9, "a", "b");
    l("l1", 1e-3, "b", "c");
    tr("t1", 1, 50, 1e-10, 0, 0, 0, "c", "gnd", "d", "gnd");
    op("op1", 1e5, 1e6, "d", "e", "e");
    r("r1", 1e3, "e", "gnd");
    struct Want {
        UnknownKind kind;
        int index;
        const char *name;
        const char *compname;
    };
    // An entry's position is the number of its unknown, so the order of this list is itself under
    // test: currents 0 to 5, nodes 6 to 10, source 11. The line takes two numbers, one for each
    // port.
    const std::vector<Want> want = {
        {UnknownKind::Capacitor, 0, "the current of capacitor 'c1'", "c1"},
        {UnknownKind::Inductor, 0, "the current of inductor 'l1'", "l1"},
        {UnknownKind::LinePort, 0, "the current at port in of line 't1'", "t1in"},
        {UnknownKind::LinePort, 1, "the current at port out of line 't1'", "t1out"},
        {UnknownKind::OpAmp, 0, "the output current of op-amp 'op1'", "op1"},
        {UnknownKind::Resistor, 0, "the current of resistor 'r1'", "r1"},
        {UnknownKind::Node, 0, "node 'a'", "a"},
        {UnknownKind::Node, 1, "node 'b'", "b"},
        {UnknownKind::Node, 2, "node 'c'", "c"},
        {UnknownKind::Node, 3, "node 'd'", "d"},
        {UnknownKind::Node, 4, "node 'e'", "e"},
        {UnknownKind::Source, 0, "the current of the input source", "Iin"},
    };
    // Stops the test on a wrong count, as the loop indexes `want` by unknown number.
    ASSERT_EQ(Unknowns::count(), static_cast<int>(want.size()));
    for (int n = 0; n < Unknowns::count(); n++) {
        // A value that no entry expects, so an index left unset shows up as a failure.
        int index = -5;
        EXPECT_EQ(Unknowns::kind(n, &index), want[n].kind) << n;
        EXPECT_EQ(index, want[n].index) << n;
        EXPECT_EQ(Unknowns::name(n), want[n].name);
        EXPECT_EQ(compname(n), want[n].compname);
    }
    EXPECT_EQ(Unknowns::line_port(0, 1), 3);
    // curnr() goes the other way from compname(): "t1out" gives 3 again.
    EXPECT_EQ(curnr("t1out"), Unknowns::line_port(0, 1));
    EXPECT_EQ(curnr("op1"), Unknowns::opamp(0));
    EXPECT_EQ(curnr("r1"), Unknowns::resistor(0));
    // The numbers just outside the valid range 0 to 11, -1 and 12, give no kind, index -1 and a
    // generic name such as "unknown 12".
    for (int n : {-1, Unknowns::count()}) {
        int index = 0;
        EXPECT_EQ(Unknowns::kind(n, &index), UnknownKind::None);
        EXPECT_EQ(index, -1);
        EXPECT_EQ(Unknowns::name(n), "unknown " + std::to_string(n));
    }
}

}  // namespace
