// Whole runs with `margin plot`: the data file of every searched op-amp,
// the margin plot file with its items, arrows and terminal lines, gnuplot
// started on it through the shell with the file name quoted, and margin
// files that would overwrite a file of the run refused before anything is
// written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "scratch_dir.h"

namespace {

// Runs kes with `args` in the scratch directory, with the shipped settings
// but `gnucommand` as the plot command; returns the exit status.
int run_kes(const ScratchDir &dir, const std::string &args, const std::string &gnucommand)
{
    const std::string data = std::string(KES_SOURCE_DIR) + "/data";
    dir.write("gnucommand", "gnucommand " + gnucommand + "\n");
    const std::string cmd = "cd '" + dir.path() + "' && grep -v '^gnucommand' '" + data +
                            "/kes.ini' > kes.ini && cat gnucommand >> kes.ini && ZEMLO_DIR='" +
                            data + "' '" + KES_BINARY + "' --noprogress " + args +
                            " > stdout 2> stderr";
    const int st = system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream s(text);
    std::string l;
    while (std::getline(s, l))
        out.push_back(l);
    return out;
}

// The rows "f gain phase" of a margin data file.
std::vector<std::vector<double>> rows(const std::string &text)
{
    std::vector<std::vector<double>> out;
    for (const std::string &l : lines(text)) {
        if (l.empty() || l[0] == '#')
            continue;
        std::istringstream s(l);
        std::vector<double> r(3);
        s >> r[0] >> r[1] >> r[2];
        out.push_back(r);
    }
    return out;
}

const char *const kTwoLoops =
    "# two loops: a follower (op1) and an inverting stage of gain 10 (op2)\n"
    "r r1 1k in p\nop op1 OP27 p out out\n"
    "r r2 1k out m2\nr r3 10k m2 o2\nop op2 OP27 gnd m2 o2\nr rl 10k o2 gnd\n"
    "uinput in 50\nfreq log 10 100M 20\nuoutput o2\nmargin op1 op2 plot\n";

TEST(MarginPlot, DataFilesAndPlotFileOfTwoLoops)
{
    ScratchDir dir;
    dir.write("my amp.kes", kTwoLoops);
    ASSERT_EQ(run_kes(dir, "'my amp'", "cat %s >> plotted"), 0) << dir.read("stderr");

    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        const std::string data = dir.read("my amp.m" + std::to_string(k));
        const std::vector<std::string> l = lines(data);
        ASSERT_GT(l.size(), 12u);
        EXPECT_EQ(l[0].compare(0, 36, "# ZEMLO analog circuit simulation 1."), 0) << l[0];
        EXPECT_EQ(data.find("#\n# op-amp stability data for op-amp 'op" + std::to_string(k + 1) +
                            "' (index " + std::to_string(k) + ")\n#\n# unity gain ("),
                  data.find("#\n# op-amp"));
        EXPECT_NE(data.find("#\n#     Frequency [Hz]            Gain [dB]          Phase [deg]\n#\n"),
                  std::string::npos);
        const auto r = rows(data);
        ASSERT_GT(r.size(), 10u);
        // The walk starts at marg_f0 near 180 degrees and rises in
        // frequency; points below marg_endgain (-20 dB) at its end are left
        // out, so the file ends with the last point at or above it.
        EXPECT_EQ(r[0][0], 0.01);
        EXPECT_NEAR(r[0][2], 180, 1);
        for (size_t i = 1; i < r.size(); i++)
            ASSERT_GT(r[i][0], r[i - 1][0]) << "row " << i;
        EXPECT_GE(r.back()[1], -20);
        EXPECT_LT(r.back()[1], 0);
    }
    // One crossing each: op1 near 7.28 MHz, op2 (feedback 1/11) near 727 kHz.
    EXPECT_NE(dir.read("my amp.m0").find(" at 7.28144 MHz : phase = +65.530 degrees\n"),
              std::string::npos);
    EXPECT_NE(dir.read("my amp.m1").find(" at 726.524 kHz : phase = +87.40"), std::string::npos);

