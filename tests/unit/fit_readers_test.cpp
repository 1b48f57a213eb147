// fit, vfit, rewrite and eagle: the data file, its type and weighting, the
// vector-fitting orders, the names of the files a fit writes, and every
// error.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "circuit/circuit.h"
#include "common/options.h"
#include "fit/fit_record.h"
#include "reader_harness.h"
#include "scratch_dir.h"

namespace {

// A complete RC low-pass: r1 from in to out, c1 from out to ground. It ends in a newline, so a
// test can append its own instruction lines directly.
const char *const kCircuit = "r r1 1k in out\nc c1 1u out gnd\nuinput in\nuoutput out\n";

// The reader puts its results in the globals circ and ke, so each case calls reset_run first and
// then checks these globals after a single read_text. A second fit line in the same run would be a
// fatal error, as the next test shows.
TEST(FitReaders, FitReadsItsDataFileAtOnce)
{
    ScratchDir dir;
    // The frequencies stand in descending order on purpose: the file starts with 100, yet the
    // first stored point is expected at 10.
    const std::string data = dir.write("d.txt", "100 -3 45\n10 1 0\n");
    struct Case {
        const char *type, *weighting;
        int filetype, fileweight;
        // extra is joined straight to the weighting word, so it needs its own leading blank. An
        // empty warning means that warnings are not checked, not that there must be none.
        const char *extra, *warning;
    } cases[] = {
        {"dbdeg", "rel", FT_DBDEG, FW_REL, "", ""},
        {"DBDEG", "Sdev", FT_DBDEG, FW_SDEV, " plotfirst",
         "The 'plotfirst' instruction has become obsolete. See manual for replacement"},
        {"absdeg", "semi", FT_ABSDEG, FW_SEMI, " more", "text 'more' ignored."},
        {"reim", "abs", FT_REIM, FW_ABS, "", ""},
    };
    for (const Case &c : cases) {
        reset_run();
        const std::string line = "fit " + data + " " + c.type + " " + c.weighting + c.extra;
        ReadOutcome r = read_text(std::string(kCircuit) + line + "\n");
        ASSERT_EQ(r.fatal, "") << line;
        EXPECT_EQ(circ.fit, 1);
        EXPECT_EQ(ke.filetype, c.filetype);
        EXPECT_EQ(ke.fileweight, c.fileweight);
        EXPECT_EQ(ke.datafile, data);
        EXPECT_EQ(ke.nd, 2);
        // Holds only if the points are sorted by frequency, since 10 is on the second line of the
        // file.
        EXPECT_EQ(ke.d[0].f, 10);
        // With no current parameter left, a dependent that follows has nothing to attach to; the
        // sparam case at the end of this test relies on that.
        EXPECT_EQ(lastparam, -1);
        EXPECT_EQ(endcomp, 1);
        if (*c.warning) {
            bool found = false;
            for (const std::string &w : r.warnings)
                found = found || w.find(c.warning) != std::string::npos;
            EXPECT_TRUE(found) << line << testing::PrintToString(r.warnings);
        }
    }
    // The parameter before a fit line no longer takes dependents.
    reset_run();
    // The param line alone would accept the sparam line; the fit line between them is what makes
    // it fatal.
    ReadOutcome r = read_text(std::string(kCircuit) + "param r1 1 1M\nfit " + data +
                              " dbdeg rel\nsparam c1\n");
    EXPECT_EQ(r.fatal,
              "input line 'sparam c1 ':\nspecify dependent parameter immediately after primary parameter");
}

// The whole fatal text is compared, including the blank that follows the quoted input line, so a
// change of wording or spacing in the reader has to be made here too.
TEST(FitReaders, ErrorsOfTheFitLine)
{
    ScratchDir dir;
    const std::string data = dir.write("d.txt", "100 1\n");
    // The file opens and reads without error but has only a comment, which separates "no data
    // points" from "cannot open".
    const std::string empty = dir.write("empty.txt", "# nothing\n");
    const std::string bad = dir.write("bad.txt", "100 1\n100 x\n");
    // A directory exists under its name, so it must be refused for its type and not as a missing
    // file.
    mkdir(dir.file("sub").c_str(), 0700);
    struct Case {
        std::string lines, error;
    } cases[] = {
        {"sens abs\nfit " + data + " db abs",
         "input line 'fit " + data + " db abs ':\n'fit' and 'sens' not allowed together."},
        {"fit " + data + " db abs\nfit " + data + " db abs",
         "input line 'fit " + data + " db abs ':\nonly one 'fit' line allowed"},
        {"fit " + data + " db",
         "input line 'fit " + data + " db ':\n expected 'filename reim|dbdeg|absdeg|db|abs abs|rel|semi|sdev'"},
        {"fit " + data + " dB2 abs",
         "input line 'fit " + data + " dB2 abs ':\n expected 'reim|dbdeg|absdeg|db|abs' or a Touchstone parameter (s21, s21db, "
         "s21abs, ...), found 'dB2'"},
        {"fit " + data + " db weighted",
         "input line 'fit " + data + " db weighted ':\n expected 'abs|rel|semi|sdev', found 'weighted'"},
        {"fit " + dir.file("missing.txt") + " db abs",
         "input line 'fit " + dir.file("missing.txt") + " db abs ':\ncannot open file '" +
             dir.file("missing.txt") + "'"},
        {"fit " + dir.file("sub") + " db abs", "input line 'fit " + dir.file("sub") +
                                                    " db abs ':\ncannot open file '" +
                                                    dir.file("sub") + "': not a regular file"},
        {"fit " + empty + " db abs", "data file '" + empty + "' holds no data points"},
        {"fit " + bad + " db abs",
         "data file '" + bad + "', line 2: data line '100 x': cannot read 2 doubles\n"},
        {"fitx " + data + " db abs", "line 'fitx " + data + " db abs ': keyword 'fit' was found but seems too long"},
    };
    for (const Case &c : cases) {
        reset_run();
        EXPECT_EQ(read_text(kCircuit + c.lines + "\n").fatal, c.error) << c.lines;
    }
    // Nothing was written over the data files.
    EXPECT_EQ(dir.read("d.txt"), "100 1\n");
    // The fatal errors above must leave even a file with unreadable content as it was.
    EXPECT_EQ(dir.read("bad.txt"), "100 1\n100 x\n");
}

// Unlike the fit tests, the vfit line is read here without any circuit before it.
TEST(FitReaders, VectorFittingDataAndOrders)
{
    ScratchDir dir;
    const std::string data = dir.write("v.txt", "100 1 0\n200 1 10\n");
    struct Case {
        const char *tail;
        // Expected orders after defaults and clamping: no numbers give 1 and 50, "4 2" raises the
        // maximum to the minimum (4, 4), "0 7" raises the minimum to 1, and a word in place of a
        // number keeps the defaults and is reported as ignored.
        int nmin, nmax;
        const char *warning;
    } cases[] = {
        {"", 1, 50, ""},
        {" 4 2", 4, 4, ""},
        {" 0 7", 1, 7, ""},
        {" 3", 3, 50, ""},
        {" 3 8 x", 3, 8, "text 'x' ignored."},
        {" few", 1, 50, "text 'few' ignored."},
    };
    for (const Case &c : cases) {
        reset_run();
        const std::string line = "vfit " + data + " absdeg rel" + c.tail;
        ReadOutcome r = read_text(line + "\n");
        ASSERT_EQ(r.fatal, "") << line;
        EXPECT_EQ(circ.vfit, 1);
        EXPECT_EQ(circ.vfitmin, c.nmin) << line;
        EXPECT_EQ(circ.vfitmax, c.nmax) << line;
        EXPECT_EQ(ke.nd, 2);
        EXPECT_EQ(ke.filetype, FT_ABSDEG);
        if (*c.warning) {
            bool found = false;
            for (const std::string &w : r.warnings)
                found = found || w.find(c.warning) != std::string::npos;
            EXPECT_TRUE(found) << line;
        }
    }
    // db and abs are known types but carry no phase, so they get another message than the unknown
    // word polar. The last case brings its own small circuit because it needs a sens line ahead of
    // the vfit line.
    struct Error {
        std::string lines, error;
    } errors[] = {
        {"vfit " + data + " db rel",
         "input line 'vfit " + data + " db rel ':\nVector fitting only works for complex data with phase."},
        {"vfit " + data + " abs rel",
         "input line 'vfit " + data + " abs rel ':\nVector fitting only works for complex data with phase."},
        {"vfit " + data + " polar rel",
         "input line 'vfit " + data + " polar rel ':\n expected 'reim|dbdeg|absdeg' or a Touchstone parameter (s11, s21, "
         "...), found 'polar'"},
        {"vfit " + data + " reim",
         "input line 'vfit " + data + " reim ':\n expected 'filename reim|dbdeg|absdeg abs|rel|semi|sdev'"},
        {"vfit " + data + " reim rel\nvfit " + data + " reim rel",
         "input line 'vfit " + data + " reim rel ':\nonly one 'vfit' line allowed"},
        {"r r1 1 a gnd\nuinput a\nsens abs\nvfit " + data + " reim rel",
         "input line 'vfit " + data + " reim rel ':\n'vfit' and 'sens' not allowed together."},
    };
    for (const Error &e : errors) {
        reset_run();
        EXPECT_EQ(read_text(e.lines + "\n").fatal, e.error) << e.lines;
    }
}

TEST(FitReaders, RewriteAndEagleFileNames)
{
    struct Case {
        const char *line;
        // An empty name means that the instruction was not given; the flag checks below derive
        // their expected 0 or 1 from it, so each row also proves that the other instruction stayed
        // off.
        const char *rwfile, *efn;
    } cases[] = {
        {"rewrite", "amp_f.kes", ""},
        {"rewrite out.kes   \t", "out.kes", ""},
        {"rewrite\tSame", "Same", ""},
        {"eagle", "", "amp.scr"},
        {"eagle  values.scr ", "", "values.scr"},
    };
    for (const Case &c : cases) {
        reset_run();
        // Must be set before the text is read, because an instruction without a name builds one
        // from it: amp gives amp_f.kes for rewrite and amp.scr for eagle.
        opt.basename = "amp";
        ReadOutcome r = read_text(std::string(kCircuit) + c.line + "\n");
        ASSERT_EQ(r.fatal, "") << c.line;
        // Blanks and tabs around a given name are dropped, while its capitals are kept, as in
        // "Same".
        EXPECT_EQ(circ.rwfile, c.rwfile) << c.line;
        EXPECT_EQ(circ.rewrite, *c.rwfile ? 1 : 0) << c.line;
        EXPECT_EQ(ke.efn, c.efn) << c.line;
        EXPECT_EQ(ke.eagle, *c.efn ? 1 : 0) << c.line;
    }
}

}  // namespace
