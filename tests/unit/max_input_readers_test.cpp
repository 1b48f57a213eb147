// maxinput and maxsignal.
#include <gtest/gtest.h>

#include "circuit/circuit.h"
#include "reader_harness.h"

namespace {

// Small enough that node and unknown numbers can be checked by hand: out is node 1, and r1 is
// unknown 1 behind c1.
const char *const kCircuit = "r r1 1k in out\nc c1 1n out gnd\nuinput in\n";

TEST(MaxInputReaders, Requests)
{
    struct Case {
        const char *line;
        // maxinput tells how to read maxsignal: after 2 it is a node number, after 3 the index of
        // an unknown. So the 1 expected for OUT and the 1 expected for r1 mean different things,
        // and both fields must be compared.
        int maxinput, maxsignal;
        const char *warning;  // "" for none
    } cases[] = {
        {"maxinput", 1, 0, ""},
        {"maxinput now", 1, 0, "line 'maxinput now ': text 'now' ignored."},
        {"maxsignal OUT", 2, 1, ""},
        {"maxsignal gnd", 2, GNDNODE, ""},
        // Unknowns: c1 0, r1 1.
        {"maxsignal r1", 3, 1, ""},
        {"maxsignal c1 r1", 3, 0, "line 'maxsignal c1 r1 ': text 'r1' ignored."},
    };
    for (const Case &c : cases) {
        // A request may be given only once per circuit, so one left over from the previous row
        // would make this row fatal.
        reset_run();
        ReadOutcome r = read_text(std::string(kCircuit) + c.line + "\n");
        ASSERT_EQ(r.fatal, "") << c.line;
        EXPECT_EQ(circ.maxinput, c.maxinput) << c.line;
        EXPECT_EQ(circ.maxsignal, c.maxsignal) << c.line;
        EXPECT_EQ(endcomp, 1);
        // The whole list is compared, so an extra warning fails too. Rows without one need their
        // own branch, since {""} would be a list holding one empty string.
        if (*c.warning)
            EXPECT_EQ(r.warnings, std::vector<std::string>{c.warning}) << c.line;
        else
            EXPECT_EQ(r.warnings, std::vector<std::string>()) << c.line;
    }
}

TEST(MaxInputReaders, Errors)
{
    // In the first three rows the second request is refused whichever keyword came first, and the
    // error quotes that second line.
    struct Case {
        const char *lines, *error;
    } cases[] = {
        {"maxinput\nmaxinput", "line 'maxinput ':\nmaxinput/maxsignal already set."},
        {"maxinput\nmaxsignal out", "line 'maxsignal out ':\nmaxinput/maxsignal already set."},
        {"maxsignal out\nmaxinput", "line 'maxinput ':\nmaxinput/maxsignal already set."},
        {"maxsignal nosuch", "input line 'maxsignal nosuch ':\n nodename/compname expected instead of 'nosuch'\n"},
        {"maxsignal", "input line 'maxsignal ':\n nodename/compname expected instead of ''\n"},
        {"maxinputs", "line 'maxinputs ': keyword 'maxinput' was found but seems too long"},
    };
    for (const Case &c : cases) {
        reset_run();
        EXPECT_EQ(read_text(std::string(kCircuit) + c.lines + "\n").fatal, c.error) << c.lines;
    }
}

}  // namespace
