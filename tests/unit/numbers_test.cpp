/*
 * Checks the reading of numbers with engineering suffixes and unit names, and the writing of
 * values with prefix and unit. Tables of cases drive most of the reading tests and the unit
 * formatters. Warnings are collected in a WarningCapture, while an error that ends the run is
 * turned into text by fatal_text, so both can be compared with the expected wording. The
 * formatters depend on the global opt.exp and some look up names in the global circ, so every test
 * calls reset_globals() before it sets or reads anything. One test joins the two halves by feeding
 * xxform's output back into atod.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "circuit/circuit.h"
#include "circuit/circuit_names.h"
#include "common/numbers.h"
#include "common/options.h"
#include "common/pole_zero.h"
#include "test_support.h"

namespace {

struct ReadCase {
    const char *text;
    int result;           // 0 read, 1 no number
    double value;
    const char *warning;  // expected part of the warning, "" for none
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ReadCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class AtodTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AtodTest, ReadsEngineeringNumbers)
{
    const ReadCase &c = GetParam();
    reset_globals();
    WarningCapture w;
    // No row expects -99. The rows without a number expect 0, so they also prove that atod stores
    // 0 when it fails instead of leaving x as it was.
    double x = -99;
    EXPECT_EQ(atod(c.text, &x, 0, "the line"), c.result);
    // Allows a few units in the last place, since scaling by a suffix may round differently from
    // the literal in the table.
    EXPECT_DOUBLE_EQ(x, c.value);
    // A row with a warning needs only a fragment of it, but a row with "" demands complete
    // silence.
    if (*c.warning)
        EXPECT_NE(w.text().find(c.warning), std::string::npos) << w.text();
    else
        EXPECT_EQ(w.text(), "");
}

// Case matters for some letters: 1M is 1e6 but 1m is 1e-3, and 3f is femto while 1F is one farad.
// Digits after an inner suffix are decimals, so -4k75 is -4.75 * 1000 = -4750. An exponent and a
// suffix multiply, so 1e3k is 1e6. The literal "4\xC2\xB5" "7" must stay in two pieces, because a
// hex escape takes in every hex digit that follows and would swallow the 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtodTest,
    ::testing::Values(
        ReadCase{"4.7k", 0, 4700, ""}, ReadCase{"100n", 0, 1e-7, ""},
        ReadCase{"1M", 0, 1e6, ""}, ReadCase{"1m", 0, 1e-3, ""},
        ReadCase{"2.2u", 0, 2.2e-6, ""}, ReadCase{"1e3k", 0, 1e6, ""},
        ReadCase{"3f", 0, 3e-15, ""}, ReadCase{"3p", 0, 3e-12, ""},
        ReadCase{"2G", 0, 2e9, ""}, ReadCase{"-4.7k", 0, -4700, ""},
        ReadCase{"  .5", 0, 0.5, ""}, ReadCase{"5 \t\n", 0, 5, ""},
        ReadCase{"5 # comment", 0, 5, ""},
        // SPICE's mega in any case, schematic kilo and micro, both micro signs.
        ReadCase{"1meg", 0, 1e6, ""}, ReadCase{"1MEG", 0, 1e6, ""},
        ReadCase{"2.5Meg", 0, 2.5e6, ""}, ReadCase{"1K", 0, 1e3, ""},
        ReadCase{"1U", 0, 1e-6, ""}, ReadCase{"1\xC2\xB5", 0, 1e-6, ""},
        ReadCase{"3.3\xCE\xBC", 0, 3.3e-6, ""},
        // The schematic form: the suffix, or R, in place of the decimal point.
        ReadCase{"4k7", 0, 4700, ""}, ReadCase{"2M2", 0, 2.2e6, ""},
        ReadCase{"4R7", 0, 4.7, ""}, ReadCase{"1m5", 0, 1.5e-3, ""},
        ReadCase{"-4k75", 0, -4750, ""}, ReadCase{"4meg7", 0, 4.7e6, ""},
        ReadCase{"4\xC2\xB5" "7", 0, 4.7e-6, ""},
        // Unit names after the suffix are silent.
        ReadCase{"10kOhm", 0, 10000, ""}, ReadCase{"100nF", 0, 1e-7, ""},
        ReadCase{"1kohm", 0, 1000, ""}, ReadCase{"2.2k\xCE\xA9", 0, 2200, ""},
        ReadCase{"10mH", 0, 1e-2, ""}, ReadCase{"1kHz", 0, 1e3, ""},
        ReadCase{"5V", 0, 5, ""}, ReadCase{"2mA", 0, 2e-3, ""},
        ReadCase{"1us", 0, 1e-6, ""}, ReadCase{"1F", 0, 1, ""},
        ReadCase{"3fF", 0, 3e-15, ""}, ReadCase{"4k7Ohm # c", 0, 4700, ""},
        ReadCase{"abc", 1, 0, "#** atod: couldn't read number from 'abc' (in 'the line')\n"},
        ReadCase{"", 1, 0, "couldn't read number from ''"},
        // Only plain decimal numbers are values.
        ReadCase{"inf", 1, 0, "couldn't read number"},
        ReadCase{"nan", 1, 0, "couldn't read number"},
        ReadCase{"0x10", 1, 0, "couldn't read number"}));

// The reported suffix starts at the first character that cannot belong to the number. The
// schematic form excludes a decimal point or an exponent, so 1.5k7 fails at k7 and 4k7e3 at k7e3.
// R counts only between digits, so 10R fails too. Blanks around the text are left out of the
// reported word, but inner ones stay, as in '5 x'.
TEST(Atod, AnyOtherTextAfterANumberIsFatalNamingNumberSuffixAndLine)
{
    struct Case {
        const char *text, *word, *suffix;
    } cases[] = {
        {"1mge", "1mge", "mge"},       {"5x", "5x", "x"},         {"10kOhmx", "10kOhmx", "kOhmx"},
        {"1mega", "1mega", "mega"},    {"10R", "10R", "R"},       {"1.5k7", "1.5k7", "k7"},
        {"5 x", "5 x", "x"},           {"1kOhm 2", "1kOhm 2", "2"}, {"1e3kk", "1e3kk", "kk"},
        {"4k7e3", "4k7e3", "k7e3"},    {" 1Hzz\t", "1Hzz", "Hzz"},
    };
    reset_globals();
    for (const Case &c : cases) {
        const std::string want = std::string("In number '") + c.word + "': unknown suffix '" +
                                 c.suffix + "' in line 'the line'";
        // The quiet flag silences only the case where no number is found; text left after a number
        // ends the run with either setting.
        for (int quiet : {0, 1})
            EXPECT_EQ(fatal_text([&] {
                          double x;
                          atod(c.text, &x, quiet, "the line");
                      }),
                      want)
                << c.text;
    }
}

TEST(ReadsAsNumber, IsTrueOnlyForAWholeNumberAndNeverEndsTheRun)
{
    reset_globals();
    WarningCapture w;
    // 1e999 counts as a number here although atod ends the run on it: the question is whether the
    // text has the form of a number, not whether a double can hold it.
    for (const char *yes : {"0", "12", "4k7", "1meg", "10kOhm", "1e999"})
        EXPECT_TRUE(reads_as_number(yes)) << yes;
    // atod would end the run on text such as 1abc, so a caller can use this test first to tell a
    // name from a number.
    for (const char *no : {"out", "1abc", "2nd", "0x10", ""})
        EXPECT_FALSE(reads_as_number(no)) << no;
    EXPECT_EQ(w.text(), "");
}

TEST(Atod, QuietFailureWarnsNothing)
{
    reset_globals();
    WarningCapture w;
    double x;
    // With quiet set, the return value 1 is the only sign of the failure.
    EXPECT_EQ(atod("abc", &x, 1, "ctx"), 1);
    EXPECT_EQ(w.text(), "");
}

TEST(Atod, NumbersBeyondTheRangeOfADoubleAreFatal)
{
    // The word named is the number with its suffix, whatever follows it.
    struct Case {
        // In 1e308k the digits alone fit a double and only the factor 1000 overflows, so the range
        // has to be judged after scaling. In " 2e300G x" the product 2e309 is reported rather than
        // the stray x, so the range check comes before the check of the trailing text.
        const char *text, *word;
    } cases[] = {
        {"1e999", "1e999"},  {"-1e999", "-1e999"},     {"1e308k", "1e308k"},
        {" 2e300G x", "2e300G"}, {"1.8e308", "1.8e308"}, {"1e309 # c", "1e309"},
    };
    reset_globals();
    for (const Case &c : cases) {
        const std::string want =
            std::string("number '") + c.word + "' is out of range (in 'the line')";
        for (int quiet : {0, 1}) {
            EXPECT_EQ(fatal_text([&] {
                          double x;
                          atod(c.text, &x, quiet, "the line");
                      }),
                      want)
                << c.text;
        }
        // atod2 has no quiet flag and must give the very same message.
        EXPECT_EQ(fatal_text([&] {
                      double x;
                      atod2(c.text, &x, "the line");
                  }),
                  want)
            << c.text;
    }
    // The largest double and a value too small to hold read as numbers.
    double x = -1;
    EXPECT_EQ(atod("1.7976931348623157e308", &x, 0, "ctx"), 0);
    EXPECT_EQ(x, 1.7976931348623157e308);
    // Underflow is not an error: 1e-999 reads as 0 with result 0. A check that treated overflow
    // and underflow alike would reject it.
    EXPECT_EQ(atod("1e-999", &x, 0, "ctx"), 0);
    EXPECT_EQ(x, 0);
}

TEST(Atod2, ReturnsTheRestAfterNumberSuffixAndBlanks)
{
    reset_globals();
    double x;
    const char *text = "4.7k \t next";
    EXPECT_STREQ(atod2(text, &x, "ctx"), "next");
    EXPECT_DOUBLE_EQ(x, 4700);
    // A unit that ends the word goes with the number; one that does not
    // is left for the caller to judge.
    EXPECT_STREQ(atod2("1MHz 0.7", &x, "ctx"), "0.7");
    EXPECT_DOUBLE_EQ(x, 1e6);
    // 2k2 is read as 2200, but Hz does not end the word, so the returned rest starts at the H and
    // not at the x.
    EXPECT_STREQ(atod2("2k2Hzx", &x, "ctx"), "Hzx");
    EXPECT_DOUBLE_EQ(x, 2200);
    // Unlike atod, which returns 1, atod2 ends the run when there is no number, so its callers
    // need not test for failure.
    EXPECT_EQ(fatal_text([] {
                  double y;
                  atod2("x1", &y, "the line");
              }),
              "atod2: couldn't read number from 'x1' (in 'the line')");
}

// The formatter is held as a function pointer, so one table can cover all the functions that turn
// a double into a string.
struct FormatCase {
    double value;
    std::string (*form)(double);
    const char *plain;
    const char *exp;  // with option -e
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.plain; }

class UnitFormTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(UnitFormTest, WritesPrefixAndUnit)
{
    const FormatCase &c = GetParam();
    reset_globals();
    // The same value is formatted under both settings, since opt.exp is read at the time of the
    // call.
    opt.exp = 0;
    EXPECT_EQ(c.form(c.value), c.plain);
    opt.exp = 1;
    EXPECT_EQ(c.form(c.value), c.exp);
    opt.exp = 0;
}

// The prefix follows the magnitude, so -4700 becomes -4.7 k, and 0 takes none. The switch comes
// exactly at 1000: 999.9 stays without a prefix. Beyond the ends of the prefix range the number
// itself grows or shrinks: 1e12 Hz is 1000 GHz, and 1e-20 H is 1e-20 / 1e-15 = 1e-05 fH.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitFormTest,
    ::testing::Values(
        FormatCase{4700, rform, "4.7 kOhm", "4700 Ohm"},
        FormatCase{-4700, rform, "-4.7 kOhm", "-4700 Ohm"},
        FormatCase{0, rform, "0 Ohm", "0 Ohm"},
        FormatCase{999.9, rform, "999.9 Ohm", "999.9 Ohm"},
        FormatCase{1000, rform, "1 kOhm", "1000 Ohm"},
        FormatCase{1e-7, cform, "100 nF", "1e-07 F"},
        FormatCase{1, fform, "1 Hz", "1 Hz"},
        FormatCase{1e-20, lform, "1e-05 fH", "1e-20 H"},
        FormatCase{1e12, fform, "1000 GHz", "1e+12 Hz"},
        FormatCase{2.5e-12, cform, "2.5 pF", "2.5e-12 F"},
        FormatCase{1e-12, tform, "1 ps", "1e-12 s"},
        FormatCase{3.2e-9, unform, "3.2 nV/sqrt(Hz)", "3.2e-09 V/sqrt(Hz)"},
        FormatCase{4e-13, inform, "400 fA/sqrt(Hz)", "4e-13 A/sqrt(Hz)"},
        FormatCase{0.02, iform, "20 mA", "0.02 A"},
        FormatCase{12, uform, "12 V", "12 V"},
        FormatCase{1e-10, clform, "100 pF/m", "1e-10 F/m"},
        FormatCase{2e-5, glform, "20 uS/m", "2e-05 S/m"},
        FormatCase{0.1, rlform, "100 mOhm/m", "0.1 Ohm/m"},
        FormatCase{2.5e6, lenform, "2.5 Mm", "2.5e+06 m"}));

TEST(Formatters, OtherForms)
{
    reset_globals();
    // The argument is in volts per second: 1e6 V/s is 1 V/us.
    EXPECT_EQ(srform(1e6), "1 V/us");
    EXPECT_EQ(complform(1.5, -2), "(1.5 + -2i)");
    EXPECT_EQ(xform(4700), "4.7k");
    // Four significant digits are kept, so 123.456k is rounded to 123.5k.
    EXPECT_EQ(xform(123456), "123.5k");
    EXPECT_EQ(xxform(4700), "4.7000000000k");
    opt.exp = 1;
    EXPECT_EQ(xxform(4700), "4700");
    // With opt.exp set there is no prefix, and up to 15 significant digits are written without
    // padding zeros.
    EXPECT_EQ(xxform(1.0 / 3), "0.333333333333333");
    opt.exp = 0;
}

TEST(Formatters, XxformIsReadBackWithoutLoss)
{
    reset_globals();
    for (double v : {4700.0, 1.23456789012e-7, 3.3e9, 0.5}) {
        double back;
        ASSERT_EQ(atod(xxform(v), &back, 1, ""), 0);
        // The tolerance is relative because the values span many decades. xform would fail here:
        // 123456 written as 123.5k is off by about 4e-4.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-9);
    }
}

TEST(Formatters, PolesZerosAndNames)
{
    reset_globals();
    PoleZero real;
    real.d = 1;
    real.f = 1000;
    PoleZero pair;
    pair.d = 2;
    pair.f = 2.5e6;
    pair.q = 0.707;
    PoleZero bad;
    // A d of 1 is written as a real root and 2 as a pair with its Q; 3 is neither and must end the
    // run.
    bad.d = 3;
    EXPECT_EQ(pzform(real), "1 kHz (real)");
    EXPECT_EQ(pzform(pair), "2.5 MHz (Q=0.707)");
    EXPECT_EQ(fatal_text([&] { pzform(bad); }), "pzform pzp->d");

    circ.oplist.resize(1);
    circ.oplist[0].name = "op1";
    circ.rlist.resize(1);
    circ.rlist[0].name = "r7";
    // The second argument is an index into a list of circ, which must already hold that entry. For
    // itform it is an op amp; for ntform it is a resistor with type 1 and an op amp with types 2
    // to 4.
    EXPECT_EQ(itform(1, 0), "Umax(op1)");
    EXPECT_EQ(itform(2, 0), "Imax(op1)");
    EXPECT_EQ(itform(3, 0), "SR(op1)");
    EXPECT_EQ(fatal_text([] { itform(4, 0); }), "itform:type");
    EXPECT_EQ(ntform(1, 0), "R(r7)");
    EXPECT_EQ(ntform(2, 0), "OP:U (op1)");
    EXPECT_EQ(ntform(3, 0), "OP:I+ (op1)");
    EXPECT_EQ(ntform(4, 0), "OP:I- (op1)");
    EXPECT_EQ(fatal_text([] { ntform(0, 0); }), "ntform:type");
}

}  // namespace
