/*
 * Feeds small init files to the settings reader and checks the resulting global settings record,
 * the warnings and the messages that end a run. The parsing tests pass text through a temporary
 * stream. Each such read first restores the defaults, so an expectation depends only on the text
 * of the latest read. The remaining tests exercise the search for a data file, with real
 * directories, the working directory and ZEMLO_DIR. Their fixture saves and restores that
 * process-wide state around each test, because the other tests share it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/options.h"
#include "common/settings.h"
#include "fit/fit_record.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Reads an init file given as text; returns the warnings written.
std::string read_text(const std::string &text)
{
    // Without this reset a value from an earlier call would survive. For instance, after "pstep 2"
    // the text "ps 2" must find pstep back at 0.5.
    init_def();
    WarningCapture w;
    FILE *fp = tmpfile();
    fputs(text.c_str(), fp);
    // The stream has just been written, so its position is at the end; the reader would find
    // nothing there.
    rewind(fp);
    read_init_stream(fp);
    fclose(fp);
    return w.text();
}

// The warnings returned by read_text are dropped here; only the message that ended the run is
// compared.
std::string fatal_of(const std::string &text)
{
    return fatal_text([&] { read_text(text); });
}

TEST(InitFile, CommentsAndBlankLinesGiveTheDefaults)
{
    EXPECT_EQ(read_text("# only comments\n\n   \t\n  # indented comment\r\n"), "");
    EXPECT_DOUBLE_EQ(in.pstep, 0.5);
    EXPECT_DOUBLE_EQ(in.eqsmall, 1e-13);
    EXPECT_DOUBLE_EQ(in.temperature, 25);
    EXPECT_EQ(in.dsa_len, 6);
    EXPECT_EQ(in.gnucommand, "gnuplot %s");
    EXPECT_EQ(in.kesperl, "pkes");
    EXPECT_EQ(in.oplibname, "opamp.lib");
    EXPECT_EQ(in.unisolvecommand, "libmps");
    EXPECT_EQ(in.iir_internal_type, "long double");
    EXPECT_DOUBLE_EQ(in.eval_neg, -1e-5);
    EXPECT_EQ(in.rnd_mpf_prec, 2048);
    EXPECT_EQ(in.maxpoints, 10000000);
    EXPECT_EQ(in.ncomment, 1);
    ASSERT_EQ(in.comment.size(), 1u);
    EXPECT_EQ(in.comment[0], "#");
    EXPECT_EQ(in.ngnuterm, 0);
}

// "ps" is a prefix of "pstep", so a lookup that accepted the shorter key first would store the
// value in the wrong field. Both fields are therefore checked after each of the two spellings.
TEST(InitFile, FirstMatchingKeyWinsAndCaseIsIgnored)
{
    EXPECT_EQ(read_text("pstep 2\n"), "");
    EXPECT_DOUBLE_EQ(in.pstep, 2);
    EXPECT_DOUBLE_EQ(in.ps, 1);
    read_text("ps 2\n");
    EXPECT_DOUBLE_EQ(in.ps, 2);
    EXPECT_DOUBLE_EQ(in.pstep, 0.5);
    read_text("PSTEP 2\n");
    EXPECT_DOUBLE_EQ(in.pstep, 2);
    read_text("  pstep 500m\r\n");
    EXPECT_DOUBLE_EQ(in.pstep, 0.5);
    // A repeated key is not an error: the lines are applied in order, so 40 replaces 30.
    read_text("temperature 30\ntemperature 40\n");
    EXPECT_DOUBLE_EQ(in.temperature, 40);
    read_text("maxpoints 500\n");
    EXPECT_EQ(in.maxpoints, 500);
}

TEST(InitFile, IntegersStopAtTheFirstNonDigit)
{
    read_text("dsa_len 6.7\n");
    EXPECT_EQ(in.dsa_len, 6);
    read_text("dsa_len 9\n");
    EXPECT_EQ(in.dsa_len, 9);
    init_def();
    // With no digit to convert, the default 6 stays and the warning quotes the whole line.
    std::string w = read_text("dsa_len x\n");
    EXPECT_EQ(in.dsa_len, 6);
    EXPECT_EQ(w, "#** Init file KES.INI: Couldn't read integer from\n'dsa_len x'\nDefault used\n");
}

// Two layers report the same failure: first the number conversion, quoting the text after the key
// with its leading blank, then the init reader, which says that the default is used.
TEST(InitFile, UnreadableRealWarnsTwiceAndKeepsTheDefault)
{
    std::string w = read_text("pstep fast\n");
    EXPECT_DOUBLE_EQ(in.pstep, 0.5);
    EXPECT_EQ(w,
              "#** atod: couldn't read number from ' fast' (in 'Init filepstep fast')\n"
              "#** Init file KES.INI: Couldn't read number from\n'pstep fast'\nDefault used\n");
}

TEST(InitFile, UnknownKeyWarns)
{
    EXPECT_EQ(read_text("colour red\n"),
              "#** Init file KES.INI: input line 'colour red': missing keyword\n");
}

TEST(InitFile, TextValues)
{
    // A quoted value ends at its closing quote, and the rest of the line is ignored.
    read_text("gnucommand 'gnuplot -persist %s' ignored\n");
    EXPECT_EQ(in.gnucommand, "gnuplot -persist %s");
    // Only the kind of quote that opened the value closes it, so single quotes inside double
    // quotes are kept.
    read_text("gnucommand \"gp 'x' %s\"\n");
    EXPECT_EQ(in.gnucommand, "gp 'x' %s");
    // An unquoted value runs to the end of the line; a comment marker in the middle does not cut
    // it off.
    read_text("gnucommand gnuplot %s # x\n");
    EXPECT_EQ(in.gnucommand, "gnuplot %s # x");

    std::string w = read_text("oplibname 'abc\n");
    EXPECT_EQ(in.oplibname, "opamp.lib");
    EXPECT_EQ(w, "#** Init file KES.INI: unmatched quote (') in line 'oplibname 'abc'\n");
    w = read_text("oplibname \"abc\n");
    EXPECT_EQ(w, "#** Init file KES.INI: unmatched quote (\") in line 'oplibname \"abc'\n");

    w = read_text("oplibname   \n");
    EXPECT_EQ(in.oplibname, "");
    EXPECT_EQ(w, "#** Init file KES.INI: emtpy string in line 'oplibname   '\n");
}

TEST(InitFile, CommentMarkers)
{
    // The built-in "#" takes the first of ten places, so nine more markers fit: "//0" lands at
    // index 1 and "//8" at index 9. One further marker ends the run.
    std::string nine;
    for (int i = 0; i < 9; i++)
        nine += "comment '//" + std::to_string(i) + "'\n";
    EXPECT_EQ(read_text(nine), "");
    EXPECT_EQ(in.ncomment, 10);
    EXPECT_EQ(in.comment[0], "#");
    EXPECT_EQ(in.comment[9], "//8");
    EXPECT_EQ(fatal_of(nine + "comment ;\n"), "reading init file: too many COMMENT lines");
    EXPECT_EQ(fatal_of("comment ''\n"), "line 'comment ''': COMMENT with zero length");
    // An unmatched quote is only a warning, and the marker is not added: the count stays at 1.
    std::string w = read_text("comment '%\n");
    EXPECT_EQ(in.ncomment, 1);
    EXPECT_NE(w.find("unmatched quote"), std::string::npos);
}

// Lines between the name and END, in either case, become the commands, with indentation, blank
// lines and comments removed. A suffix line is consumed as a setting: it marks the terminal as
// writing to a file and does not appear among the commands.
TEST(InitFile, GnuplotTerminalBlocks)
{
    EXPECT_EQ(read_text("gnuterm x11\n  set terminal x11\n\n# c\nset size 1,1\nEND\n"
                        "gnuterm eps\nset terminal postscript eps\nend\n"
                        "gnuterm png\nset terminal png\n suffix  png\nend\n"),
              "");
    ASSERT_EQ(in.ngnuterm, 3);
    EXPECT_EQ(in.gnuterm[0].name, "x11");
    EXPECT_EQ(in.gnuterm[0].commands, "set terminal x11\nset size 1,1\n");
    EXPECT_EQ(in.gnuterm[0].tofile, 0);
    EXPECT_EQ(in.gnuterm[0].suffix, "");
    // This block has no suffix line, yet it ends up with "ps" and is marked as writing to a file,
    // unlike x11.
    EXPECT_EQ(in.gnuterm[1].suffix, "ps");
    EXPECT_EQ(in.gnuterm[1].tofile, 1);
    EXPECT_EQ(in.gnuterm[2].suffix, "png");
    EXPECT_EQ(in.gnuterm[2].tofile, 1);
    EXPECT_EQ(in.gnuterm[2].commands, "set terminal png\n");
}

TEST(InitFile, GnuplotTerminalErrors)
{
    std::string ten;
    for (int i = 0; i < 10; i++)
        ten += "gnuterm t" + std::to_string(i) + "\nend\n";
    EXPECT_EQ(read_text(ten), "");
    EXPECT_EQ(in.ngnuterm, 10);
    EXPECT_EQ(fatal_of(ten + "gnuterm t10\nend\n"), "Too many gnuplot terminals");
    EXPECT_EQ(fatal_of("gnuterm   \n"), "gnuplot terminal name expected in ''");
    // A comment marker in place of the name counts as a missing name.
    EXPECT_EQ(fatal_of("gnuterm # x\n"), "gnuplot terminal name expected in '# x'");
    EXPECT_EQ(fatal_of("gnuterm png\nsuffix\nend\n"), "gnuplot suffix expected in ''");

    // When the input ends inside a block, the terminal and the commands read so far are kept, with
    // a warning.
    std::string w = read_text("gnuterm dumb\nset terminal dumb\n");
    EXPECT_EQ(w, "#** Init file KES.INI: Gnuterm: 'END' missing\n");
    EXPECT_EQ(in.ngnuterm, 1);
    EXPECT_EQ(in.gnuterm[0].commands, "set terminal dumb\n");
}

// An iir_main of 1 overrides even an explicit iir_multi of 0; with iir_main 0 the explicit value
// stands.
TEST(InitFile, IirMainForcesIirMulti)
{
    read_text("iir_multi 0\niir_main 1\n");
    EXPECT_EQ(in.iir_multi, 1);
    read_text("iir_multi 0\niir_main 0\n");
    EXPECT_EQ(in.iir_multi, 0);
}

TEST(InitFile, OverlongLinesAreRefusedByTheirNumber)
{
    // 510 characters are a line; one more is refused, naming the line, and
    // nothing of it becomes a setting or a warning.
    std::string w = read_text("gnucommand " + std::string(499, 'g') + "\r\n");
    // The key and its blank are 11 characters, and 11 + 499 = 510 is just allowed; the line ending
    // is not counted.
    EXPECT_EQ(in.gnucommand, std::string(499, 'g'));
    EXPECT_EQ(w, "");
    const std::string fatal = fatal_of("# x\ngnucommand " + std::string(499, 'g') + "XYZ\n");
    EXPECT_NE(fatal.find("line 2 of '"), std::string::npos) << fatal;
    EXPECT_NE(fatal.find("' is longer than 510 characters"), std::string::npos) << fatal;
    EXPECT_EQ(fatal.find("XYZ"), std::string::npos) << fatal;
}

// The search for a data file along ZEMLO_DIR, in scratch directories.
class AutopathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch_ = std::make_unique<ScratchDir>();
        root_ = scratch_->path();
        mkdir((root_ + "/a").c_str(), 0700);
        mkdir((root_ + "/b").c_str(), 0700);
        mkdir((root_ + "/work").c_str(), 0700);
        ASSERT_EQ(chdir((root_ + "/work").c_str()), 0);
        // The text is copied into a string, because the pointer from getenv may no longer be valid
        // once a test calls setenv.
        const char *old = getenv("ZEMLO_DIR");
        had_env_ = old != nullptr;
        if (old)
            old_env_ = old;
    }
    void TearDown() override
    {
        if (had_env_)
            setenv("ZEMLO_DIR", old_env_.c_str(), 1);
        else
            unsetenv("ZEMLO_DIR");
        // Back to the folder the test started in, the scratch folder gone.
        scratch_.reset();
    }
    void write(const std::string &path, const std::string &text)
    {
        std::ofstream(path) << text;
    }
    std::unique_ptr<ScratchDir> scratch_;
    std::string root_;
    // Kept apart from the text so that a variable that was unset is removed again, not left
    // defined with an empty value.
    bool had_env_ = false;
    std::string old_env_;
};

// The copy in the working directory wins over the one in b, and the reported path is then the bare
// name.
TEST_F(AutopathTest, WorkingDirectoryFirst)
{
    write("kes.ini", "pstep 3\n");
    write(root_ + "/b/kes.ini", "pstep 4\n");
    setenv("ZEMLO_DIR", (root_ + "/a:" + root_ + "/b").c_str(), 1);
    WarningCapture w;
    FILE *fp = open_file_with_autopath("kes.ini", "ZEMLO_DIR");
    ASSERT_NE(fp, nullptr);
    fclose(fp);
    EXPECT_EQ(w.text(), "#** Path to kes.ini is kes.ini\n");
}

// Directory a exists but holds no such file, so the search moves on to b. Going through read_init
// also shows that the file found is the one parsed: pstep becomes 4.
TEST_F(AutopathTest, SearchesTheDirectoriesInOrder)
{
    write(root_ + "/b/kes.ini", "pstep 4\n");
    setenv("ZEMLO_DIR", (root_ + "/a:" + root_ + "/b").c_str(), 1);
    WarningCapture w;
    reset_globals();
    opt.initfile = "kes.ini";
    read_init();
    EXPECT_DOUBLE_EQ(in.pstep, 4);
    EXPECT_EQ(w.text(), "#** Path to kes.ini is " + root_ + "/b/kes.ini\n");
}

TEST_F(AutopathTest, MissingEverywhereWarnsAndEndsTheRun)
{
    std::string list = root_ + "/a:" + root_ + "/b";
    setenv("ZEMLO_DIR", list.c_str(), 1);
    WarningCapture w;
    std::string fatal = fatal_text([] { open_file_with_autopath("nothere.lib", "ZEMLO_DIR"); });
    EXPECT_EQ(fatal, "cannot open 'nothere.lib'");
    // The warning names the last candidate tried, the one in b, followed by the whole search path.
    EXPECT_EQ(w.text(), "#** Couldn't open file '" + root_ + "/b/nothere.lib'.\n"
                        "#** Searchpath is ZEMLO_DIR=" + list + "\n");
}

// The data directory takes the place of the search path when the variable is unset, and the
// warning then suggests setting it.
TEST_F(AutopathTest, WithoutTheVariableTheDataDirectoryIsTried)
{
    unsetenv("ZEMLO_DIR");
    WarningCapture w;
    std::string fatal = fatal_text([] { open_file_with_autopath("no_such_file.xyz", "ZEMLO_DIR"); });
    EXPECT_EQ(fatal, "cannot open 'no_such_file.xyz'");
    EXPECT_EQ(w.text(), std::string("#** Couldn't open file '") + kDataDir +
                            "/no_such_file.xyz'. Consider setting ZEMLO_DIR\n");
}

}  // namespace
