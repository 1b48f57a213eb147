// Differential tests of the noise analysis against ngspice's .noise: every
// circuit is described once; the test writes the kes input and the ngspice
// netlist from that description, runs both programs and compares the
// density of every noise source and of the total at every frequency, at the
// output or referred to the input.
//
// The op-amps are the single-pole model of the test library with white
// noise (the 1/f corners set to 0 by override on the op line).  ngspice has
// no op-amp noise of its own, so its netlist builds each op-amp noise source
// from a resistor whose thermal noise equals the source's density: a
// voltage source (E) in series with the + input driven by the noise voltage
// of R = un^2/(4kT), and current sources (G, 1 uS) into each input driven by
// R = in^2/(4kT (1 uS)^2).  Every other resistor of the op-amp model is
// noiseless.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ngspice_support.h"
#include "scratch_dir.h"

namespace {

using namespace ngspice_support;

const double kPi = 3.14159265358979323846;

// The two programs differ in Boltzmann's constant (this program takes
// 1.38066e-23 J/K, ngspice the CODATA value 1.38064852e-23 J/K): a relative
// difference of 8e-6 in power, 4e-6 in density.  Everything else is the
// same linear algebra in double precision, and kes writes ten digits.
constexpr double kTol = 1e-4;  // relative, on densities

// Temperature of both runs, degrees C: kes counts from 273.16 K, ngspice
// from 273.15 K.
constexpr double kTemperature = 40;
const double kFourKT = 4 * 1.38066e-23 * (273.16 + kTemperature);

// The op-amp model of the test library.
constexpr double kA0 = 1e5, kGbw = 1e6, kUn = 3e-9, kIn = 0.4e-12, kGm = 1e-6;

struct Element {
    char kind;                       // r c a (op-amp)
    std::string name;                // after the kind: "r" "1" is r1, "a" "1" op1
    double value;                    // r, c
    std::vector<std::string> nodes;  // two, or p m o for an op-amp
};

struct Description {
    const char *name;
    std::vector<Element> elements;
    char input;       // u: voltage source of 0 Ohm, i: current source (1e15 Ohm in kes)
    std::string in;   // input node
    std::string out;  // noise output node
    bool referred;
    double fmin, fmax;
    int per_decade;
};

// Component names: the kind letter and the name ("r1", op-amps "op1");
// ngspice puts its own kind letter in front ("Rr1").
std::string kes_name(const Element &e)
{
    return (e.kind == 'a' ? std::string("op") : std::string(1, e.kind)) + e.name;
}

int decades(const Description &d)
{
    return static_cast<int>(std::lround(std::log10(d.fmax / d.fmin)));
}

// One noise source as kes writes its column and ngspice names its
// spectrum: resistors in order, then per op-amp its voltage noise and the
// current noises of the inputs not at ground.
struct Source {
    std::string what;    // for messages
    std::string vector;  // ngspice output-noise vector
};

std::vector<Source> sources(const Description &d)
{
    std::vector<Source> s;
    for (const Element &e : d.elements)
        if (e.kind == 'r')
            s.push_back({"R(" + kes_name(e) + ")", "onoise_r" + kes_name(e)});
    for (const Element &e : d.elements) {
        if (e.kind != 'a')
            continue;
        const std::string o = kes_name(e);
        s.push_back({"OP:U (" + o + ")", "onoise_rxu_" + o});
        if (e.nodes[0] != "gnd")
            s.push_back({"OP:I+ (" + o + ")", "onoise_rxp_" + o});
        if (e.nodes[1] != "gnd")
            s.push_back({"OP:I- (" + o + ")", "onoise_rxm_" + o});
    }
    return s;
}

std::string kes_input(const Description &d)
{
    std::ostringstream s;
    s << "# " << d.name << "\n";
    for (const Element &e : d.elements) {
        if (e.kind == 'a')
            s << "op " << kes_name(e) << " kestest " << e.nodes[0] << " " << e.nodes[1] << " "
              << e.nodes[2] << " uc=0 ic=0\n";
        else
            s << e.kind << " " << kes_name(e) << " " << num(e.value) << " " << e.nodes[0] << " "
              << e.nodes[1] << "\n";
    }
    if (d.input == 'i')
        s << "iinput " << d.in << " 1e15\n";
    else
        s << "uinput " << d.in << " 0\n";
    s << "freq log " << num(d.fmin) << " " << num(d.fmax) << " " << decades(d) * d.per_decade
      << "\n";
    s << (d.referred ? "inputnoise " : "noise ") << d.out << " all sum\n";
    return s.str();
}

std::string spice_netlist(const Description &d)
{
    std::ostringstream s;
    s << d.name << "\n";
    for (const Element &e : d.elements) {
        auto n = [&](int i) { return spice_node(e.nodes[i]); };
        if (e.kind == 'r' || e.kind == 'c') {
            s << static_cast<char>(toupper(e.kind)) << kes_name(e) << " " << n(0) << " " << n(1) << " "
              << num(e.value) << "\n";
            continue;
        }
        const std::string o = kes_name(e);
        // Voltage noise in series with the + input.
        s << "Eu_" << o << " pi_" << o << " " << n(0) << " xu_" << o << " 0 1\n";
        s << "Rxu_" << o << " xu_" << o << " 0 " << num(kUn * kUn / kFourKT) << "\n";
        // Current noise into each input that is not at ground.
        const double ri = kIn * kIn / (kFourKT * kGm * kGm);
        if (e.nodes[0] != "gnd") {
            s << "Gp_" << o << " " << n(0) << " 0 xp_" << o << " 0 " << num(kGm) << "\n";
            s << "Rxp_" << o << " xp_" << o << " 0 " << num(ri) << "\n";
        }
        if (e.nodes[1] != "gnd") {
            s << "Gm_" << o << " " << n(1) << " 0 xm_" << o << " 0 " << num(kGm) << "\n";
            s << "Rxm_" << o << " xm_" << o << " 0 " << num(ri) << "\n";
        }
        // V_o = A(f) (V_p - V_m), A = a0 / (1 + j f a0/gbw): 1 S into
        // a0 || 1/(2 pi gbw), buffered; the model's resistor is noiseless.
        s << "G_" << o << " 0 x_" << o << " pi_" << o << " " << n(1) << " 1\n";
        s << "Ra_" << o << " x_" << o << " 0 " << num(kA0) << " noisy=0\n";
        s << "Ca_" << o << " x_" << o << " 0 " << num(1 / (2 * kPi * kGbw)) << "\n";
        s << "E_" << o << " " << n(2) << " 0 x_" << o << " 0 1\n";
    }
    if (d.input == 'i')
        s << "Iin 0 " << spice_node(d.in) << " DC 0 AC 1\n";
    else
        s << "Vin " << spice_node(d.in) << " 0 DC 0 AC 1\n";
    s << ".options temp=" << num(kTemperature + 0.01) << "\n";
    s << ".control\nset wr_singlescale\noption numdgt=16\n";
    s << "noise v(" << spice_node(d.out) << ") " << (d.input == 'i' ? "Iin" : "Vin") << " dec "
      << d.per_decade << " " << num(d.fmin) << " " << num(d.fmax) << " 1\n";
    s << "setplot noise1\nwrdata spice.txt onoise_spectrum inoise_spectrum";
    for (const Source &src : sources(d))
        s << " " << src.vector;
    s << "\nquit\n.endc\n.end\n";
    return s.str();
}

std::vector<std::vector<double>> read_rows(const std::string &path)
{
    std::vector<std::vector<double>> rows;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#' ||
            line.find_first_not_of(" \t0123456789.eE+-") != std::string::npos)
            continue;
        std::istringstream s(line);
        std::vector<double> row;
        double x;
        while (s >> x)
            row.push_back(x);
        if (!row.empty())
            rows.push_back(row);
    }
    return rows;
}

