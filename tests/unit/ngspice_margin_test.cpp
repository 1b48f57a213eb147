// Phase margins against ngspice: the loop of the op-amp under test is
// broken the way the program breaks it (its output held at 1 V by an AC
// source, the signal source replaced by its impedance), every op-amp is
// rebuilt as an equivalent linear network, and ngspice's AC solution at the
// crossing frequency the program found gives the loop gain T = A (V+ - V-)
// there: its magnitude must be 1 and its phase the reported margin.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/margin.h"
#include "ngspice_support.h"
#include "reader_harness.h"
#include "run/setup_count.h"
#include "scratch_dir.h"

namespace {

using namespace ngspice_support;
using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// The program's crossing lies within marg_fprec = 1e-6 of the true one,
// where the gain of these loops differs from 0 dB by at most about 2e-5 dB.
// The phase is compared at the same frequency: both programs solve the same
// linear equations, so only rounding separates them.
constexpr double kGainTol = 1e-4;    // dB
constexpr double kPhaseTol = 1e-4;   // degrees

// Two-pole op-amp model: a0 / (1 + j f a0/gbw) / (1 + j f/fp).
constexpr double kA0 = 2e5, kGbw = 10e6, kFp = 25e6;

const char *const kModel = "name = twopole\na0 = 200k\ngbw = 10M\npole = 25M\n";

struct Opamp {
    std::string name, p, m, o;
};

struct Case {
    const char *name;
    std::string passive;        // the same lines for both programs: "r name value n1 n2", "c ..."
    std::vector<Opamp> opamps;
    std::string input;          // node of the voltage input, source impedance 50 Ohm
};

// A passive line "r r1 1k in m" in ngspice's form.
std::string spice_line(const std::string &line)
{
    std::istringstream s(line);
    std::string kind, name, value, n1, n2;
    s >> kind >> name >> value >> n1 >> n2;
    return static_cast<char>(toupper(kind[0])) + name + " " + spice_node(n1) + " " +
           spice_node(n2) + " " + value + "\n";
}

// The op-amp as a linear network: a transconductance of 1 S into a0 ||
// 1/(2 pi gbw) (node x1_), a buffer into 1 Ohm || 1/(2 pi fp) (node x2_).
// The op-amp under test drives nothing; the others drive their output
// through an ideal buffer.
std::string spice_opamp(const Opamp &o, bool under_test)
{
    const std::string &n = o.name;
    std::string s = "G" + n + " 0 x1_" + n + " " + spice_node(o.p) + " " + spice_node(o.m) + " 1\n";
    s += "R1" + n + " x1_" + n + " 0 " + num(kA0) + "\n";
    s += "C1" + n + " x1_" + n + " 0 " + num(1 / (2 * kPi * kGbw)) + "\n";
    s += "E1" + n + " y_" + n + " 0 x1_" + n + " 0 1\n";
    s += "R2" + n + " y_" + n + " x2_" + n + " 1\n";
    s += "C2" + n + " x2_" + n + " 0 " + num(1 / (2 * kPi * kFp)) + "\n";
    if (under_test)
        s += "Vbreak " + spice_node(o.o) + " 0 DC 0 AC 1\n";
    else
        s += "E2" + n + " " + spice_node(o.o) + " 0 x2_" + n + " 0 1\n";
    return s;
}

// The program's crossings of op-amp k's loop, at full precision.
std::vector<MarginPoint> kes_crossings(const Case &c, int k, std::string &fatal)
{
    std::string text = c.passive;
    for (const Opamp &o : c.opamps)
        text += "op " + o.name + " twopole " + o.p + " " + o.m + " " + o.o + "\n";
    text += "uinput " + c.input + " 50\nfreq log 10 1M 10\nuoutput " + c.opamps[0].o +
            "\nmargin all\n";
    reset_run(kModel);
    MarginResult r;
    ReadOutcome out = capture_run([&] {
        readfile_text(text);
        opt.perl1 = 1;
        setup_count();
        r = margin(k, false);
    });
    fatal = out.fatal;
    return r.cross;
}

// ngspice's T = V(x2_) of op-amp k at frequency f.
cd spice_loop_gain(const ScratchDir &dir, const Case &c, int k, double f)
{
    std::string net = std::string(c.name) + "\n";
    std::istringstream lines(c.passive);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            net += spice_line(line);
    for (size_t i = 0; i < c.opamps.size(); i++)
        net += spice_opamp(c.opamps[i], static_cast<int>(i) == k);
    net += "Rsource " + spice_node(c.input) + " 0 50\n";
    net += ".control\nset wr_singlescale\noption numdgt=16\nac lin 1 " + num(f) + " " + num(f) +
           "\nwrdata spice.txt vr(x2_" + c.opamps[k].name + ") vi(x2_" + c.opamps[k].name +
           ")\nquit\n.endc\n.end\n";
    write_file(dir.file("case.cir"), net);
    if (run(dir.path(), "ngspice -b case.cir >spice.log 2>&1") != 0) {
        ADD_FAILURE() << dir.read("spice.log");
        return 0;
    }
    std::istringstream row(dir.read("spice.txt"));
    std::string first;
    std::getline(row, first);
    if (first.find_first_not_of(" \t0123456789.eE+-") != std::string::npos)
        std::getline(row, first);
    std::istringstream values(first);
    double freq = 0, re = 0, im = 0;
    values >> freq >> re >> im;
    EXPECT_NEAR(freq / f, 1, 1e-12);
    return {re, im};
}

TEST(NgspiceMargin, LoopGainAtTheCrossingIsOneWithTheReportedPhase)
{
    if (!have_ngspice())
        FAIL() << "ngspice is not installed (scripts/setup.sh installs it)";
    const Case cases[] = {
        // Inverting amplifier with a feedback capacitor, driving 10 nF
        // through 50 Ohm (a margin near 47 degrees).
        {"inverting_capacitive_load",
         "r r1 1k in m\nr r2 10k m out\nc c2 10p m out\nr ro 50 o out\nc cl 10n out gnd\n"
         "r rl 2k out gnd\n",
         {{"op1", "gnd", "m", "o"}},
         "in"},
        // A composite amplifier: op1 drives op2, a follower; the outer
        // feedback from op2's output closes a loop through both, so each
        // op-amp's loop contains the other.
        {"composite",
         "r r1 1k fb gnd\nr r2 9k o2 fb\nr rc 1k a p2\nc cc 100p p2 gnd\nr rl 1k o2 gnd\n"
         "r rin 1k in p1\n",
         {{"op1", "p1", "fb", "a"}, {"op2", "p2", "o2", "o2"}},
         "in"},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        for (size_t k = 0; k < c.opamps.size(); k++) {
            SCOPED_TRACE(std::string(c.name) + " " + c.opamps[k].name);
            std::string fatal;
            const std::vector<MarginPoint> cross = kes_crossings(c, static_cast<int>(k), fatal);
            ASSERT_EQ(fatal, "");
            ASSERT_FALSE(cross.empty());
            for (const MarginPoint &x : cross) {
                const cd t = spice_loop_gain(dir, c, static_cast<int>(k), x.f);
                EXPECT_NEAR(20 * std::log10(std::abs(t)), 0, kGainTol) << "at " << x.f << " Hz";
                // The reported margin is the tracked phase; ngspice gives it
                // modulo 360 degrees.
                double d = std::fmod(x.phase - std::arg(t) * 180 / kPi, 360.0);
                if (d > 180)
                    d -= 360;
                if (d < -180)
                    d += 360;
                EXPECT_NEAR(d, 0, kPhaseTol) << "at " << x.f << " Hz, margin " << x.phase;
            }
        }
    }
}

}  // namespace
