// noise, inputnoise and noisy.
#include <gtest/gtest.h>

#include "circuit/circuit.h"
#include "reader_harness.h"

namespace {

// One op-amp model, OPX, which kCircuit names for both op1 and op2. It sets no noise values
// because the tests here compare only flags, targets and messages.
const char *const kLibrary = "name = OPX\na0 = 1M\ngbw = 1M\n";

// Resistors r1, r2 (unknowns 2, 3), op-amps op1, op2 (unknowns 0, 1).
const char *const kCircuit =
    "r r1 1k in m\nr r2 10k m out\nop op1 OPX p m out\nop op2 OPX out o2 o2\nr r3 1k p gnd\nuinput in\n";

// The flags of one run, as text: per resistor "noisy/noise", per op-amp
// three of those (voltage, +, -).
std::string flags()
{
    // Digits of one component run together and a space closes each component, the last one too, so
    // expected strings end in a space.
    std::string s;
    for (const Resistor &r : circ.rlist)
        s += std::to_string(r.noisy) + std::to_string(r.noise) + " ";
    for (const OpAmp &o : circ.oplist) {
        for (int j = 0; j < 3; j++)
            s += std::to_string(o.noisy[j]) + std::to_string(o.noise[j]);
        s += " ";
    }
    return s;
}

// Reads the circuit and `lines`; the note on the library's path is dropped
// from the warnings.
ReadOutcome read_with(const std::string &lines)
{
    // The lines go after the circuit, so r1, op1 or out have been declared by the time a noise
    // line names them.
    return read_with_library(kLibrary, std::string(kCircuit) + lines);
}

// A source on a noise line sets both digits, one on a noisy line only the first. In "noisy r2
// op1:u" followed by "noise out r1 sum", r1 reads 11, r2 reads 10 and op1 reads 100000. A wrong
// suffix letter draws one warning quoting the rest of the suffix, yet valid letters around it
// still count: "op1:-zu" warns about 'zu' and gives 110011, voltage and - input.
TEST(NoiseReaders, SourcesAndTheirColumns)
{
    struct Case {
        const char *lines;
        const char *flags;  // r1 r2 r3 op1 op2
        int sum;
        const char *warning;  // "" for none
    } cases[] = {
        {"noise out r1 op1:u+ sum", "11 00 00 111100 000000 ", 1, ""},
        {"noise out op1:x", "00 00 00 000000 000000 ", 0,
         "OP Noise specification 'u', '+' or '-' expected, 'x' found."},
        {"noise out op1:-zu", "00 00 00 110011 000000 ", 0,
         "OP Noise specification 'u', '+' or '-' expected, 'zu' found."},
        {"noise out op2: r2", "00 11 00 000000 000000 ", 0, ""},
        {"noise out OP2", "00 00 00 000000 111111 ", 0, ""},
        {"noise out allr", "11 11 11 000000 000000 ", 0, ""},
        {"noise out allop:+", "00 00 00 001100 001100 ", 0, ""},
        {"noise out all:U", "11 11 11 110000 110000 ", 0, ""},
        {"noise out all", "11 11 11 111111 111111 ", 0, ""},
        {"noisy all", "10 10 10 101010 101010 ", 0, ""},
        {"noisy r2 op1:u\nnoise out r1 sum", "11 10 00 100000 000000 ", 1, ""},
        {"noise out r9", "00 00 00 000000 000000 ", 0, "noise source expected, 'r9' ignored (did you mean 'r1', 'r2' or 'r3'?)"},
        {"noise out r1:u", "00 00 00 000000 000000 ", 0, "noise source expected, 'r1:u' ignored (did you mean 'r2' or 'r3'?)"},
        {"noisy sum", "00 00 00 000000 000000 ", 0, "noise source expected, 'sum' ignored"},
    };
    for (const Case &c : cases) {
        ReadOutcome r = read_with(std::string(c.lines) + "\n");
        // Stops the whole test, since flags of a circuit whose reading was broken off would say
        // nothing.
        ASSERT_EQ(r.fatal, "") << c.lines;
        EXPECT_EQ(flags(), c.flags) << c.lines;
        EXPECT_EQ(circ.noisesum, c.sum) << c.lines;
        // The whole list is compared, so an additional warning fails the case just as a missing
        // one does.
        if (*c.warning)
            EXPECT_EQ(r.warnings, std::vector<std::string>{c.warning}) << c.lines;
        else
            EXPECT_EQ(r.warnings, std::vector<std::string>()) << c.lines;
        EXPECT_EQ(endcomp, 1);
    }
}

// Mode 1 is a noise voltage at a node, mode 2 a noise current through a component, and the index
// not in use is -2. Nodes count from 0 in order of first mention (in, m, out), so out is 2.
// Components use their unknowns, so r2 is 3 and op1 is 0.
TEST(NoiseReaders, Targets)
{
    struct Case {
        const char *line;
        int mode, node, comp, inputnoise;
    } cases[] = {
        {"noise out r1", 1, 2, -2, 0},
        {"noise r2 r1", 2, -2, 3, 0},
        {"noise op1 r1", 2, -2, 0, 0},
        {"inputnoise M r1", 1, 1, -2, 1},
        {"Inputnoise out r1", 1, 2, -2, 1},
        {"INPUTNOISE out r1", 1, 2, -2, 1},
    };
    for (const Case &c : cases) {
        ReadOutcome r = read_with(std::string(c.line) + "\n");
        ASSERT_EQ(r.fatal, "") << c.line;
        EXPECT_EQ(circ.noisemode, c.mode) << c.line;
        EXPECT_EQ(circ.noisenode, c.node) << c.line;
        EXPECT_EQ(circ.noisecomp, c.comp) << c.line;
        EXPECT_EQ(circ.inputnoise, c.inputnoise) << c.line;
    }
}

// noise and inputnoise share one target, so a second line of either kind is fatal. A word that
// merely begins with a keyword is reported as too long, as 'noisey' is for 'noise', while
// 'inputxyz' matches none.
TEST(NoiseReaders, Errors)
{
    struct Case {
        const char *lines, *error;
    } cases[] = {
        {"noise out r1\nnoise m r2", "input line 'noise m r2 ':\n noisenode/noisecomp already set."},
        {"noise out r1\ninputnoise m r2",
         "input line 'inputnoise m r2 ':\n noisenode/noisecomp already set."},
        {"noise nosuch r1", "input line 'noise nosuch r1 ':\n nodename/compname expected instead of 'nosuch'\n"},
        {"noise gnd r1", "input line 'noise gnd r1 ':\n the noise target is ground, where there is no noise"},
        {"noise", "t != NULL"},
        {"inputnoise ", "t != NULL"},
        {"noisy", "t != NULL"},
        {"inputxyz out r1", "input line 'inputxyz out r1 ':\n missing keyword: 'inputxyz' is no instruction"},
        {"inputnoises out r1", "line 'inputnoises out r1 ': keyword 'inputnoise' was found but seems too long"},
        {"noisey all", "line 'noisey all ': keyword 'noise' was found but seems too long"},
    };
    for (const Case &c : cases) {
        ReadOutcome r = read_with(std::string(c.lines) + "\n");
        // The message is compared in full, including the space that follows the echoed input line.
        EXPECT_EQ(r.fatal, c.error) << c.lines;
    }
}

}  // namespace