// The shipped settings with the temperature of these tests.
std::string settings()
{
    std::istringstream s(read_text(std::string(KES_SOURCE_DIR) + "/data/kes.ini"));
    std::string line, out;
    while (std::getline(s, line))
        out += (line.compare(0, 12, "temperature ") == 0 ? "temperature " + num(kTemperature)
                                                          : line) +
               "\n";
    return out;
}

void PrintTo(const Description &d, std::ostream *os)
{
    *os << d.name;
}

class NgspiceNoise : public ::testing::TestWithParam<Description> {};

TEST_P(NgspiceNoise, EverySourceAndTheSumAgreeAtEveryFrequency)
{
    if (!have_ngspice())
        FAIL() << "ngspice is not installed (scripts/setup.sh installs it)";
    const Description &d = GetParam();
    ScratchDir scratch;
    const std::string dir = scratch.path();
    write_file(dir + "/case.kes", kes_input(d));
    write_file(dir + "/case.cir", spice_netlist(d));
    write_file(dir + "/opamp.lib", kLibrary);
    write_file(dir + "/kes.ini", settings());

    std::string data = std::string(KES_SOURCE_DIR) + "/data";
    ASSERT_EQ(run(dir, "ZEMLO_DIR='" + data + "' '" + KES_BINARY +
                           "' --perl1 -s 1 -f kes.ini case.kes >kes.log 2>&1"),
              0)
        << read_text(dir + "/kes.log") << "\n" << kes_input(d);
    ASSERT_EQ(run(dir, "ngspice -b case.cir >spice.log 2>&1"), 0) << read_text(dir + "/spice.log");

    auto k = read_rows(dir + "/case.out");
    auto s = read_rows(dir + "/spice.txt");
    const std::vector<Source> src = sources(d);
    int npoints = decades(d) * d.per_decade + 1;
    ASSERT_EQ(static_cast<int>(k.size()), npoints) << read_text(dir + "/case.out");
    ASSERT_EQ(static_cast<int>(s.size()), npoints) << read_text(dir + "/spice.txt");

    for (int i = 0; i < npoints; i++) {
        const auto &kr = k[i];
        const auto &sr = s[i];
        ASSERT_EQ(kr.size(), src.size() + 2);
        ASSERT_EQ(sr.size(), src.size() + 3);
        double f = kr[0];
        ASSERT_NEAR(sr[0] / f, 1, 1e-9) << "frequency of point " << i;
        // ngspice refers its total to the input; the single sources are
        // referred by the same gain.
        double refer = d.referred ? sr[2] / sr[1] : 1;
        for (size_t j = 0; j < src.size(); j++) {
            // A source that an ideal op-amp output shorts contributes
            // nothing in either program, up to rounding.
            double want = sr[3 + j] * refer, got = kr[1 + j];
            if (want < 1e-12 * kr.back()) {
                EXPECT_LT(got, 1e-12 * kr.back()) << src[j].what << " at " << f << " Hz";
                continue;
            }
            EXPECT_NEAR(got / want, 1, kTol) << src[j].what << " at " << f << " Hz";
        }
        EXPECT_NEAR(kr.back() / (d.referred ? sr[2] : sr[1]), 1, kTol) << "sum at " << f << " Hz";
    }
}

