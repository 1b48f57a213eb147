// The check of a run's plot before it computes.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "circuit/circuit.h"
#include "common/options.h"
#include "common/protected_files.h"
#include "reader_harness.h"
#include "report/plot_terminals.h"
#include "report_support.h"
#include "scratch_dir.h"

namespace {

// plot_check on a run in a scratch directory with its files rc.kes (input,
// existing) and rc.out (result table, open and so existing).
class PlotCheck : public testing::Test {
protected:
    // RunsWithoutAPlot also calls this directly before each of its cases, so it has to restore
    // whatever a case changes in circ.
    void SetUp() override
    {
        opt.infile = dir_ + "/rc.kes";
        opt.outfile = dir_ + "/rc.out";
        opt.gnufile = dir_ + "/rc.gnu";
        std::ofstream(opt.infile) << "r r1 1k a gnd\n";
        // Creates an empty file, so that another spelling of its path can be recognised as the
        // same existing file.
        std::ofstream(opt.outfile) << "";
        reset_with_terminals(dir_ + "/rc");
        // Must follow the creation of rc.kes: a name that does not exist when it is recorded
        // protects nothing.
        protect_file(opt.infile, "input file");
        ASSERT_EQ(read_text("gnuterm png\n").fatal, "");
        // Ten steps and three columns let a plot be drawn; zero steps or a single column would
        // suppress it.
        circ.fsteps = 10;
        circ.ncols = 3;
    }
    void TearDown() override
    {
        // opt and the list of protected files are global and would otherwise carry over into the
        // next test.
        opt = Options();
        clear_protected_files();
    }
    ScratchDir scratch_;
    const std::string dir_ = scratch_.path();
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
        {"batch mode", [] { opt.noplot = 1; }, ""},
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
        // Starts as true, so the check below passes only if plot_check really returned false.
        bool plot = true;
        ReadOutcome r = capture_run([&] { plot = plot_check(); });
        EXPECT_EQ(r.fatal, "") << c.name;
        EXPECT_FALSE(plot) << c.name;
        EXPECT_EQ(r.warnings, *c.warning ? std::vector<std::string>{c.warning}
                                         : std::vector<std::string>{})
            << c.name;
        // SetUp itself assigns only the file names in opt. A leftover noplot could let the
        // zero-step case pass for the wrong reason, as it expects the same silent false.
        opt.noplot = 0;
    }
}

// Clashes with the result table or gnuplot file are worded "plot file", while a clash with the
// input carries the message of check_output_file. For a directory /tmp/x the third case names
// /tmp/x/../x/rc.gnu, which must match /tmp/x/rc.gnu although neither can be opened yet.
TEST_F(PlotCheck, PlotFilesMustNotOverwriteTheFilesOfTheRun)
{
    const std::string overwrites_input = "' would overwrite the input file '" + opt.infile + "'";
    struct Case {
        std::string file, mfile, fatal;
    } cases[] = {
        {dir_ + "/rc.out", dir_ + "/rc-margin.png",
         "plot file '" + dir_ + "/rc.out' would overwrite '" + opt.outfile + "'"},
        // The input under another name.
        {dir_ + "/./rc.kes", dir_ + "/rc-margin.png",
         "output file '" + dir_ + "/./rc.kes" + overwrites_input},
        // The gnuplot file does not exist yet.
        {dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1) + "/rc.gnu", dir_ + "/rc-margin.png",
         "plot file '" + dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1) +
             "/rc.gnu' would overwrite '" + opt.gnufile + "'"},
        // The margin plot too.
        {dir_ + "/rc.png", opt.infile, "output file '" + opt.infile + overwrites_input},
    };
    for (const Case &c : cases) {
        circ.gnufile = {c.file};
        circ.gnumfile = {c.mfile};
        EXPECT_EQ(capture_run([] { plot_check(); }).fatal, c.fatal) << c.file;
    }
    // A screen terminal writes no file, whatever its name entries hold.
    circ.gnuterm = {3};
    // gnumfile still holds the input from the last case, so both entries name a protected file
    // here.
    circ.gnufile = {opt.infile};
    EXPECT_EQ(capture_run([] { plot_check(); }).fatal, "");

    // A gnuplot file that is the result table.
    circ.gnuterm = {0};
    circ.gnufile = {dir_ + "/rc.png"};
    // The spelling differs from opt.outfile, so comparing the text would miss the clash. gnumfile
    // still names the input, so the expected message also requires this check to come before that
    // of the margin plot.
    opt.gnufile = dir_ + "/./rc.out";
    EXPECT_EQ(capture_run([] { plot_check(); }).fatal,
              "the gnuplot file would overwrite the result table '" + opt.outfile + "'");
}

}  // namespace
