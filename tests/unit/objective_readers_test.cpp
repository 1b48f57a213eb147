// mininput, minsignal, minnoise and mininputnoise: the objective, its band
// and value, the noise output they choose, the order against the fit line
// and every error.
#include <gtest/gtest.h>

#include "circuit/circuit.h"
#include "fit/fit_record.h"
#include "reader_harness.h"
#include "scratch_dir.h"

namespace {

// Nodes in (0), out (1); c1 is current unknown 0, r1 current unknown 1.
const char *const kCircuit = "r r1 1k in out\nc c1 1u out gnd\nuinput in\n";

// The objective lives in the global ke and may be set once only. Without the reset, the second
// case of a table would fail with "already set".
ReadOutcome read_lines(const std::string &lines)
{
    reset_run();
    return read_text(std::string(kCircuit) + lines + "\n");
}

// Mode 1 is mininput, mode 2 minsignal at a node and mode 3 minsignal at a component. A bad band
// is not fatal: the line is read and a warning is given.
TEST(ObjectiveReaders, SignalObjectives)
{
    // The idx of the mininput rows is not compared, as that objective has no target of its own.
    struct Case {
        const char *line;
        int mode, idx;
        double f1, f2, value;
        const char *warning;
    } cases[] = {
        {"mininput 1k 10k 1", 1, 0, 1e3, 1e4, 1, ""},
        {"mininput 1k 10k 1 x", 1, 0, 1e3, 1e4, 1, "line 'mininput 1k 10k 1 x ': text 'x' ignored."},
        {"mininput 10k 1k 2", 1, 0, 1e4, 1e3, 2,
         "line 'mininput 10k 1k 2 ': fmin > fmax -> disabling mininput. Note the NEW syntax: "
         "mininput fmin fmax value"},
        {"minsignal out 10 100 3m", 2, 1, 10, 100, 3e-3, ""},
        {"minsignal r1 10 100 3m", 3, 1, 10, 100, 3e-3, ""},
        {"minsignal out 100 10 3m", 2, 1, 100, 10, 3e-3,
         "line 'minsignal out 100 10 3m ': fmin > fmax -> disabling mininput."},
    };
    for (const Case &c : cases) {
        ReadOutcome r = read_lines(c.line);
        ASSERT_EQ(r.fatal, "") << c.line;
        EXPECT_EQ(ke.mininput, c.mode) << c.line;
        // Index 1 means node out in mode 2 and the current of r1 in mode 3, so it says nothing
        // without the mode.
        if (c.mode > 1) {
            EXPECT_EQ(ke.mininputidx, c.idx) << c.line;
        }
        // The limits are stored in the order written, even when reversed: "mininput 10k 1k 2"
        // leaves f1 = 1e4 and f2 = 1e3, and the mode is still 1.
        EXPECT_EQ(ke.mininputf1, c.f1);
        EXPECT_EQ(ke.mininputf2, c.f2);
        EXPECT_DOUBLE_EQ(ke.mininputval, c.value);
        EXPECT_EQ(endcomp, 1);
        // Only rows that name a warning look at the warnings.
        if (*c.warning) {
            EXPECT_TRUE(r.has_warning(c.warning)) << c.line << testing::PrintToString(r.warnings);
        }
    }
}

// A noise objective also chooses the noise output, through the same fields of circ that a noise
// line fills. That is why the two cannot be combined, as the error cases below show.
TEST(ObjectiveReaders, NoiseObjectives)
{
    // A value of 1 is accepted with a "funny value" warning, while 1u and 5n pass without one.
    struct Case {
        const char *line;
        int noisemode, target, inputnoise;
        const char *warning;
    } cases[] = {
        {"minnoise out 1 1k 1u", 1, 1, 0, ""},
        {"minnoise r1 1 1k 1u", 2, 1, 0, ""},
        {"mininputnoise out 10 1k 5n", 1, 1, 1, ""},
        {"minnoise out 1 1k 1", 1, 1, 0, "line 'minnoise out 1 1k 1 ': funny value 1"},
        {"minnoise out 1k 1 1u", 1, 1, 0, "line 'minnoise out 1k 1 1u ': fmin > fmax -> disabling minnoise"},
    };
    for (const Case &c : cases) {
        ReadOutcome r = read_lines(c.line);
        ASSERT_EQ(r.fatal, "") << c.line;
        EXPECT_EQ(ke.minnoise, 1);
        EXPECT_EQ(ke.mininputnoise, c.inputnoise);
        EXPECT_EQ(circ.noisemode, c.noisemode);
        // The mode decides which field holds the target: noisenode for a node, noisecomp for a
        // component. Both are 1 in this circuit, for out and for r1.
        EXPECT_EQ(c.noisemode == 1 ? circ.noisenode : circ.noisecomp, c.target);
        EXPECT_EQ(endcomp, 0);  // outputs and inputs may still follow
        if (*c.warning) {
            EXPECT_TRUE(r.has_warning(c.warning)) << c.line << testing::PrintToString(r.warnings);
        }
    }
    // The suffixes apply to band and value alike: 1k is stored as 1000 and 1u as 1e-6.
    ReadOutcome r = read_lines("minnoise out 1 1k 1u");
    EXPECT_EQ(ke.minnoisef1, 1);
    EXPECT_EQ(ke.minnoisef2, 1000);
    EXPECT_DOUBLE_EQ(ke.minnoiseval, 1e-6);
}

// mininput and minsignal share one objective, so either order of the two is refused, and minnoise
// and mininputnoise likewise share one. Each of the four must come before fit, and its value must
// be above 0.
TEST(ObjectiveReaders, Errors)
{
    // Must live until the loop ends, because the fit lines name a file written into it.
    ScratchDir dir;
    const std::string fit = "fit " + dir.write("d.txt", "100 1\n") + " db abs";
    // Strings rather than char pointers, since the fit line with its path is put together at run
    // time.
    struct Case {
        std::string lines, error;
    } cases[] = {
        {fit + "\nmininput 1 2 3", "input line 'mininput 1 2 3 ':\nPlease put 'mininput' BEFORE 'fit'."},
        {fit + "\nminsignal out 1 2 3", "input line 'minsignal out 1 2 3 ':\nPlease put 'minsignal' BEFORE 'fit'."},
        {fit + "\nminnoise out 1 2 3", "input line 'minnoise out 1 2 3 ':\nPlease put 'minnoise' BEFORE 'fit'."},
        {fit + "\nmininputnoise out 1 2 3", "input line 'mininputnoise out 1 2 3 ':\nPlease put 'mininputnoise' BEFORE 'fit'."},
        {"mininput 1 2 3\nminsignal out 1 2 3", "line 'minsignal out 1 2 3 ': mininput/minsignal already set"},
        {"minsignal out 1 2 3\nmininput 1 2 3", "line 'mininput 1 2 3 ': mininput/minsignal already set"},
        {"mininput 1 2", "input line 'mininput 1 2 ':\n expected 'fmin fmax value'"},
        {"mininput 1 x 2", "input line 'mininput 1 x 2 ':\n expected 'fmin fmax value'"},
        {"mininput 1k 10k 0", "line 'mininput 1k 10k 0 ': illegal mininput value"},
        {"minsignal out 1 2 -1", "line 'minsignal out 1 2 -1 ': illegal mininput value"},
        {"minsignal nowhere 1 2 3", "input line 'minsignal nowhere 1 2 3 ':\n expected 'nodename/compname fmin fmax value'"},
        {"minsignal gnd 1 2 3", "input line 'minsignal gnd 1 2 3 ':\n expected 'nodename/compname fmin fmax value'"},
        {"minsignal out 1 2", "input line 'minsignal out 1 2 ':\n expected 'nodename/compname fmin fmax value'"},
        {"minnoise out 1 2", "input line 'minnoise out 1 2 ':\n expected 'node|comp fmin fmax value'"},
        {"minnoise out 1 2 x", "input line 'minnoise out 1 2 x ':\n expected 'node|comp fmin fmax value'"},
        {"minnoise out 1 2 3u\nminnoise out 1 2 3u", "line 'minnoise out 1 2 3u ': minnoise already set"},
        {"minnoise out 1 2 3u\nmininputnoise out 1 2 3u", "line 'mininputnoise out 1 2 3u ': minnoise already set"},
        {"noise out r1\nminnoise out 1 2 3u", "input line 'minnoise out 1 2 3u ':\n noisenode/noisecomp already set."},
        {"minnoise nowhere 1 2 3u", "input line 'minnoise nowhere 1 2 3u ':\n nodename/compname expected instead of 'nowhere'\n"},
        {"minnoise out 1 2 0", "line 'minnoise out 1 2 0 ': illegal minnoise value"},
        {"pole 1k\nmininput 1 2 3", "Line 'mininput 1 2 3 ': Instruction illegal in root mode"},
    };
    for (const Case &c : cases) {
        ReadOutcome r;
        // The pole line puts the reader into root mode, so this case is read alone, without the
        // circuit that read_lines would put in front. The reset that read_lines does has to be
        // made here by hand.
        if (c.lines.compare(0, 4, "pole") == 0) {
            reset_run();
            r = read_text(c.lines + "\n");
        } else {
            r = read_lines(c.lines);
        }
        // The full text is compared. minsignal answers ground and an unknown node with the same
        // message, the one it also gives for a missing number.
        EXPECT_EQ(r.fatal, c.error) << c.lines;
    }
}

}  // namespace