const Description kCircuits[] = {
    {"resistor_ladder_voltage_input",
     {{'r', "1", 1e3, {"in", "a"}},
      {'r', "2", 3e3, {"a", "gnd"}},
      {'r', "3", 2.2e3, {"a", "b"}},
      {'r', "4", 4.7e3, {"b", "gnd"}}},
     'u', "in", "b", false, 10, 1e5, 2},
    {"resistor_bridge_current_input",
     {{'r', "1", 1e3, {"in", "a"}},
      {'r', "2", 2.2e3, {"in", "b"}},
      {'r', "3", 3.3e3, {"a", "gnd"}},
      {'r', "4", 4.7e3, {"b", "gnd"}},
      {'r', "5", 10e3, {"a", "b"}}},
     'i', "in", "b", false, 10, 1e5, 2},
    {"rc_ladder_referred_to_the_input",
     {{'r', "1", 10e3, {"in", "a"}},
      {'c', "1", 10e-9, {"a", "gnd"}},
      {'r', "2", 10e3, {"a", "b"}},
      {'c', "2", 10e-9, {"b", "gnd"}},
      {'r', "3", 100e3, {"b", "gnd"}}},
     'u', "in", "b", true, 10, 1e6, 10},
    {"opamp_inverting_amplifier",
     {{'r', "1", 1e3, {"in", "m"}},
      {'r', "2", 10e3, {"m", "out"}},
      {'c', "2", 1e-9, {"m", "out"}},
      {'a', "1", 0, {"gnd", "m", "out"}},
      {'r', "l", 2e3, {"out", "gnd"}}},
     'u', "in", "out", false, 10, 1e7, 10},
    {"opamp_noninverting_referred_to_the_input",
     {{'r', "s", 10e3, {"in", "p"}},
      {'r', "f", 9e3, {"out", "m"}},
      {'r', "g", 1e3, {"m", "gnd"}},
      {'c', "f", 100e-12, {"out", "m"}},
      {'a', "1", 0, {"p", "m", "out"}}},
     'u', "in", "out", true, 10, 1e7, 10},
    {"two_opamp_stages_current_input_referred",
     {{'r', "s", 10e3, {"in", "gnd"}},
      {'a', "1", 0, {"in", "o1", "o1"}},
      {'r', "1", 1e3, {"o1", "m2"}},
      {'r', "2", 10e3, {"m2", "o2"}},
      {'a', "2", 0, {"gnd", "m2", "o2"}}},
     'i', "in", "o2", true, 10, 1e6, 5},
};

std::string case_name(const ::testing::TestParamInfo<Description> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Circuits, NgspiceNoise, ::testing::ValuesIn(kCircuits), case_name);

}  // namespace