    const std::string plot = dir.read("my amp.mgn");
    const std::string head = "reset\nset encoding utf8\nset logscale x\nset xrange[0.01:";
    EXPECT_EQ(plot.compare(0, head.size(), head), 0) << plot;
    EXPECT_NE(plot.find("set multiplot title 'Op-amp stability ''my amp'''\n"), std::string::npos)
        << plot;
    // Each crossing: a dashed line at its frequency in both panels and, in
    // the phase panel, its margin and frequency written at its point.
    for (const char *mark : {"set arrow from 7.28144e+06, graph 0 to 7.28144e+06, graph 1 nohead",
                             "set arrow from 726524, graph 0 to 726524, graph 1 nohead"}) {
        const size_t first = plot.find(mark);
        ASSERT_NE(first, std::string::npos) << mark << plot;
        EXPECT_NE(plot.find(mark, first + 1), std::string::npos) << mark;
    }
    EXPECT_NE(plot.find("set label 1 'op1: PM +65.53° at 7.28144 MHz' at 7.28144e+06, 65.53"),
              std::string::npos)
        << plot;
    EXPECT_NE(plot.find("set label 2 'op2: PM +87.40° at 726.524 kHz' at 726524, 87.4"),
              std::string::npos)
        << plot;
    EXPECT_NE(plot.find("set yrange [-5:185]\nset ytics 45\n"), std::string::npos) << plot;
    EXPECT_NE(plot.find("set terminal pngcairo"), std::string::npos);
    EXPECT_NE(plot.find("\nset output 'my amp-margin.png'\nset multiplot"), std::string::npos)
        << plot;
    EXPECT_NE(plot.find("plot\\\n"
                        "'my amp.m0' using 1:2 title 'op1 gain [dB]' w l lt 1 lw 2,\\\n"
                        "'my amp.m1' using 1:2 title 'op2 gain [dB]' w l lt 2 lw 2\n"),
              std::string::npos)
        << plot;
    EXPECT_NE(plot.find("plot\\\n"
                        "'my amp.m0' using 1:3 title 'op1 phase [deg]' w l lt 1 lw 2,\\\n"
                        "'my amp.m1' using 1:3 title 'op2 phase [deg]' w l lt 2 lw 2\n"),
              std::string::npos)
        << plot;
    // gnuplot's command got the file name with its blank as one word; the
    // margin plot comes before the main plot.
    EXPECT_EQ(dir.read("plotted").compare(0, plot.size(), plot), 0);
    EXPECT_NE(dir.read("stdout").find(" calling gnuplot for op-amp stability curve...\n"),
              std::string::npos);
}

TEST(MarginPlot, LoopThatNeverRisesAboveTheEndGainStillGetsAPlotRange)
{
    // A follower whose op-amp has a gain of 0.01 (a library of the test's
    // own, found beside the input): |T| <= 0.01, so the data file holds the
    // start point alone (at 0.01 Hz / 2^34), and the plot spans a decade
    // either side of it.
    ScratchDir dir;
    dir.write("opamp.lib", "name = weak\na0 = 10m\ngbw = 1M\n");
    dir.write("weak.kes", "r r1 1k in p\nop op1 weak p out out\nuinput in 50\n"
                          "freq log 10 1M 4\nuoutput out\nmargin op1 plot\n");
    ASSERT_EQ(run_kes(dir, "weak", "true %s"), 0) << dir.read("stderr");
    const auto r = rows(dir.read("weak.m0"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0][0] / (0.01 / std::pow(2.0, 34)), 1, 1e-9);
    EXPECT_NE(dir.read("weak.mgn").find("set xrange[5.82077e-14:5.82077e-12]\n"), std::string::npos);
    EXPECT_NE(dir.read("stderr").find("failure to locate low frequency limit for op1"),
              std::string::npos);
}

TEST(MarginPlot, MarginFilesThatWouldOverwriteAFileOfTheRunAreRefused)
{
    // With two file arguments the base name is the input's name up to its
    // first dot: the data file of op1 and the plot file of the margins are
    // named like the input file.
    struct Case {
        const char *input;
        const char *victim;
    } cases[] = {{"amp.m0", "amp.m0"}, {"amp.mgn", "amp.mgn"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        ScratchDir dir;
        const std::string text = "r r1 1k in p\nop op1 OP27 p out out\nuinput in 50\n"
                                 "freq log 10 1M 4\nuoutput out\nmargin op1 plot\n";
        dir.write(c.input, text);
        ASSERT_EQ(run_kes(dir, std::string(c.input) + " amp.out", "true %s"), 1);
        EXPECT_NE(dir.read("stderr").find(std::string("*** Error: output file '") + c.victim +
                                          "' would overwrite the input file '" + c.input + "'"),
                  std::string::npos)
            << dir.read("stderr");
        EXPECT_EQ(dir.read(c.input), text);
    }
}

}  // namespace
