// The gnuterm instruction and the check of a run's plot before it computes.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "circuit/circuit.h"
#include "fit/fit_record.h"
#include "reader_harness.h"
#include "report/plot_terminals.h"
#include "report_support.h"
#include "run/run.h"

namespace {

// The terminals of an init file: png and svg write files with their own
// suffix, eps and ps write PostScript files (suffix "ps" without a suffix
// line), x11 draws on the screen.
const char *const kTerminals =
    "gnuterm png\nset terminal pngcairo\nsuffix png\nend\n"
    "gnuterm svg\nset terminal svg\nsuffix svg\nend\n"
    "gnuterm eps\nset terminal postscript eps\nend\n"
    "gnuterm x11\nset terminal x11\nend\n";

void reset_with_terminals(const std::string &basename)
{
    reset_run();
    circ.basename = basename;
    FILE *fp = tmpfile();
    fputs(kTerminals, fp);
    rewind(fp);
    read_init_stream(fp);
    fclose(fp);
    ASSERT_EQ(in.ngnuterm, 4);
}

struct Selected {
    int term;
    const char *file, *mfile;
};

void expect_selection(const std::vector<Selected> &want, const std::string &context)
{
    ASSERT_EQ(circ.ngnuterm, static_cast<int>(want.size())) << context;
    ASSERT_EQ(circ.gnuterm.size(), want.size()) << context;
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(circ.gnuterm[i], want[i].term) << context;
        EXPECT_EQ(circ.gnufile.at(i), want[i].file) << context;
        EXPECT_EQ(circ.gnumfile.at(i), want[i].mfile) << context;
    }
}

TEST(Gnuterm, SelectionAndPlotFileNames)
{
    struct Case {
        const char *input;
        std::vector<Selected> selected;
        std::vector<std::string> warnings;
    } cases[] = {
        {"gnuterm png\n", {{0, "flt.png", "flt@.png"}}, {}},
        {"GNUTERM\tSvG\n", {{1, "flt.svg", "flt@.svg"}}, {}},
        // A PostScript terminal without a suffix line writes .ps files.
        {"gnuterm eps\n", {{2, "flt.ps", "flt@.ps"}}, {}},
        {"gnuterm eps out.eps\n", {{2, "out.eps", "flt@.ps"}}, {}},
        {"gnuterm x11\n", {{3, "", ""}}, {}},
        {"gnuterm png a.png\ngnuterm x11\n", {{0, "a.png", "flt@.png"}, {3, "", ""}}, {}},
        {"gnuterm x11 plot.png\n",
         {{3, "", ""}},
         {"line 'gnuterm x11 plot.png ': text 'plot.png' ignored."}},
        {"gnuterm png a.png b c\n",
         {{0, "a.png", "flt@.png"}},
         {"line 'gnuterm png a.png b c ': text 'b c' ignored."}},
        {"gnuterm x11 a b\n",
         {{3, "", ""}},
         {"line 'gnuterm x11 a b ': text 'a' ignored.",
          "line 'gnuterm x11 a b ': text 'b' ignored."}},
        {"gnuterm wxt\ngnuterm png\n",
         {{0, "flt.png", "flt@.png"}},
         {"Line 'gnuterm wxt ':\nGNUPLOT Terminal 'wxt' not found in kes.ini"}},
        // A word longer than a terminal name can be names no terminal.
        {"gnuterm pngpngpngpngpngx\n",
         {},
         {"Line 'gnuterm pngpngpngpngpngx ':\nGNUPLOT Terminal 'pngpngpngpngpngx' not found in "
          "kes.ini"}},
    };
    for (const Case &c : cases) {
        reset_with_terminals("flt");
        ReadOutcome r = read_text(c.input);
        ASSERT_EQ(r.fatal, "") << c.input;
        expect_selection(c.selected, c.input);
        std::vector<std::string> warnings;
        for (const std::string &w : r.warnings)
            if (w.rfind("Path to", 0) != 0)
                warnings.push_back(w);
        EXPECT_EQ(warnings, c.warnings) << c.input;
    }
}

TEST(Gnuterm, AllowedInBothModesWithoutTouchingTheOutputState)
{
    reset_with_terminals("flt");
    ASSERT_EQ(read_text("pole 1k\ngnuterm png\n").fatal, "");
    EXPECT_EQ(circ.cmode, 0);
    EXPECT_EQ(circ.ngnuterm, 1);

    reset_with_terminals("flt");
    ASSERT_EQ(read_text("gnuterm png\nr r1 1k a gnd\nuinput a\n").fatal, "");
    EXPECT_EQ(circ.rmode, 0);
    EXPECT_EQ(circ.cmode, 1);
    EXPECT_EQ(endcomp, 0);  // components and inputs may still follow

    reset_with_terminals("flt");
    lastparam = 3;
    endcomp = 1;
    read_gnuterm("gnuterm svg ");
    EXPECT_EQ(lastparam, 3);
    EXPECT_EQ(endcomp, 1);
    EXPECT_EQ(circ.ngnuterm, 1);
}

