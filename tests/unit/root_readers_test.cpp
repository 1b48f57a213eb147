/*
 * Feeds single input lines to the input reader and checks what they leave in the global `root`
 * record, which warnings they give and which fatal error ends the run. A test calls start() to
 * clear the globals, passes its lines through read_all() or read_lines(), then compares fields of
 * `root`, and here and there of `circ`. The record outlives a read, so a second read without
 * start() in between continues from the first, and several tests rely on that. Fatal errors sit in
 * one table of parameterized cases, while accepted lines, warnings and mode changes have tests of
 * their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "circuit/circuit.h"
#include "common/options.h"
#include "input/root_readers.h"
#include "reader_harness.h"
#include "root/root_record.h"
#include "test_support.h"

namespace {

// Reads the lines through the input reader, as in a run; returns the fatal
// error, "" when none.
ReadOutcome read_all(const std::vector<std::string> &lines)
{
    // Every line gets its own newline, the last one too, and the whole text is read in one go, so
    // warnings of earlier and later lines arrive together in one outcome, in reading order.
    std::string text;
    for (const std::string &l : lines)
        text += l + "\n";
    return read_text(text);
}

// Keeps the fatal error and drops the warnings. An expected "" therefore says nothing about
// warnings; a test that cares about them must use read_all().
std::string read_lines(const std::vector<std::string> &lines)
{
    return read_all(lines).fatal;
}

using Warnings = std::vector<std::string>;

// Must come before the first read of a case, because modes, lists and flags of the previous case
// would otherwise still be set. The base name is assigned after the reset so that it holds
// whatever the reset does to the options; default file names such as flt.c and flt_rndgen.c are
// built from it.
void start()
{
    reset_globals();
    opt.basename = "flt";
}

// One bad line with the exact text of its fatal error. The suite has no name generator, so gtest
// numbers the tests and `name` shows up through PrintTo().
struct FatalCase {
    const char *name;
    std::vector<std::string> before;  // read first, in root mode
    std::string line;
    std::string error;  // "%s" stands for the line with its blank
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of FatalCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const FatalCase &c, std::ostream *os) { *os << c.name; }

// Holds no state and does no set-up; the test body itself calls start().
class RootReaderErrors : public ::testing::TestWithParam<FatalCase> {};

// The preparing lines and the bad line go through the reader in one read. The full message is
// compared, so an error raised too early, by one of the preparing lines, fails the test as well.
TEST_P(RootReaderErrors, EndTheRunNamingTheLine)
{
    const FatalCase &c = GetParam();
    start();
    std::vector<std::string> lines = c.before;
    lines.push_back(c.line);
    std::string want = c.error;
    size_t p = want.find("%s");
    // The guard lets a message without the mark be compared as it stands, since replace() at npos
    // would throw. Example: for the line "pole" the pattern "input line '%s':" becomes "input line
    // 'pole ':".
    if (p != std::string::npos)
        want.replace(p, 2, c.line + " ");  // the reader appends a blank
    EXPECT_EQ(read_lines(lines), want);
}

// Fills a list up to its limit: 20 entries are accepted and the next one is refused. The table's
// twenty-first line uses 5k, unlike the fillers, so the message shows which line was refused.
std::vector<std::string> poles(int n, const char *word = "pole 1k")
{
    return std::vector<std::string>(n, word);
}

// Several cases mark the edge of a range whose accepted side is tested further down: a start size
// of 51 fails while +50 passes, and an iirstab limit of 0 or 1.5 fails while 1 passes. The huge
// coefficient index and the 1e12 in iirround do not fit a 32-bit integer and must be reported, not
// wrapped into a legal number.
INSTANTIATE_TEST_SUITE_P(
    Cases, RootReaderErrors,
    ::testing::Values(
        FatalCase{"pole_without_frequency", {}, "pole", "input line '%s':\n expected 'pole frequency [Q]'"},
        FatalCase{"pole_unreadable", {}, "pole abc", "input line '%s':\n expected 'pole frequency [Q]'"},
        FatalCase{"pole_unreadable_q", {}, "pole 1k x", "input line '%s':\n expected 'pole frequency [Q]'"},
        FatalCase{"pole_q_zero", {}, "pole 1k 0", "input line '%s':\n Q must be positive "},
        FatalCase{"pole_at_zero_hertz", {}, "pole 0",
                  "input line '%s':\n frequency 0 is not allowed (for s or 1/s use the coefficient lines a1 or b1)"},
        FatalCase{"zero_at_zero_hertz", {}, "zero 0 2",
                  "input line '%s':\n frequency 0 is not allowed (for s or 1/s use the coefficient lines a1 or b1)"},
        FatalCase{"zero_q_negative", {}, "zero 1k -2", "input line '%s':\n Q must be positive "},
        FatalCase{"zero_without_frequency", {}, "zero", "input line '%s':\n expected 'zero frequency [Q]'"},
        FatalCase{"twenty_first_pole", poles(20), "pole 5k", "input line '%s':\ntoo many poles"},
        FatalCase{"twenty_first_zero", poles(20, "zero 2k 3"), "zero 5k", "input line '%s':\ntoo many zeroes"},
        FatalCase{"pole_keyword_too_long", {}, "poles 1k",
                  "line '%s': keyword 'pole' was found but seems too long"},
        FatalCase{"delay_without_time", {}, "delay", "input line '%s':\n expected 'delay time'"},
        FatalCase{"delay_zero", {}, "delay 0", "input line '%s':\n delay must be positive "},
        FatalCase{"delay_negative", {}, "delay -1u", "input line '%s':\n delay must be positive "},
        FatalCase{"ffactor_unreadable", {}, "ffactor x", "input line '%s':\n expected 'ffactor'"},
        FatalCase{"ffactor_zero", {}, "ffactor 0", "input line '%s':\n ffactor must be positive "},
        FatalCase{"factor_unreadable", {"pole 1k"}, "factor x", "input line '%s':\n expected 'factor'"},
        FatalCase{"coefficient_index_100", {}, "a100 1",
                  "input line '%s':\n expected 'index value', illegal index"},
        FatalCase{"coefficient_index_negative", {}, "b-1 1",
                  "input line '%s':\n expected 'index value', illegal index"},
        FatalCase{"coefficient_index_huge", {}, "a99999999999 1",
                  "input line '%s':\n expected 'index value', illegal index"},
        FatalCase{"coefficient_without_value", {}, "a3", "input line '%s':\n expected 'index value'"},
        FatalCase{"coefficient_without_index", {}, "bx 1", "input line '%s':\n expected 'index value'"},
        FatalCase{"coefficient_unreadable", {}, "a1 foo", "input line '%s':\n expected 'index value'"},
        FatalCase{"coefficient_division_by_zero", {}, "a1 1/0", "input line '%s':\n division by zero"},
        FatalCase{"iir_without_fsamp", {}, "iir", "input line '%s':\n expected 'fsamp'"},
        FatalCase{"iir_fsamp_zero", {}, "iir 0", "input line '%s':\n sampling frequency must be positive"},
        FatalCase{"iir_start_one_size", {}, "iir 48k start 2", "line '%s': expected 'iir fsamp start [na nb]"},
        FatalCase{"iir_start_three_sizes", {}, "iir 48k start 2 1 3",
                  "line '%s': expected 'iir fsamp start [na nb]"},
        FatalCase{"iir_start_unreadable", {}, "iir 48k start 2 x",
                  "line '%s': expected 'iir fsamp start [na nb]"},
        FatalCase{"iir_start_51", {}, "iir 48k start 51 1", "line '%s': illegal integer '51'"},
        FatalCase{"iir_start_negative", {}, "iir 48k start 1 -1", "line '%s': illegal integer '-1'"},
        FatalCase{"iirstab_without_limit", {}, "iirstab",
                  "input line '%s':\n expected 'iirstab limit' (e.g. iirstab 0.995)"},
        FatalCase{"iirstab_zero", {}, "iirstab 0", "input line '%s':\n limit must be between 0 and 1 "},
        FatalCase{"iirstab_above_one", {}, "iirstab 1.5", "input line '%s':\n limit must be between 0 and 1 "},
        FatalCase{"iirround_three_numbers", {}, "iirround 1 2 3",
                  "input line '%s':\n expected 'iirround maxa maxb stepa stepb' (e.g. iirround 32767 32767 10 100)"},
        FatalCase{"iirround_one_number", {}, "iirround 1",
                  "input line '%s':\n expected 'iirround maxa maxb stepa stepb' (e.g. iirround 32767 32767 10 100)"},
        FatalCase{"iirround_unreadable", {}, "iirround 1 2 x 4",
                  "input line '%s':\n expected 'iirround maxa maxb stepa stepb' (e.g. iirround 32767 32767 10 100)"},
        FatalCase{"iirround_beyond_integers", {}, "iirround 1e12 10",
                  "input line '%s':\n expected 'iirround maxa maxb stepa stepb' (e.g. iirround 32767 32767 10 100)"},
        FatalCase{"iirdcgain_unreadable", {}, "iirdcgain x", "line '%s' expected iirdcgain factor"},
        FatalCase{"rndgen_without_fsamp", {}, "rndgen", "input line '%s':\n expected 'rndgen[alias] fsamp [filename]'"},
        FatalCase{"rndgenalias_without_fsamp", {}, "rndgenalias",
                  "input line '%s':\n expected 'rndgen[alias] fsamp [filename]'"},
        FatalCase{"rndgen_alias_without_fsamp", {}, "rndgen alias",
                  "input line '%s':\n expected 'rndgen[alias] fsamp [filename]'"},
        FatalCase{"rndgen_unreadable", {}, "rndgen x", "input line '%s':\n expected 'rndgen[alias] fsamp [filename]'"},
        FatalCase{"rndgen_fsamp_zero", {}, "rndgen 0", "input line '%s':\n fsamp must be positive"},
        FatalCase{"rndgen_keyword_too_long", {}, "rndgenx 1k",
                  "line '%s': keyword 'rndgen' was found but seems too long"},
        FatalCase{"rndgenalias_keyword_too_long", {}, "rndgenaliasx 1k",
                  "line '%s': keyword 'rndgenalias' was found but seems too long"},
        FatalCase{"iirmax_keyword_too_long", {}, "iirmaxx", "line '%s': keyword 'iirmax' was found but seems too long"},
        FatalCase{"cfile_keyword_too_long", {}, "cfiles", "line '%s': keyword 'cfile' was found but seems too long"}));

// The resistor line comes first because it is what puts the run in circuit mode; the same lines
// are legal as the first line of an input.
TEST(RootReaders, AreIllegalInCircuitMode)
{
    for (const char *l : {"pole 1k", "zero 1k", "delay 1u", "ffactor 2", "a0 1", "b1 0.5",
                          "iirstab 0.9", "iirround 10 1", "iirmax", "iirdcgain", "rndgen 1k",
                          "tfoutput db"}) {
        // A fresh start for each word, so that the mode and the values left by the previous pass
        // cannot influence the next.
        start();
        EXPECT_EQ(read_lines({"r r1 1k a b", l}),
                  "Line '" + std::string(l) + " ': Instruction illegal in circuit mode");
    }
    // Kept out of the loop because iir reports the conflict in a message of its own form.
    start();
    EXPECT_EQ(read_lines({"r r1 1k a b", "iir 48k"}),
              "input line 'iir 48k ':\n 'iir' illegal in circuit mode");

    // cfile belongs to neither mode.
    start();
    EXPECT_EQ(read_lines({"r r1 1k a b", "cfile x.c"}), "");
    EXPECT_EQ(root.cfn, "x.c");
    // The file name is stored although no root mode was entered: rmode stays 0.
    EXPECT_EQ(root.rmode, 0);
}

// The three reads share one record on purpose, as the mode left by one is the starting point of
// the next: 0 becomes 1 with a pole, then 2 with iir, and stays 2.
TEST(RootReaders, EnterRootModeOnce)
{
    start();
    EXPECT_EQ(read_lines({"pole 1k"}), "");
    EXPECT_EQ(root.rmode, 1);
    EXPECT_EQ(read_lines({"iir 48k"}), "");
    EXPECT_EQ(root.rmode, 2);
    EXPECT_EQ(read_lines({"zero 1k", "a0 1", "tfoutput"}), "");
    EXPECT_EQ(root.rmode, 2);  // a pole-zero line does not leave IIR mode
}

// Expected result of one pole line: d is 1 without a Q and 2 with one, f is the magnitude of the
// frequency, and its sign is kept apart. For d = 1 the q given here is a filler and is not
// compared.
struct PoleCase {
    const char *line;
    int d;
    double f, q;
    int sign;
};

TEST(RootReaders, StorePolesAndZeros)
{
    const PoleCase cases[] = {
        {"pole 1k", 1, 1000, 0, 1},
        {"pole -1k", 1, 1000, 0, -1},
        {"pole 1k 0.7", 2, 1000, 0.7, 1},
        {"pole -2.2k 5", 2, 2200, 5, -1},
    };
    for (const PoleCase &c : cases) {
        SCOPED_TRACE(c.line);
        start();
        // The zero in front shows that poles and zeros are counted separately: the pole still
        // lands at index 0 and npole is 1.
        ASSERT_EQ(read_lines({"zero 5", c.line}), "");
        ASSERT_EQ(root.npole, 1);
        EXPECT_EQ(root.pole[0].d, c.d);
        EXPECT_EQ(root.pole[0].f, c.f);
        EXPECT_EQ(root.pole[0].sign, c.sign);
        EXPECT_EQ(root.pole[0].par, 0);
        // Without a Q in the line, nothing is required of the stored q.
        if (c.d == 2) {
            EXPECT_EQ(root.pole[0].q, c.q);
        }
        // These are indices of the latest entry, not counts, so one entry gives 0 and twenty give
        // 19.
        EXPECT_EQ(root.lastpole, 0);
        EXPECT_EQ(root.lastzero, 0);
    }
    start();
    EXPECT_EQ(read_lines(poles(20, "zero 3k 2")), "");
    EXPECT_EQ(root.nzero, 20);
    EXPECT_EQ(root.lastzero, 19);
    EXPECT_EQ(root.zero[19].q, 2);
}

TEST(RootReaders, WarnAboutSurplusWordsAndKeepTheValues)
{
    start();
    ReadOutcome r = read_all({"pole 1k 0.7 x"});
    EXPECT_EQ(r.warnings, Warnings{"line 'pole 1k 0.7 x ': text 'x' ignored."});
    EXPECT_EQ(root.pole[0].d, 2);
    EXPECT_EQ(root.pole[0].q, 0.7);
}

// Six lines give three warnings, because the first line of each pair is silent.
TEST(RootReaders, RepeatedDelayFactorAndFfactorWarnAndTheLaterValueWins)
{
    start();
    ReadOutcome r =
        read_all({"delay 1u", "delay 2u", "factor -2", "factor 3", "ffactor 2", "ffactor 4"});
    EXPECT_EQ(r.warnings, (Warnings{"line 'delay 2u ': delay already set",
                                    "line 'factor 3 ': factor already set",
                                    "line 'ffactor 4 ': ffactor already set"}));
    EXPECT_EQ(root.delay, 2e-6);
    EXPECT_EQ(root.delayset, 1);
    EXPECT_EQ(root.factor, 3);
    EXPECT_EQ(root.factorsign, 1);  // the later positive factor replaces the negative one
    EXPECT_EQ(root.factorset, 1);
    EXPECT_EQ(root.ffactor, 4);
    // The delay line has already put the run in root mode, so factor goes to `root` and leaves
    // `circ` alone.
    EXPECT_EQ(circ.factor, 1);  // the circuit's input factor is untouched
}

TEST(RootReaders, NegativeFactorStoresMagnitudeAndSign)
{
    start();
    // The pole line comes first to enter root mode, which makes the factor line belong to `root`.
    EXPECT_EQ(read_lines({"pole 1k", "factor -2"}), "");
    EXPECT_EQ(root.factor, 2);
    EXPECT_EQ(root.factorsign, -1);
    EXPECT_EQ(root.factorset, 1);
}

TEST(RootReaders, CoefficientLinesGrowTheListsAndRememberFractions)
{
    start();
    ReadOutcome r = read_all({"a0 1", "a3 0.5", "B 2 1/3", "b1 -7/2"});
    EXPECT_EQ(r.fatal, "");
    EXPECT_EQ(r.warnings, Warnings{});
    // The length is the highest index plus one: a3 makes it 4, and the skipped a1 and a2 are 0
    // with no flag set. In the same way b2 gives nb = 3, and the later b1 does not shrink it.
    EXPECT_EQ(root.na, 4);
    EXPECT_EQ(root.a[1], 0);
    EXPECT_EQ(root.a[2], 0);
    EXPECT_EQ(root.a[3], 0.5);
    EXPECT_EQ(root.aflag[3], kCoefSet);
    EXPECT_EQ(root.aflag[1], 0);
    EXPECT_EQ(root.nb, 3);
    EXPECT_DOUBLE_EQ(root.b[2], 1.0 / 3);
    // A fraction keeps its numerator and denominator beside the quotient, with the sign in the
    // numerator: -7/2 is stored as -3.5, -7 and 2.
    EXPECT_EQ(root.bflag[2], kCoefSet | kCoefFraction);
    EXPECT_EQ(root.bnum[2], 1);
    EXPECT_EQ(root.bden[2], 3);
    EXPECT_EQ(root.b[1], -3.5);
    EXPECT_EQ(root.bnum[1], -7);
    EXPECT_EQ(root.bden[1], 2);
    EXPECT_EQ(root.rmode, 1);
}

TEST(RootReaders, ChangingACoefficientWarnsAndAPlainValueReplacesAFraction)
{
    start();
    // Set by hand after start(), which would clear it.
    root.aflag[1] = kCoefParam;  // a fit parameter stays one
    ReadOutcome r = read_all({"a1 1/3", "a1 0.25"});
    EXPECT_EQ(r.warnings,
              Warnings{"line 'a1 0.25 ': already set: changing a[1] from 0.333333 to 0.25"});
    EXPECT_EQ(root.a[1], 0.25);
    // The plain 0.25 removes the fraction bit that 1/3 had set, while the parameter bit survives
    // both lines.
    EXPECT_EQ(root.aflag[1], kCoefSet | kCoefParam);

    // A zero value is not "set".
    start();
    EXPECT_EQ(read_all({"b2 0", "b2 1"}).warnings, Warnings{});
    // Continues from the record of the read before, where b2 is 1; that is the old value in the
    // warning.
    EXPECT_EQ(read_all({"b2 2"}).warnings,
              Warnings{"line 'b2 2 ': already set: changing b[2] from 1 to 2"});
}

TEST(RootReaders, IirSetsTheSamplingFrequencyAndTheMode)
{
    start();
    ReadOutcome r = read_all({"pole 1k", "iir 48k"});
    // The warning is about leaving mode 1, entered by the pole line. In the second half iir is the
    // first line and gives no such warning.
    EXPECT_EQ(r.warnings, Warnings{"line 'iir 48k ': root mode set to 'iir' mode"});
    EXPECT_EQ(root.rmode, 2);
    EXPECT_EQ(root.fsamp, 48000);

    start();
    r = read_all({"iir 8k bogus"});
    EXPECT_EQ(r.warnings, Warnings{"line 'iir 8k bogus ': text 'bogus' ignored."});
    EXPECT_EQ(root.rmode, 2);
    EXPECT_EQ(root.fsamp, 8000);
}

TEST(RootReaders, IirStartReadsTheSizeRequests)
{
    start();
    ReadOutcome r = read_all({"iir 48k start 2 +1"});
    EXPECT_EQ(root.rmode, 3);
    EXPECT_EQ(root.startna, 2);
    // A size written with a plus sign means "more than minimum" and is stored negated, so +1
    // becomes -1 and +50 becomes -50. A typed minus sign is refused, which leaves negative values
    // free for this.
    EXPECT_EQ(root.startnb, -1);
    EXPECT_EQ(r.warnings,
              (Warnings{"line 'iir 48k start 2 +1 ': SPECIAL MODE find analytic initial values for IIR filter",
                        " degree of numerator = 2", " degree of denominator = 1 more than minimum"}));

    start();
    EXPECT_EQ(read_lines({"iir 1k START"}), "");
    EXPECT_EQ(root.rmode, 3);
    // Without sizes both requests are 0; the keyword is accepted in capitals too.
    EXPECT_EQ(root.startna, 0);
    EXPECT_EQ(root.startnb, 0);
    EXPECT_EQ(root.fsamp, 1000);

    start();
    EXPECT_EQ(read_lines({"iir 1k start +50 0"}), "");
    EXPECT_EQ(root.startna, -50);
}

TEST(RootReaders, DigitalFilterRequests)
{
    start();
    EXPECT_EQ(read_lines({"iirstab 1", "iirdcgain", "iirmax"}), "");
    EXPECT_EQ(root.iirstab, 1);
    EXPECT_EQ(root.iirstablimit, 1);
    EXPECT_EQ(root.iirdcgain, 1);
    EXPECT_EQ(root.iirdcgain_val, 1.0);
    EXPECT_EQ(root.iirmax, 1);

    // No start() here: the new value must replace the default 1.0 left by the bare iirdcgain.
    EXPECT_EQ(read_lines({"iirdcgain 0.5", "iirround 32767 10"}), "");
    EXPECT_EQ(root.iirdcgain_val, 0.5);
    EXPECT_EQ(root.maxa, 32767);
    EXPECT_EQ(root.maxb, 32767);
    EXPECT_EQ(root.stepa, 10);
    EXPECT_EQ(root.stepb, 10);
    // With two numbers the first serves as both maxima and the second as both steps, and samedenom
    // is set. The line with four numbers below has to clear it again.
    EXPECT_EQ(root.samedenom, 1);

    ReadOutcome r = read_all({"iirround 1000 2000 5.9 7 extra", "iirmax now"});
    EXPECT_EQ(r.warnings, (Warnings{"line 'iirround 1000 2000 5.9 7 extra ': text 'extra' ignored.",
                                    "line 'iirmax now ': text 'now' ignored."}));
    EXPECT_EQ(root.maxa, 1000);
    EXPECT_EQ(root.maxb, 2000);
    // A fractional step is cut off, not rounded: 5.9 gives 5.
    EXPECT_EQ(root.stepa, 5);
    EXPECT_EQ(root.stepb, 7);
    EXPECT_EQ(root.samedenom, 0);
    EXPECT_EQ(root.iirround, 1);
}

TEST(RootReaders, CodeAndGeneratorFileNames)
{
    start();
    EXPECT_EQ(read_lines({"cfile"}), "");
    EXPECT_EQ(root.cfile, 1);
    EXPECT_EQ(root.cfn, "flt.c");
    // The rest of the line is the name: blanks and tabs around it are trimmed, the blank inside
    // stays. A generator file name, in contrast, ends at the first blank, and what follows is
    // ignored with a warning.
    EXPECT_EQ(read_lines({"cfile \t my filter.c \t "}), "");
    EXPECT_EQ(root.cfn, "my filter.c");

    start();
    EXPECT_EQ(read_lines({"rndgenalias 1k"}), "");
    // The value 2 marks the alias form, written as one word or two, and 1 the plain form.
    EXPECT_EQ(root.rndgen, 2);
    EXPECT_EQ(root.rndgenfsamp, 1000);
    EXPECT_EQ(root.rndgencfile, "flt_rndgen.c");

    start();
    EXPECT_EQ(read_lines({"rndgen ALIAS 2k gen.c"}), "");
    EXPECT_EQ(root.rndgen, 2);
    EXPECT_EQ(root.rndgenfsamp, 2000);
    EXPECT_EQ(root.rndgencfile, "gen.c");

    start();
    ReadOutcome r = read_all({"rndgen 44.1k noise.c more"});
    EXPECT_EQ(r.warnings, Warnings{"line 'rndgen 44.1k noise.c more ': text 'more' ignored."});
    EXPECT_EQ(root.rndgen, 1);
    EXPECT_EQ(root.rndgenfsamp, 44100);
    EXPECT_EQ(root.rndgencfile, "noise.c");
    EXPECT_EQ(root.rmode, 1);
}

TEST(RootReaders, TfoutputSetsTheOutputTypes)
{
    start();
    // Blanks and colons both separate the types, capitals are accepted, and the order of the line
    // is kept.
    EXPECT_EQ(read_lines({"tfoutput re:IM abs gdel"}), "");
    EXPECT_EQ(root.rmode, 1);
    EXPECT_EQ(root.ot.set, 1);
    ASSERT_EQ(root.ot.n, 4);
    EXPECT_EQ(root.ot.otype[0], OT_RE);
    EXPECT_EQ(root.ot.otype[1], OT_IM);
    EXPECT_EQ(root.ot.otype[2], OT_ABS);
    EXPECT_EQ(root.ot.otype[3], OT_GDEL);

    start();
    // Without any type the line selects dB and degrees, and still counts as set.
    EXPECT_EQ(read_lines({"pole 1k", "tfoutput"}), "");
    EXPECT_EQ(root.ot.set, 1);
    ASSERT_EQ(root.ot.n, 2);
    EXPECT_EQ(root.ot.otype[0], OT_DB);
    EXPECT_EQ(root.ot.otype[1], OT_DEG);

    start();
    EXPECT_EQ(read_lines({"tfoutput db:deg:re:im:abs:gdel"}), "");
    EXPECT_EQ(root.ot.n, 6);  // counted here, refused by the set-up

    start();
    // This message quotes the wrong word and not the input line.
    EXPECT_EQ(read_lines({"tfoutput db:x"}),
              "'db', 're', 'im', 'abs', 'deg', 'deg+', 'deg-', 'gdel' or 'pdel' expected, 'x' found.");
    start();
    EXPECT_EQ(read_lines({"tfoutputs"}),
              "line 'tfoutputs ': keyword 'tfoutput' was found but seems too long");
}

}  // namespace
