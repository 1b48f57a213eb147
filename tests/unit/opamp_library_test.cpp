// Reading op-amp models from a library file and the overrides of op lines.
#include <gtest/gtest.h>

#include "circuit/circuit.h"
#include "circuit/opamp_model.h"
#include "input/opamp_library.h"
#include "reader_harness.h"

namespace {

// OP270 must stay ahead of OP27, or the look-ups by exact name and by beginning of a name would no
// longer tell the two rules apart. The OP27 entry also varies the layout: indented and upper-case
// key, a carriage return, no blank before '=', and a comment after the name.
const char *const kLibrary =
    "# a small library for the tests\n"
    "name = OP270\n"
    "a0 = 2M\n"
    "\n"
    "name = OP27   # the one the tests mostly load\n"
    "  A0 = 1.5M\r\n"
    "gbw= 8M\n"
    "un = 3.2n\n"
    "uc = 2.7\n"
    "in = 0.4p\n"
    "ic = 140\n"
    "umax = 12\n"
    "imax = 20m\n"
    "sr = 1M\n"
    "delay = 1n\n"
    "pole = 50M 0.7\n"
    "pole = 80M\n"
    "zero = 200M\n"
    "vos = 10u\n"  // no key of ours: ignored

    "name = TL071\n"
    "a0 = 200k\n"
    "gbw = 3M\n";

// Loads `type` from `library` into a fresh record.
ReadOutcome load(const std::string &library, const std::string &type, OpAmp &op)
{
    // Must come before getop: the library is read once per run, so without the reset a second load
    // would still see the earlier text.
    reset_run(library);
    // Clears values, source flags and roots that an earlier load left in the same record.
    op = OpAmp();
    op.type = type;
    // A fatal error comes back in the outcome's fatal text, so callers compare that with "" before
    // they trust the record.
    return capture_run([&] { getop(op); });
}

TEST(OpAmpLibrary, LoadsEveryKeyOfTheEntry)
{
    OpAmp op;
    // The lower-case type finds the entry OP27, as the look-up ignores case.
    ReadOutcome r = load(kLibrary, "op27", op);
    ASSERT_EQ(r.fatal, "");
    EXPECT_EQ(op.a0, 1.5e6);
    EXPECT_EQ(op.gbw, 8e6);
    EXPECT_DOUBLE_EQ(op.un, 3.2e-9);
    EXPECT_EQ(op.uc, 2.7);
    EXPECT_DOUBLE_EQ(op.in, 0.4e-12);
    EXPECT_EQ(op.ic, 140);
    EXPECT_EQ(op.umax, 12);
    EXPECT_DOUBLE_EQ(op.imax, 0.02);
    EXPECT_EQ(op.sr, 1e6);
    EXPECT_DOUBLE_EQ(op.delay, 1e-9);
    // The source flags read 1 for a default, 2 for a value from the library and 3 for an override.
    // The entry gives every key, so no flag may be left at 1.
    for (int s : op.valsrc)
        EXPECT_EQ(s, 2);
    ASSERT_EQ(op.npole, 2);
    // One number on a pole or zero line makes a single root with d = 1; a second number is the Q
    // and makes it a pair with d = 2.
    EXPECT_EQ(op.pole[0].d, 2);
    EXPECT_EQ(op.pole[0].f, 50e6);
    EXPECT_EQ(op.pole[0].q, 0.7);
    EXPECT_EQ(op.pole[1].d, 1);
    EXPECT_EQ(op.pole[1].f, 80e6);
    ASSERT_EQ(op.nzero, 1);
    EXPECT_EQ(op.zero[0].f, 200e6);
    EXPECT_EQ(op.polesrc[0], 2);
    // Only two poles were read, so the third slot still carries the mark of a default.
    EXPECT_EQ(op.polesrc[2], 1);
    EXPECT_EQ(r.out, "");  // nothing missing
}

TEST(OpAmpLibrary, MissingValuesKeepDefaultsAndWarnExceptDelay)
{
    OpAmp op;
    ReadOutcome r = load("name = X1\na0 = 1M\ngbw = 10M\n", "X1", op);
    ASSERT_EQ(r.fatal, "");
    EXPECT_EQ(op.un, 3.2e-9);
    // The default un equals the one in kLibrary, so the flag, not the value, shows where it came
    // from.
    EXPECT_EQ(op.valsrc[2], 1);
    std::string want;
    // The warnings must come in this order, one for each absent key; a0 and gbw are given, and
    // delay is optional.
    for (const char *key : {"un", "uc", "in", "ic", "umax", "imax", "sr"})
        want += std::string("Warning: OpAmp 'X1' parameter '") + key + "' not found in library " +
                in.oplibname + "\n";
    EXPECT_EQ(r.out, want);
    // The model of this entry: A(0) = 1e6, corner at 10 Hz.
    circ.oplist.push_back(op);
    EXPECT_EQ(std::abs(opgain(0, 0)), 1e6);
    // The corner is gbw / a0 = 10M / 1M = 10 Hz, where a single first-order lag turns the phase by
    // -45 degrees. The tight tolerance would reveal any further pole or a noticeable delay.
    EXPECT_NEAR(std::arg(opgain(0, 10)) * 180 / M_PI, -45, 1e-9);
}

TEST(OpAmpLibrary, ExactNameWinsOverEarlierLongerName)
{
    OpAmp op;
    ASSERT_EQ(load(kLibrary, "OP27", op).fatal, "");
    EXPECT_EQ(op.a0, 1.5e6);
    ASSERT_EQ(load(kLibrary, "OP270", op).fatal, "");
    EXPECT_EQ(op.a0, 2e6);
    // Without an exact name the first entry that begins with the type.
    ASSERT_EQ(load(kLibrary, "OP2", op).fatal, "");
    // OP2 is the beginning of both OP270 and OP27; the one earlier in the file wins, hence 2M and
    // not 1.5M.
    EXPECT_EQ(op.a0, 2e6);
    ASSERT_EQ(load(kLibrary, "tl07", op).fatal, "");
    EXPECT_EQ(op.a0, 200e3);
}

TEST(OpAmpLibrary, ErrorsNameTheLibraryAndLine)
{
    // Called for the path, which the expected messages quote; load puts the text of each case in
    // place of the empty content.
    const std::string lib = write_scratch_file("reader_test_opamp.lib", "");
    std::string poles26 = "name = P\n";
    for (int i = 0; i < 26; i++)
        poles26 += "pole = 1G\n";
    // Messages are compared whole, line breaks included. OP27A shows that a match works one way
    // only: the type may be shorter than the entry's name but not longer. In the last case OP1 is
    // already complete when the overlong line turns up under OP2, so the entire file is checked
    // and not just the wanted entry. The limit is 511 characters, which the 512 there exceed by
    // one.
    struct Case {
        const char *name;
        std::string library, type, error;
    } cases[] = {
        {"not found", kLibrary, "LM741", "Op 'LM741' not found in OpAmp library '" + lib +
             "'\nthe models in the library: OP270 OP27 TL071\n"},
        {"type longer than name", kLibrary, "OP27A",
         "Op 'OP27A' not found in OpAmp library '" + lib +
             "' (did you mean 'OP270' or 'OP27'?)\nthe models in the library: OP270 OP27 TL071\n"},
        {"name without =", "name OP1\na0 = 1\n", "OP1",
         "'=' missing in OpAmp library '" + lib + "' line :\nname OP1"},
        {"key without =", "name = OP1\ngbw 3M\n", "OP1",
         "'=' missing in OpAmp library '" + lib + "' line :\ngbw 3M"},
        {"unreadable", "name = OP1\nun = abc\n", "OP1",
         "cannot read number for 'un' in OpAmp library '" + lib + "' in line :\nun = abc"},
        {"unreadable Q", "name = OP1\nzero = 1M x\n", "OP1",
         "cannot read number for 'zero' in OpAmp library '" + lib + "' in line :\nzero = 1M x"},
        {"pole without number", "name = OP1\npole = \n", "OP1",
         "atod2: couldn't read number from ' ' (in 'Op amp library: 'pole = '')"},
        {"26 poles", poles26, "P", "Too many poles in OpAmp model"},
        {"a0 zero", "name = OP1\na0 = 0\n", "OP1",
         "'a0' must be positive in OpAmp library '" + lib + "' in line :\na0 = 0"},
        {"negative gbw", "name = OP1\ngbw = -1M\n", "OP1",
         "'gbw' must be positive in OpAmp library '" + lib + "' in line :\ngbw = -1M"},
        {"pole at 0 Hz", "name = OP1\npole = 0\n", "OP1",
         "pole frequency and Q must not be zero in OpAmp library '" + lib +
             "' in line :\npole = 0"},
        {"pair with Q 0", "name = OP1\nzero = 1M 0\n", "OP1",
         "zero frequency and Q must not be zero in OpAmp library '" + lib +
             "' in line :\nzero = 1M 0"},
        {"line too long", "name = OP1\n" + std::string(600, 'x') + "\n", "OP1",
         "line 2 of '" + lib + "' is longer than 511 characters"},
        {"line too long elsewhere", "name = OP1\na0 = 1M\nname = OP2\n" + std::string(512, 'x'),
         "OP1", "line 4 of '" + lib + "' is longer than 511 characters"},
    };
    for (const Case &c : cases) {
        OpAmp op;
        EXPECT_EQ(load(c.library, c.type, op).fatal, c.error) << c.name;
    }
}

TEST(OpAmpLibrary, TwentyFivePolesAreAccepted)
{
    std::string lib = "name = P\n";
    // 25 is the highest count allowed, one less than in the failing case above. Poles and zeros
    // are counted apart, so 50 roots pass together, and a pair such as 2G 0.5 takes one place and
    // not two.
    for (int i = 0; i < 25; i++)
        lib += "pole = 1G\nzero = 2G 0.5\n";
    OpAmp op;
    ASSERT_EQ(load(lib, "P", op).fatal, "");
    EXPECT_EQ(op.npole, 25);
    EXPECT_EQ(op.nzero, 25);
}

TEST(OpAmpLibrary, EveryRunOpensTheLibraryAfresh)
{
    OpAmp op;
    ASSERT_EQ(load("name = A\na0 = 1k\n", "A", op).fatal, "");
    EXPECT_EQ(op.a0, 1e3);
    // Same file name, new content: a stale stream would still give 1k.
    ASSERT_EQ(load("name = A\na0 = 2k\n", "A", op).fatal, "");
    EXPECT_EQ(op.a0, 2e3);
    oplib_close();
}

TEST(OpAmpOverride, TokensSetValuesAndSourceFlags)
{
    OpAmp op;
    ASSERT_EQ(load(kLibrary, "OP27", op).fatal, "");
    ReadOutcome r = capture_run([&] {
        // Blanks and tabs separate the tokens, and the case of keys is ignored. Roots are numbered
        // from 0 in the order of the library, so pole1 is the 80M pole, and the part after the
        // colon selects its frequency or Q.
        read_op_override("gbw=20M  POLE0:Q=2\tpole1:f=90M zero0:f=300M Un=1n foo delay", op);
    });
    ASSERT_EQ(r.fatal, "");
    EXPECT_EQ(op.gbw, 20e6);
    EXPECT_EQ(op.valsrc[1], 3);
    EXPECT_EQ(op.pole[0].q, 2);
    EXPECT_EQ(op.polesrc[0], 3);
    EXPECT_EQ(op.pole[1].f, 90e6);
    EXPECT_EQ(op.zero[0].f, 300e6);
    EXPECT_EQ(op.zerosrc[0], 3);
    EXPECT_DOUBLE_EQ(op.un, 1e-9);
    EXPECT_DOUBLE_EQ(op.delay, 1e-9);  // "delay" without a value sets nothing
    // The flag stays at 2, which proves that the 1 ns is still the library's own value.
    EXPECT_EQ(op.valsrc[6], 2);
    // A token that cannot be used is reported and skipped without ending the run, and the tokens
    // after it are still read.
    EXPECT_EQ(r.out,
              "Warning: override parameter expected in line-end 'foo'\n"
              "Warning: override parameter expected in line-end 'delay'\n");
}

TEST(OpAmpOverride, OverridesOnlyChangeExistingRoots)
{
    OpAmp op;
    ASSERT_EQ(load("name = A\na0 = 1M\ngbw = 1M\npole = 10M\n", "A", op).fatal, "");
    // The entry has one pole, so index 1 is already out of range, and it has no zero at all. Such
    // tokens draw the same warning as an unknown word, and the counts stay as they were: an
    // override cannot add a root.
    ReadOutcome r = capture_run([&] { read_op_override("pole1:f=5M zero0:f=1M", op); });
    EXPECT_EQ(op.npole, 1);
    EXPECT_EQ(op.nzero, 0);
    EXPECT_EQ(r.out,
              "Warning: override parameter expected in line-end 'pole1:f=5M'\n"
              "Warning: override parameter expected in line-end 'zero0:f=1M'\n");
}

TEST(OpAmpOverride, BadOverridesAreFatal)
{
    // In the OP27 entry pole1 and zero0 are single roots and have no Q to set. pole0 is a pair, so
    // its q=0 gets as far as the check of the value. The messages demand a positive a0 and gbw,
    // but of the values of roots only that they are not zero.
    struct Case {
        const char *token, *error;
    } cases[] = {
        {"pole1:q=1", "op-amp pole pole1:q=1 is single pole, has no 'Q'"},
        {"zero0:q=1", "op-amp zero zero0:q=1 is single zero, has no 'Q'"},
        {"a0=0", "op-amp parameter override 'a0=0': value must be positive"},
        {"gbw=-5M", "op-amp parameter override 'gbw=-5M': value must be positive"},
        {"pole0:q=0", "op-amp parameter override 'pole0:q=0': value must not be zero"},
        {"pole1:f=0", "op-amp parameter override 'pole1:f=0': value must not be zero"},
    };
    for (const Case &c : cases) {
        OpAmp op;
        // Loads afresh for each case, so that no override carries over into the next.
        ASSERT_EQ(load(kLibrary, "OP27", op).fatal, "");
        EXPECT_EQ(capture_run([&] { read_op_override_one(c.token, op); }).fatal, c.error)
            << c.token;
    }
}

// The library is read once per run: a change of the file during the run
// changes no later look-up, and a new run reads it again.
TEST(OpAmpLibrary, IsReadOncePerRun)
{
    OpAmp op;
    ASSERT_EQ(load("name = OP1\ngbw = 3M\nname = OP2\ngbw = 5M\n", "OP1", op).fatal, "");
    EXPECT_EQ(op.gbw, 3e6);
    // Changes the file directly and not through load, which would start a new run.
    write_scratch_file("reader_test_opamp.lib", "name = OP1\ngbw = 7M\nname = OP2\ngbw = 9M\n");
    OpAmp second;
    // OP2 was not asked for before, so finding its old 5M shows that the run keeps the whole
    // library and not just the first entry looked up; reading the file again would give 9M.
    second.type = "OP2";
    ASSERT_EQ(capture_run([&] { getop(second); }).fatal, "");
    EXPECT_EQ(second.gbw, 5e6);
    ASSERT_EQ(load("name = OP1\ngbw = 7M\nname = OP2\ngbw = 9M\n", "OP2", op).fatal, "");
    EXPECT_EQ(op.gbw, 9e6);
}

}  // namespace
