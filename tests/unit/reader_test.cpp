// readfile(): line preparation, comments, the keyword table's order and the
// preprocessing test.
#include <gtest/gtest.h>

#include <unistd.h>

#include "circuit/circuit.h"
#include "common/options.h"
#include "reader_harness.h"
#include "root/root_record.h"

namespace {

// The nine lines hold three components and one input among comments, blank lines and both kinds of
// line end. The checks look at the records that result, so a line wrongly kept or dropped shows up
// as a wrong count or node.
TEST(Reader, CommentsBlankLinesAndLineEndsAreHandledBeforeDispatch)
{
    reset_run();
    ReadOutcome r = read_text(
        "# a comment line\n"
        "   \t# an indented comment\n"
        "\n"
        "  \t\n"
        "\r\n"
        "r r1 1k in out # trailing comment\n"
        "\tc c1 1n out gnd\r\n"
        "l l1 1m out x\n"
        "uinput in");  // last line without a newline
    // An ASSERT, because the checks below index records that a failed read may have left empty.
    ASSERT_EQ(r.fatal, "");
    // The streamed warnings[0] is evaluated only when the check fails, so an empty list is not
    // indexed.
    EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
    ASSERT_EQ(circ.nr, 1);
    EXPECT_EQ(circ.clist[0].node2, GNDNODE);
    EXPECT_EQ(circ.nodelist[circ.llist[0].node2].name, "x");  // not "x\r"
    // `in` is the first node the text names, hence index 0, and the line that selects it is the
    // one without a newline.
    EXPECT_EQ(circ.inode, 0);
}

TEST(Reader, EveryCommentMarkerCutsTheLine)
{
    reset_run();
    in.comment.push_back("//");
    in.comment.push_back("!");
    // The count is kept apart from the vector and has to follow it by hand: the one marker present
    // after a reset plus the two added here.
    in.ncomment = 3;
    ReadOutcome r = read_text(
        "// a comment\n"
        "! another\n"
        "r r1 1k a b // comment\n"
        "r r2 1k a c!d\n");  // a marker inside a name cuts the name
    ASSERT_EQ(r.fatal, "");
    // Index 1 is r2, since the two lines that open with a marker leave no resistor behind.
    EXPECT_EQ(circ.nodelist[circ.rlist[1].node2].name, "c");
}

TEST(Reader, NoCommentMarkerIsAnInternalError)
{
    reset_run();
    in.comment.clear();
    in.ncomment = 0;
    // The fatal text is the failed condition itself, unlike input errors, which quote the line.
    EXPECT_EQ(read_text("r r1 1k a b\n").fatal, "in.ncomment > 0");
}

// The table is searched by prefix, so order matters: 'c0805x' is reported against 'c0805' but
// 'c0806' falls through to 'c'. The message quotes the keyword in the case it was typed, and the
// quoted line ends in a blank where the newline stood.
TEST(Reader, FirstMatchingKeywordDecides)
{
    struct Case {
        const char *line, *error;
    } cases[] = {
        {"rx1 1k a b", "line 'rx1 1k a b ': keyword 'r' was found but seems too long"},
        {"RX1 1k a b", "line 'RX1 1k a b ': keyword 'R' was found but seems too long"},
        {"c0806 c1 1n a b", "line 'c0806 c1 1n a b ': keyword 'c' was found but seems too long"},
        {"c0805x c1 1n a b",
         "line 'c0805x c1 1n a b ': keyword 'c0805' was found but seems too long"},
        {"lx", "line 'lx ': keyword 'l' was found but seems too long"},
        {"mutual m1 1 l1 l2", "line 'mutual m1 1 l1 l2 ': keyword 'm' was found but seems too long"},
        {"opamp u1 x a b c", "line 'opamp u1 x a b c ': keyword 'op' was found but seems too long"},
        {"trans", "line 'trans ': keyword 'tr' was found but seems too long"},
        {"uinputs a", "line 'uinputs a ': keyword 'uinput' was found but seems too long"},
        {"iinput2 a", "line 'iinput2 a ': keyword 'iinput' was found but seems too long"},
        {"uoutputs a", "line 'uoutputs a ': keyword 'uoutput' was found but seems too long"},
        {"frequency log 1 2 3", "line 'frequency log 1 2 3 ': keyword 'freq' was found but seems too long"},
        {"zinx", "line 'zinx ': keyword 'zin' was found but seems too long"},
        {"factorx 2", "line 'factorx 2 ': keyword 'factor' was found but seems too long"},
        {"xyz 1", "input line 'xyz 1 ':\n missing keyword: 'xyz' is no instruction"},
        {"t1 1", "input line 't1 1 ':\n missing keyword: 't1' is no instruction (did you mean 'tr'?)"},
    };
    for (const Case &c : cases) {
        reset_run();
        EXPECT_EQ(read_text(std::string(c.line) + "\n").fatal, c.error) << c.line;
    }
}

TEST(Reader, LinesThatNeedPreprocessingEndARunStartedByTheScript)
{
    // In each line either the first word ends in a colon or a `$` stands outside a comment.
    const char *cases[] = {"r1: r r1 1k a b", "loop2+: uinput a", "  L10: x",
                           "r r1 $val a b", "123:"};
    for (const char *line : cases) {
        reset_run();
        opt.perl1 = 1;
        ReadOutcome r = read_text(std::string("r r0 1k a b\n") + line + "\n");
        // The setting is global, so it is put back at once. read_text() catches the fatal error,
        // which means this line is reached in the failing cases too.
        opt.perl1 = 0;
        EXPECT_EQ(r.fatal, "kes was already called by perl, preprocessing error") << line;
        // Pass 1 finds it, before any instruction is read.
        EXPECT_EQ(circ.nr, 0) << line;
        std::string shown = line;
        // The warning quotes the line without its indentation: '  L10: x' appears as 'L10: x'.
        shown.erase(0, shown.find_first_not_of(" \t"));
        EXPECT_TRUE(r.has_warning("Line '" + shown +
                                  "':\nInput file seems to need preprocessing, calling perl...\n"))
            << line;
    }
}

TEST(Reader, DollarInACommentAndColonsElsewhereNeedNoPreprocessing)
{
    reset_run();
    // With perl1 set, a line wrongly taken for preprocessing ends in a fatal error, so an empty
    // `fatal` proves that none was. The `$3` goes with its comment, and the colon in `a:db` is not
    // in the first word.
    opt.perl1 = 1;
    ReadOutcome r = read_text("r r1 1k a b # costs $3\nuoutput a:db\n");
    opt.perl1 = 0;
    EXPECT_EQ(r.fatal, "");
}

TEST(Reader, OverlongInstructionIsRefusedButLongCommentsAreNot)
{
    reset_run();
    std::string comment = "# " + std::string(800, 'c') + " r r9 1 a b\n";
    // 12 characters of instruction and 498 blanks make exactly 510, the longest line accepted.
    std::string instr = "r r1 1k a b " + std::string(498, ' ') + "\n";  // 510 characters
    ReadOutcome ok = read_text(comment + instr + "r r2 1k a b #" + std::string(700, 'x') + "\n");
    EXPECT_EQ(ok.fatal, "");
    // Only r1 and r2 count; the `r r9` text lies inside the long comment.
    EXPECT_EQ(circ.nr, 2);

    reset_run();
    std::string tail(500, 'x');
    std::string line = "uoutput a " + tail;  // 510 + 1 characters
    line += "y";
    // The comment line counts towards the line number, so the overlong line is number 2.
    EXPECT_EQ(read_text("# first\n" + line + "\n").fatal,
              "line 2 of '" + opt.infile + "' is longer than 510 characters (comments excluded)");

    // A line of any kind is read no further than 65536 characters: the
    // message names its number, not its text.
    reset_run();
    EXPECT_EQ(read_text("r r1 1k a b\n#" + std::string(70000, 'c') + "\n").fatal,
              "line 2 of '" + opt.infile + "' is longer than 65536 characters");
}

// Each case puts one number too large for a double in a different place. 1e308k fits until its
// suffix is applied: 1e308 times 1000 exceeds about 1.8e308. Errors from input lines quote the
// whole line, those from the library or an op-amp override only the assignment.
TEST(Reader, NumbersBeyondTheRangeOfADoubleAreInputErrors)
{
    const std::string lib = "name = OPX\na0 = 1M\ngbw = 10M\npole = 50M\n";
    const std::string circuit = "r r1 1k in out\nuinput in\n";
    struct Case {
        std::string library, text, number, context;
    } cases[] = {
        {"", "r r1 1e999 a b\n", "1e999", "r r1 1e999 a b "},
        {"", "c c1 -1e999 a b\n", "-1e999", "c c1 -1e999 a b "},
        {"", "uinput in 1e999\n", "1e999", "uinput in 1e999 "},
        {"", "iinput in 1e308k\n", "1e308k", "iinput in 1e308k "},
        {"", "freq lin 10 1e999 4\n", "1e999", "freq lin 10 1e999 4 "},
        {"", "delay 1e999\n", "1e999", "delay 1e999 "},
        {"", "pole 1e999\n", "1e999", "pole 1e999 "},
        {"", "zero 1k 1e999\n", "1e999", "zero 1k 1e999 "},
        {"", "pole 1k\nfactor 1e999\n", "1e999", "factor 1e999 "},
        {"", "a0 1e999\n", "1e999", "a0 1e999 "},
        {"", circuit + "uoutput out\nparam r1 1 1e999\n", "1e999", "param r1 1 1e999 "},
        {lib, circuit + "op o1 OPX a b c gbw=1e999\n", "1e999",
         "Op amp parameter override: 'gbw=1e999'"},
        {"name = OPX\na0 = 1e999\n", circuit + "op o1 OPX a b c\n", "1e999",
         "Op amp library: 'a0 = 1e999'"},
        {lib + "zero = 1M 1e999\n", circuit + "op o1 OPX a b c\n", "1e999",
         "Op amp library: 'zero = 1M 1e999'"},
        {lib, circuit + "op o1 OPX a b out\nopstab o1\nminmargin o1 1e999\n", "1e999",
         "minmargin o1 1e999 "},
    };
    for (const Case &c : cases) {
        ReadOutcome r = read_with_library(c.library, c.text);
        EXPECT_EQ(r.fatal, "number '" + c.number + "' is out of range (in '" + c.context + "')")
            << c.text;
    }
}

TEST(Reader, InputThatCannotBeReadTwiceIsRefused)
{
    reset_run();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const char text[] = "r r1 1k a b\n";
    ASSERT_EQ(write(fds[1], text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    // Without this close the reading end would never see end of file, and a read to the end would
    // block.
    close(fds[1]);
    FILE *f = fdopen(fds[0], "r");
    // readfile() is called directly because readfile_text() would copy the text to a temporary
    // file, which can be rewound.
    ReadOutcome r = capture_run([&] { readfile(f); });
    fclose(f);
    EXPECT_EQ(r.fatal, "cannot rewind the input file (it must be a regular file)");
}

TEST(Reader, EndcompAndLastparamStartFreshInEveryRun)
{
    reset_run();
    ASSERT_EQ(read_text("r r1 1k a b\nuoutput a\n").fatal, "");
    EXPECT_EQ(endcomp, 1);
    // A stale value that the second text has no instruction to replace, so the -1 below must come
    // from starting the new run.
    lastparam = 7;
    reset_run();
    EXPECT_EQ(read_text("r r1 1k a b\n").fatal, "");  // endcomp is 0 again
    EXPECT_EQ(lastparam, -1);
}

// The first text places a resistor and an input after `zin` and passes; after `uoutput` each of
// the two is refused, with its own message.
TEST(Reader, ComponentsMustComeBeforeOutputsButZinDoesNotCount)
{
    reset_run();
    EXPECT_EQ(read_text("r r1 1k a b\nzin\nr r2 1k b gnd\nuinput a\n").fatal, "");
    reset_run();
    EXPECT_EQ(read_text("r r1 1k a b\nuoutput b\nr r2 1k b gnd\n").fatal,
              "input line 'r r2 1k b gnd ':\nSpecify ALL components before any outputs");
    reset_run();
    EXPECT_EQ(read_text("r r1 1k a b\nuoutput b\nuinput a\n").fatal,
              "input line 'uinput a ':\nSpecify inputs before any outputs");
}

TEST(Reader, CircuitInstructionsAreIllegalInRootMode)
{
    const char *lines[] = {"r r1 1k a b", "c c1 1n a b", "op u1 x a b c", "uinput a",
                           "iinput a", "uoutput a", "zin", "tr t1 1 50 100p 0 0 0 a b c d"};
    for (const char *line : lines) {
        reset_run();
        // Set after reset_run(), so that the reset cannot undo it.
        root.rmode = 1;  // as after a pole line
        // Every line must give the mode error, even `op u1 x a b c`, for which no library was
        // supplied.
        EXPECT_EQ(read_text(std::string(line) + "\n").fatal,
                  "Line '" + std::string(line) + " ': Instruction illegal in root mode");
    }
    // freq belongs to both modes.
    reset_run();
    root.rmode = 1;
    EXPECT_EQ(read_text("freq log 1 1k 10\n").fatal, "");
}

}  // namespace
