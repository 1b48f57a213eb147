// The check of a run's plot before it computes.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "circuit/circuit.h"
#include "common/options.h"
#include "reader_harness.h"
#include "report/plot_terminals.h"
#include "report_support.h"

namespace {

// plot_check on a run in a scratch directory with its files rc.kes (input,
// existing) and rc.out (result table, open and so existing).
class PlotCheck : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = testing::TempDir() + "kes_plot_check_" + std::to_string(getpid());
        mkdir(dir_.c_str(), 0755);
        opt.infile = dir_ + "/rc.kes";
        opt.outfile = dir_ + "/rc.out";
        opt.gnufile = dir_ + "/rc.gnu";
        std::ofstream(opt.infile) << "r r1 1k a gnd\n";
        std::ofstream(opt.outfile) << "";
        reset_with_terminals(dir_ + "/rc");
        ASSERT_EQ(read_text("gnuterm png\n").fatal, "");
        circ.fsteps = 10;
        circ.ncols = 3;
    }
    void TearDown() override
    {
        opt = Options();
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
        bool plot = true;
        ReadOutcome r = capture_run([&] { plot = plot_check(); });
        EXPECT_EQ(r.fatal, "") << c.name;
        EXPECT_FALSE(plot) << c.name;
        EXPECT_EQ(r.warnings, *c.warning ? std::vector<std::string>{c.warning}
                                         : std::vector<std::string>{})
            << c.name;
        opt.noplot = 0;
    }
}

TEST_F(PlotCheck, PlotFilesMustNotOverwriteTheFilesOfTheRun)
{
    struct Case {
        std::string file, mfile, reported, overwritten;
    } cases[] = {
        {dir_ + "/rc.out", dir_ + "/rc@.png", dir_ + "/rc.out", opt.outfile},
        // The same existing file under another name.
        {dir_ + "/./rc.kes", dir_ + "/rc@.png", dir_ + "/./rc.kes", opt.infile},
        // The gnuplot file does not exist yet.
        {dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1) + "/rc.gnu", dir_ + "/rc@.png",
         dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1) + "/rc.gnu", opt.gnufile},
        // The margin plot too.
        {dir_ + "/rc.png", opt.infile, opt.infile, opt.infile},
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
    circ.gnufile = {opt.infile};
    EXPECT_EQ(capture_run([] { plot_check(); }).fatal, "");

    // A gnuplot file that is the result table.
    circ.gnuterm = {0};
    circ.gnufile = {dir_ + "/rc.png"};
    opt.gnufile = dir_ + "/./rc.out";
    EXPECT_EQ(capture_run([] { plot_check(); }).fatal,
              "the gnuplot file would overwrite the result table '" + opt.outfile + "'");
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
