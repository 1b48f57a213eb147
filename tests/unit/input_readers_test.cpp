// uinput, iinput and freq.
#include <gtest/gtest.h>

#include "circuit/circuit.h"
#include "reader_harness.h"
#include "root/root_record.h"

namespace {

// One input line and the state of circ expected after it, shared by the uinput and iinput tables.
// The warnings are compared as a whole vector, so their order and number count as well as their
// text; an empty list means that the line must be read without a warning.
struct InputCase {
    const char *line;
    const char *node1, *node2;  // node2 nullptr: grounded
    double z;
    // 1 when the line gave no usable impedance and z is the 50 put in its place, 0 when z was read
    // from the line.
    int zdefault;
    std::vector<std::string> warnings;
};

// The form with node, node2 and impedance is tried first, then node and impedance, then two nodes.
// 'uinput in1 1k junk' fails the first at 'junk', hence its atod warning, and matches the second
// with 1000. 'uinput inp inn' fails the second at 'inn' and ends as two nodes with the default 50.
TEST(InputReaders, UinputFormsAreTriedInOrder)
{
    // An explicit 0 must be stored with zdefault 0 and not be mistaken for a missing impedance.
    const InputCase cases[] = {
        {"uinput in1", "in1", nullptr, 50, 1, {}},
        {"uinput in1 1k", "in1", nullptr, 1000, 0, {}},
        {"uinput inp inn", "inp", "inn", 50, 1,
         {"atod: couldn't read number from 'inn' (in 'uinput inp inn ')"}},
        {"uinput inp inn 600", "inp", "inn", 600, 0, {}},
        {"uinput inp gnd 600", "inp", "gnd", 600, 0, {}},
        {"uinput in1 1k junk", "in1", nullptr, 1000, 0,
         {"atod: couldn't read number from 'junk' (in 'uinput in1 1k junk ')",
          "line 'uinput in1 1k junk ': text 'junk' ignored."}},
        {"uinput inp inn 600 x y", "inp", "inn", 600, 0,
         {"line 'uinput inp inn 600 x y ': text 'x y' ignored."}},
        {"UINPUT\tin1\t0", "in1", nullptr, 0, 0, {}},
    };
    for (const InputCase &c : cases) {
        // circ is global and a second input line is a fatal error, so an input left from the case
        // before would make this one fail. The index 0 expected for the node also needs an empty
        // node list.
        reset_run();
        ReadOutcome r = read_text(std::string(c.line) + "\n");
        ASSERT_EQ(r.fatal, "") << c.line;
        EXPECT_EQ(r.warnings, c.warnings) << c.line;
        EXPECT_EQ(circ.uinput, 0) << c.line;
        EXPECT_EQ(circ.inode, 0) << c.line;
        EXPECT_EQ(circ.iinput, NODEUNUSED) << c.line;
        EXPECT_EQ(circ.nodelist[0].name, c.node1) << c.line;
        // The null test must come first, since a std::string cannot be built from a null pointer.
        // A second node named 'gnd' and an omitted one both give GNDNODE, which is checked
        // directly instead of through nodelist.
        if (c.node2 && std::string(c.node2) != "gnd")
            EXPECT_EQ(circ.nodelist[circ.inode2].name, c.node2) << c.line;
        else
            EXPECT_EQ(circ.inode2, GNDNODE) << c.line;
        EXPECT_EQ(circ.zsource, c.z) << c.line;
        EXPECT_EQ(circ.zdefault, c.zdefault) << c.line;
        EXPECT_EQ(circ.cmode, 1);
    }
}

// iinput takes one node and the other side is ground. In 'iinput a b' the second word is tried as
// an impedance, fails and is left over as ignored text, where uinput would take it as node2.
TEST(InputReaders, IinputForms)
{
    const InputCase cases[] = {
        {"iinput a", "a", nullptr, 50, 1, {}},
        {"iinput a 10k", "a", nullptr, 1e4, 0, {}},
        {"iinput a b", "a", nullptr, 50, 1,
         {"atod: couldn't read number from 'b' (in 'iinput a b ')",
          "line 'iinput a b ': text 'b' ignored."}},
    };
    for (const InputCase &c : cases) {
        reset_run();
        ReadOutcome r = read_text(std::string(c.line) + "\n");
        ASSERT_EQ(r.fatal, "") << c.line;
        EXPECT_EQ(r.warnings, c.warnings) << c.line;
        EXPECT_EQ(circ.iinput, 0);
        EXPECT_EQ(circ.inode, 0);
        EXPECT_EQ(circ.uinput, NODEUNUSED);
        EXPECT_EQ(circ.inode2, GNDNODE);
        EXPECT_EQ(circ.zsource, c.z);
        EXPECT_EQ(circ.zdefault, c.zdefault);
    }
}

// In the texts of two lines the first is accepted and the error must quote the second. 'uinput a
// A' fails because node names are compared without regard to case, which makes both words the same
// node.
TEST(InputReaders, InputErrors)
{
    struct Case {
        const char *text, *error;
    } cases[] = {
        {"uinput\n", "input line 'uinput ':\n expected 'node [node2] [impedance]'"},
        {"iinput\n", "input line 'iinput ':\n expected 'node [impedance]'"},
        {"uinput a\nuinput b\n", "input line 'uinput b ':\nmore than one input"},
        {"uinput a\niinput b\n", "input line 'iinput b ':\nmore than one input"},
        {"iinput a\nuinput b 1k\n", "input line 'uinput b 1k ':\nmore than one input"},
        {"uinput gnd\n", "input line 'uinput gnd ':\nthe input node must not be ground"},
        {"iinput GND 1k\n", "input line 'iinput GND 1k ':\nthe input node must not be ground"},
        {"uinput a A\n", "input line 'uinput a A ':\nthe two input nodes must differ"},
        {"uinput a_name_too_long_ 1k\n",
         "input line 'uinput a_name_too_long_ 1k ':\nname 'a_name_too_long_' is longer than 14 characters"},
    };
    for (const Case &c : cases) {
        reset_run();
        EXPECT_EQ(read_text(c.text).fatal, c.error) << c.text;
    }
}

// ftype is 1 for a linear and 2 for a logarithmic scale. The reader accepts 0 steps, negative
// limits on a linear scale, and a start of 0 even on a logarithmic one.
TEST(InputReaders, FreqStoresTheSweep)
{
    struct Case {
        const char *line;
        int ftype;
        double fmin, fmax;
        int steps;
    } cases[] = {
        {"freq log 1 1M 100", 2, 1, 1e6, 100},
        {"freq lin 0 1k 0", 1, 0, 1e3, 0},
        {"freq linear 10 20 5", 1, 10, 20, 5},
        {"FREQ LOGARITHMIC 1 2 3", 2, 1, 2, 3},
        {"freq lin -1k 1k 10", 1, -1e3, 1e3, 10},
        {"freq log 0 1k 10", 2, 0, 1e3, 10},
    };
    for (const auto &c : cases) {
        reset_run();
        ReadOutcome r = read_text(std::string(c.line) + "\n");
        ASSERT_EQ(r.fatal, "") << c.line;
        EXPECT_TRUE(r.warnings.empty()) << c.line;
        EXPECT_EQ(circ.ftype, c.ftype) << c.line;
        EXPECT_EQ(circ.fmin, c.fmin) << c.line;
        EXPECT_EQ(circ.fmax, c.fmax) << c.line;
        EXPECT_EQ(circ.fsteps, c.steps) << c.line;
        EXPECT_EQ(circ.fsource, 1) << c.line;
        EXPECT_EQ(circ.cmode + root.rmode, 0) << c.line;  // no mode entered
    }
}

// The unknown word 'xyz' is tolerated because the first line has already set a scale: ftype stays
// 2 while the numbers are replaced. With no earlier scale such a word is fatal, as 'freq lo' in
// FreqErrors shows.
TEST(InputReaders, RepeatedFreqWarnsAndKeepsAnEarlierScale)
{
    reset_run();
    ReadOutcome r = read_text("freq log 1 1M 100\nfreq xyz 10 20 30 extra\n");
    ASSERT_EQ(r.fatal, "");
    EXPECT_EQ(r.warnings, (std::vector<std::string>{
                              "input line 'freq xyz 10 20 30 extra ': Frequency already defined",
                              "line 'freq xyz 10 20 30 extra ': text 'extra' ignored."}));
    EXPECT_EQ(circ.ftype, 2);
    EXPECT_EQ(circ.fmin, 10);
    EXPECT_EQ(circ.fsteps, 30);
}

// The digits are read up to the decimal point, so 10.5 gives 10 and '.5' remains as leftover text;
// the line is still accepted.
TEST(InputReaders, FreqStepsAreAnInteger)
{
    reset_run();
    ReadOutcome r = read_text("freq lin 1 2 10.5\n");
    ASSERT_EQ(r.fatal, "");
    EXPECT_EQ(circ.fsteps, 10);
    EXPECT_TRUE(r.has_warning("line 'freq lin 1 2 10.5 ': text '.5' ignored."));
}

// The limit counts points, one more than the steps: with a limit of 100, 99 steps pass and 100
// steps make 101 points and are refused. 9999999 steps reach the default limit exactly.
TEST(InputReaders, FreqPointLimitIsASetting)
{
    reset_run();
    EXPECT_EQ(read_text("freq log 10 100k 9999999\n").fatal, "");
    EXPECT_EQ(circ.fsteps, 9999999);
    reset_run();
    // Set after each reset, so that the reads below do not depend on the limit a reset leaves.
    // FreqErrors expects the default limit, so reset_run has to restore it after this test.
    in.maxpoints = 100;
    EXPECT_EQ(read_text("freq lin 0 1k 99\n").fatal, "");
    reset_run();
    in.maxpoints = 100;
    EXPECT_EQ(read_text("freq lin 0 1k 100\n").fatal,
              "input line 'freq lin 0 1k 100 ':\n 101 frequencies are more than the limit of 100 "
              "(setting 'maxpoints' in the init file)");
}

// 99999999999 does not fit a 32-bit int and gives the usage error, while 1000000000 fits and is
// stopped by the point limit. From -1e308 to 1e308 in 4 steps, the step of 5e307 would fit a
// double, but the difference of 2e308 does not.
TEST(InputReaders, FreqErrors)
{
    struct Case {
        const char *line, *error;
    } cases[] = {
        {"freq log 1 1M", "input line 'freq log 1 1M ':\n expected 'freq lin/log fmin fmax fsteps'\n"},
        {"freq log 1 1M x", "input line 'freq log 1 1M x ':\n expected 'freq lin/log fmin fmax fsteps'\n"},
        {"freq log 1 1M 99999999999", "input line 'freq log 1 1M 99999999999 ':\n expected 'freq lin/log fmin fmax fsteps'\n"},
        {"freq log a 1M 10", "input line 'freq log a 1M 10 ':\n expected 'freq lin/log fmin fmax fsteps'\n"},
        {"freq log 1 b 10", "input line 'freq log 1 b 10 ':\n expected 'freq lin/log fmin fmax fsteps'\n"},
        {"freq lo 1 10 10", "input line 'freq lo 1 10 10 ':\n expected 'freq lin/log fmin fmax steps'\n"},
        {"freq lin 1 10 -1", "input line 'freq lin 1 10 -1 ':\n expected steps<0 illegal'\n"},
        {"freq log -1 10 10", "input line 'freq log -1 10 10 ':\n Negative frequency illegal with log scale'\n"},
        {"freq log 1 -10 10", "input line 'freq log 1 -10 10 ':\n Negative frequency illegal with log scale'\n"},
        // Finite limits whose difference is not.
        {"freq lin -1e308 1e308 4", "input line 'freq lin -1e308 1e308 4 ':\n the step between the frequencies is out of range"},
        {"freq lin 1.7e308 -1.7e308 1", "input line 'freq lin 1.7e308 -1.7e308 1 ':\n the step between the frequencies is out of range"},
        // 10^7 points at most by default.
        {"freq log 10 100k 1000000000", "input line 'freq log 10 100k 1000000000 ':\n 1000000001 frequencies are more than the limit of 10000000 (setting 'maxpoints' in the init file)"},
        {"freq log 10 100k 10000000", "input line 'freq log 10 100k 10000000 ':\n 10000001 frequencies are more than the limit of 10000000 (setting 'maxpoints' in the init file)"},
    };
    for (const Case &c : cases) {
        reset_run();
        EXPECT_EQ(read_text(std::string(c.line) + "\n").fatal, c.error) << c.line;
    }
}

}  // namespace
