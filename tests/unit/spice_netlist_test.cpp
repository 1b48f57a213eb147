// SPICE netlists are told from our input line by line, and node "0" draws
// its warning only when nothing joins it to ground.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <string>

#include "input/spice_netlist.h"
#include "reader_harness.h"

namespace {

TEST(SpiceNetlist, DotCommandsAndElementLinesAreSpiceOurInstructionsAreNot)
{
    for (const char *spice :
         {"R1 n1 n2 1k", "Rload out 0 4.7k", "C1 out 0 159n", "L_1 a b 10uH", ".ac dec 10 1 1meg",
          ".END", ".tran 1n 1u", ".model D1 D", ".subckt amp in out", ".include models.lib"})
        EXPECT_TRUE(spice_line(spice)) << spice;
    // Near misses: .5 starts with a dot but is a number, R1 n1 n2 x1 has no value in last place,
    // and rndgen 1 2 3 has the shape of a resistor between nodes 1 and 2. V1 in 0 AC 1 is expected
    // to be false too, so false does not prove a line is ours.
    for (const char *ours : {"r r1 1k in out", "c c1 10n out gnd", "l l1 1m a b",
                             "c0805 c2 10n a b", "rndgen 1 2 3", "rparam r2 1k", "rewrite x",
                             "uinput in", "freq log 10 100k 40", "R1 n1 n2 x1", ".5 1 2",
                             "V1 in 0 AC 1", "R1 n1 n2", "cfile a b c"})
        EXPECT_FALSE(spice_line(ours)) << ours;
}

// Every instruction line of the shipped examples stays ours.
TEST(SpiceNetlist, NoLineOfTheExamplesIsTakenForSpice)
{
    const std::string dir = std::string(KES_SOURCE_DIR) + "/examples";
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    int files = 0;
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        // The length test comes first because size() - 4 would wrap for an entry such as "." and
        // make substr throw.
        if (name.size() < 5 || name.substr(name.size() - 4) != ".kes")
            continue;
        files++;
        std::ifstream in(dir + "/" + name);
        std::string line;
        while (std::getline(in, line)) {
            // Comment text is free prose and must not be judged; a line that is all comment is
            // still checked, as an empty one.
            const size_t hash = line.find('#');
            if (hash != std::string::npos)
                line.erase(hash);
            EXPECT_FALSE(spice_line(line)) << name << ": " << line;
        }
    }
    closedir(d);
    // Without this, a directory with no matching files would pass unchecked.
    EXPECT_GT(files, 5);
}

TEST(SpiceNetlist, NodeZeroWarnsUnlessJoinedToGround)
{
    const std::string warning = "node '0' is an ordinary node, not ground: kes's ground is 'gnd'";
    // In the second case a 1 Ohm resistor from 0 to gnd is enough to silence the warning.
    struct Case {
        const char *input;
        bool warns;
    } cases[] = {
        {"r r1 1k in out\nc c1 10n out 0\nuinput in\nuoutput out\n", true},
        {"r r1 1k in out\nc c1 10n out 0\nr r0 1 0 gnd\nuinput in\nuoutput out\n", false},
        {"r r1 1k in out\nc c1 10n out gnd\nuinput in\nuoutput out\n", false},
    };
    for (const Case &c : cases) {
        reset_run();
        ReadOutcome r = read_text(c.input);
        EXPECT_EQ(r.fatal, "") << c.input;
        EXPECT_EQ(r.has_warning(warning), c.warns) << c.input;
    }
}

}  // namespace