TEST(Gnuterm, Errors)
{
    struct Case {
        const char *input;
        const char *fatal;
    } cases[] = {
        {"gnuterm\n", "input line 'gnuterm ':\n expected 'terminal [filename]'"},
        {"gnuterm  \t \n", "input line 'gnuterm  \t  ':\n expected 'terminal [filename]'"},
        {"gnutermx png\n", "line 'gnutermx png ': keyword 'gnuterm' was found but seems too long"},
        {"gnuterm png\ngnuterm png\ngnuterm png\ngnuterm png\ngnuterm png\n"
         "gnuterm png\ngnuterm png\ngnuterm png\ngnuterm png\ngnuterm x11\ngnuterm svg\n",
         "circ.ngnuterm < MAXGNUTERM"},
    };
    for (const Case &c : cases) {
        reset_with_terminals("flt");
        EXPECT_EQ(read_text(c.input).fatal, c.fatal) << c.input;
    }
    // Ten are allowed.
    reset_with_terminals("flt");
    std::string ten;
    for (int i = 0; i < MAXGNUTERM; i++)
        ten += "gnuterm svg\n";
    EXPECT_EQ(read_text(ten).fatal, "");
    EXPECT_EQ(circ.ngnuterm, MAXGNUTERM);
}

// plot_check on a run in a scratch directory with its files rc.kes (input,
// existing) and rc.out (result table, open and so existing).
class PlotCheck : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = testing::TempDir() + "kes_plot_check_" + std::to_string(getpid());
        mkdir(dir_.c_str(), 0755);
        run.infile = dir_ + "/rc.kes";
        run.outfile = dir_ + "/rc.out";
        run.gnufile = dir_ + "/rc.gnu";
        std::ofstream(run.infile) << "r r1 1k a gnd\n";
        std::ofstream(run.outfile) << "";
        reset_with_terminals(dir_ + "/rc");
        ASSERT_EQ(read_text("gnuterm png\n").fatal, "");
        circ.fsteps = 10;
        circ.ncols = 3;
    }
    void TearDown() override
    {
        run = RunState();
        ke = Ke();
        system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string dir_;
};

TEST_F(PlotCheck, AnOrdinaryRunIsPlotted)
{
    ReadOutcome r = capture_run([] { EXPECT_TRUE(plot_check()); });
    EXPECT_EQ(r.fatal, "");
    EXPECT_TRUE(r.warnings.empty());
}

TEST_F(PlotCheck, RunsWithoutAPlot)
{
    struct Case {
        const char *name;
        void (*change)();
        const char *warning;  // "" for none
    } cases[] = {
        {"batch mode", [] { ke.noplot = 1; }, ""},
        {"sweep of zero steps", [] { circ.fsteps = 0; }, ""},
        {"no terminal in the init file",
         [] {
             circ.ngnuterm = 0;
             circ.gnuterm.clear();
             circ.gnufile.clear();
             circ.gnumfile.clear();
         },
         "no gnuplot terminal is defined in the init file: no plot is drawn"},
        {"no column", [] { circ.ncols = 1; }, "no output column: no plot is drawn"},
    };
    for (const Case &c : cases) {
        SetUp();
        c.change();
        bool plot = true;
        ReadOutcome r = capture_run([&] { plot = plot_check(); });
        EXPECT_EQ(r.fatal, "") << c.name;
        EXPECT_FALSE(plot) << c.name;
        EXPECT_EQ(r.warnings, *c.warning ? std::vector<std::string>{c.warning}
                                         : std::vector<std::string>{})
            << c.name;
        ke = Ke();
    }
}

TEST_F(PlotCheck, PlotFilesMustNotOverwriteTheFilesOfTheRun)
{
    struct Case {
        std::string file, mfile, reported, overwritten;
    } cases[] = {
        {dir_ + "/rc.out", dir_ + "/rc@.png", dir_ + "/rc.out", run.outfile},
        // The same existing file under another name.
        {dir_ + "/./rc.kes", dir_ + "/rc@.png", dir_ + "/./rc.kes", run.infile},
        // The gnuplot file does not exist yet.
        {dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1) + "/rc.gnu", dir_ + "/rc@.png",
         dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1) + "/rc.gnu", run.gnufile},
        // The margin plot too.
        {dir_ + "/rc.png", run.infile, run.infile, run.infile},
    };
    for (const Case &c : cases) {
        circ.gnufile = {c.file};
        circ.gnumfile = {c.mfile};
        EXPECT_EQ(capture_run([] { plot_check(); }).fatal,
                  "plot file '" + c.reported + "' would overwrite '" + c.overwritten + "'")
            << c.file;
    }
    // A screen terminal writes no file, whatever its name entries hold.
    circ.gnuterm = {3};
    circ.gnufile = {run.infile};
    EXPECT_EQ(capture_run([] { plot_check(); }).fatal, "");

    // A gnuplot file that is the result table.
    circ.gnuterm = {0};
    circ.gnufile = {dir_ + "/rc.png"};
    run.gnufile = dir_ + "/./rc.out";
    EXPECT_EQ(capture_run([] { plot_check(); }).fatal,
              "the gnuplot file would overwrite the result table '" + run.outfile + "'");
}

TEST(SamePath, ExistingAndNewFiles)
{
    const std::string dir = testing::TempDir() + "kes_same_path_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/sub").c_str(), 0755);
    std::ofstream(dir + "/a") << "a";
    std::ofstream(dir + "/b") << "b";
    EXPECT_TRUE(same_path(dir + "/a", dir + "/a"));
    EXPECT_TRUE(same_path(dir + "/a", dir + "/sub/../a"));
    EXPECT_FALSE(same_path(dir + "/a", dir + "/b"));
    EXPECT_TRUE(same_path(dir + "/new", dir + "/sub/../new"));
    EXPECT_FALSE(same_path(dir + "/new", dir + "/sub/new"));
    EXPECT_FALSE(same_path(dir + "/a", dir + "/new"));
    system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
