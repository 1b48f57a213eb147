// Differential tests against ngspice: every circuit is described once; the
// test writes the kes input and the ngspice netlist from that description,
// runs both programs and compares magnitude and phase at every frequency.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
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

using cd = std::complex<double>;
const double kPi = 3.14159265358979323846;

// Agreement asked for: both programs solve the same linear equations in
// double precision, so they agree to far better than these; kes writes
// ten significant digits.
constexpr double kMagTol = 1e-6;   // relative
constexpr double kPhaseTol = 1e-4; // degrees

// The op-amp model of the test library: single pole, a0 and gbw only.
constexpr double kA0 = 1e5;
constexpr double kGbw = 1e6;

struct Element {
    char kind;                       // r c l m (coupling) t (lossless line) o (lossy line) a (op-amp)
    std::string name;
    std::vector<double> v;           // values; t, o: len z0 c r
    std::vector<std::string> nodes;  // for m the two inductor names
};

struct Description {
    const char *name;
    std::vector<Element> elements;
    char input;                      // u grounded voltage, f floating voltage, i current
    std::vector<std::string> in;     // input terminals
    std::vector<std::string> outputs;
    bool zin;
    double fmin, fmax;
    int per_decade;
};

// Component names: the kind letter and the name ("r1", "l2"; op-amps
// "op1"); ngspice puts its own kind letter in front ("Rr1", "Gop1").
std::string kes_name(const Element &e)
{
    return (e.kind == 'a' ? std::string("op") : std::string(1, e.kind)) + e.name;
}

int decades(const Description &d)
{
    return static_cast<int>(std::lround(std::log10(d.fmax / d.fmin)));
}

std::string kes_input(const Description &d)
{
    std::ostringstream s;
    s << "# " << d.name << "\n";
    for (const Element &e : d.elements) {
        switch (e.kind) {
        case 'r':
        case 'c':
        case 'l':
            s << e.kind << " " << kes_name(e) << " " << num(e.v[0]) << " " << e.nodes[0] << " "
              << e.nodes[1] << "\n";
            break;
        case 'm':
            s << "m " << kes_name(e) << " " << num(e.v[0]) << " l" << e.nodes[0] << " l"
              << e.nodes[1] << "\n";
            break;
        case 't':
        case 'o':
            // The skin-effect corner is put so high that sqrt(f/fg + 1) is
            // exactly 1: ngspice's line has a constant series resistance.
            s << "tr " << kes_name(e) << " " << num(e.v[0]) << " " << num(e.v[1]) << " " << num(e.v[2])
              << " " << num(e.kind == 'o' ? e.v[3] : 0) << " 0 1e300 " << e.nodes[0] << " "
              << e.nodes[1] << " " << e.nodes[2] << " " << e.nodes[3] << "\n";
            break;
        case 'a':
            s << "op " << kes_name(e) << " kestest " << e.nodes[0] << " " << e.nodes[1] << " "
              << e.nodes[2] << "\n";
            break;
        }
    }
    if (d.input == 'i')
        s << "iinput " << d.in[0] << "\n";
    else if (d.input == 'f')
        s << "uinput " << d.in[0] << " " << d.in[1] << " 50\n";
    else
        s << "uinput " << d.in[0] << " 50\n";
    s << "freq log " << num(d.fmin) << " " << num(d.fmax) << " " << decades(d) * d.per_decade
      << "\n";
    if (d.zin)
        s << "zin abs deg\n";
    s << "uoutput";
    for (const std::string &o : d.outputs)
        s << " " << o << ":abs:deg";
    s << "\n";
    return s.str();
}

std::string spice_netlist(const Description &d)
{
    std::ostringstream s;
    s << d.name << "\n";
    for (const Element &e : d.elements) {
        auto n = [&](int i) { return spice_node(e.nodes[i]); };
        std::string name = kes_name(e);
        switch (e.kind) {
        case 'r':
        case 'c':
        case 'l':
            s << static_cast<char>(toupper(e.kind)) << name << " " << n(0) << " " << n(1) << " "
              << num(e.v[0]) << "\n";
            break;
        case 'm':
            s << "K" << name << " Ll" << e.nodes[0] << " Ll" << e.nodes[1] << " " << num(e.v[0])
              << "\n";
            break;
        case 't':
            // Delay of a line of length len: len sqrt(L' C') = len z0 c.
            s << "T" << name << " " << n(0) << " " << n(1) << " " << n(2) << " " << n(3)
              << " Z0=" << num(e.v[1]) << " TD=" << num(e.v[0] * e.v[1] * e.v[2]) << "\n";
            break;
        case 'o':
            s << "O" << name << " " << n(0) << " " << n(1) << " " << n(2) << " " << n(3) << " lm"
              << name << "\n";
            s << ".model lm" << name << " ltra r=" << num(e.v[3]) << " l="
              << num(e.v[1] * e.v[1] * e.v[2]) << " g=0 c=" << num(e.v[2]) << " len=" << num(e.v[0])
              << "\n";
            break;
        case 'a':
            // V_o = A(f) (V_p - V_m) with A = a0 / (1 + j f a0/gbw): a
            // transconductance of 1 S into a0 || 1/(2 pi gbw), and a buffer.
            s << "G" << name << " 0 x_" << name << " " << n(0) << " " << n(1) << " 1\n";
            s << "R" << name << " x_" << name << " 0 " << num(kA0) << "\n";
            s << "C" << name << " x_" << name << " 0 " << num(1 / (2 * kPi * kGbw)) << "\n";
            s << "E" << name << " " << n(2) << " 0 x_" << name << " 0 1\n";
            break;
        }
    }
    if (d.input == 'i')
        s << "Iin 0 " << spice_node(d.in[0]) << " DC 0 AC 1\n";
    else
        s << "Vin " << spice_node(d.in[0]) << " " << spice_node(d.input == 'f' ? d.in[1] : "gnd")
          << " DC 0 AC 1\n";
    s << ".control\nset wr_singlescale\noption numdgt=16\n";
    s << "ac dec " << d.per_decade << " " << num(d.fmin) << " " << num(d.fmax) << "\n";
    s << "wrdata spice.txt";
    if (d.zin)
        s << " vr(" << spice_node(d.in[0]) << ") vi(" << spice_node(d.in[0]) << ")"
          << (d.input == 'f' ? " vr(" + d.in[1] + ") vi(" + d.in[1] + ")" : std::string())
          << (d.input == 'i' ? "" : " real(vin#branch) imag(vin#branch)");
    for (const std::string &o : d.outputs)
        s << " vr(" << o << ") vi(" << o << ")";
    s << "\nquit\n.endc\n.end\n";
    return s.str();
}

std::vector<std::vector<double>> read_rows(const std::string &path, bool skip_header)
{
    std::vector<std::vector<double>> rows;
    std::ifstream f(path);
    std::string line;
    bool first = true;
    while (std::getline(f, line)) {
        if (first && skip_header) {
            first = false;
            if (line.find_first_not_of(" \t0123456789.eE+-") != std::string::npos)
                continue;
        }
        if (line.empty() || line[0] == '#')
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

double phase_diff(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return d;
}

void PrintTo(const Description &d, std::ostream *os)
{
    *os << d.name;
}

class NgspiceDiff : public ::testing::TestWithParam<Description> {};

TEST_P(NgspiceDiff, MagnitudeAndPhaseAgreeAtEveryFrequency)
{
    if (!have_ngspice())
        FAIL() << "ngspice is not installed (scripts/setup.sh installs it)";
    const Description &d = GetParam();
    ScratchDir scratch;
    const std::string dir = scratch.path();
    write_file(dir + "/case.kes", kes_input(d));
    write_file(dir + "/case.cir", spice_netlist(d));
    write_file(dir + "/opamp.lib", kLibrary);

    std::string data = std::string(KES_SOURCE_DIR) + "/data";
    ASSERT_EQ(run(dir, "ZEMLO_DIR='" + data + "' '" + KES_BINARY +
                           "' --perl1 -s 1 case.kes >kes.log 2>&1"),
              0)
        << read_text(dir + "/kes.log") << "\n" << kes_input(d);
    ASSERT_EQ(run(dir, "ngspice -b case.cir >spice.log 2>&1"), 0) << read_text(dir + "/spice.log");

    auto k = read_rows(dir + "/case.out", false);
    auto s = read_rows(dir + "/spice.txt", true);
    int npoints = decades(d) * d.per_decade + 1;
    ASSERT_EQ(static_cast<int>(k.size()), npoints) << read_text(dir + "/case.out");
    ASSERT_EQ(static_cast<int>(s.size()), npoints) << read_text(dir + "/spice.txt");

    for (int i = 0; i < npoints; i++) {
        const auto &kr = k[i];
        const auto &sr = s[i];
        double f = kr[0];
        ASSERT_NEAR(sr[0] / f, 1, 1e-9) << "frequency of point " << i;
        size_t kc = 1, sc = 1;
        auto compare = [&](cd want, const std::string &what) {
            double mag = kr[kc], deg = kr[kc + 1];
            kc += 2;
            EXPECT_NEAR(mag / std::abs(want), 1, kMagTol) << what << " at " << f << " Hz";
            EXPECT_NEAR(phase_diff(deg, std::arg(want) * 180 / kPi), 0, kPhaseTol)
                << what << " at " << f << " Hz";
        };
        // ngspice columns: the input terminals and current (with zin),
        // then the outputs; kes columns: the outputs, then zin.
        cd zin;
        if (d.zin) {
            cd v(sr[sc], sr[sc + 1]);
            sc += 2;
            if (d.input == 'f') {
                v -= cd(sr[sc], sr[sc + 1]);
                sc += 2;
            }
            // ngspice counts the current of a voltage source from + through
            // the source; a current input is 1 A into the node.
            cd i = 1;
            if (d.input != 'i') {
                i = cd(-sr[sc], -sr[sc + 1]);
                sc += 2;
            }
            zin = v / i;
        }
        for (const std::string &o : d.outputs) {
            cd v(sr[sc], sr[sc + 1]);
            sc += 2;
            compare(v, "V(" + o + ")");
        }
        if (d.zin)
            compare(zin, "zin");
    }
}

const Description kCircuits[] = {
    {"rc_lowpass",
     {{'r', "1", {1e3}, {"in", "out"}}, {'c', "1", {100e-9}, {"out", "gnd"}}},
     'u', {"in"}, {"out"}, true, 10, 1e6, 10},
    {"rlc_bandpass",
     {{'r', "s", {50}, {"in", "a"}},
      {'l', "1", {10e-3}, {"a", "b"}},
      {'c', "1", {1e-6}, {"b", "out"}},
      {'r', "l", {100}, {"out", "gnd"}},
      {'c', "p", {10e-9}, {"out", "gnd"}}},
     'u', {"in"}, {"out", "b"}, true, 10, 1e6, 20},
    {"coupled_inductors",
     {{'r', "s", {10}, {"in", "p"}},
      {'l', "1", {1e-3}, {"p", "gnd"}},
      {'l', "2", {4e-3}, {"s", "gnd"}},
      {'m', "12", {0.9}, {"1", "2"}},
      {'r', "l", {1e3}, {"s", "gnd"}},
      {'c', "l", {1e-9}, {"s", "gnd"}}},
     'u', {"in"}, {"s", "p"}, true, 100, 1e7, 10},
    {"lossless_line_mismatched",
     {{'r', "s", {50}, {"in", "a"}},
      {'t', "1", {2, 50, 100e-12}, {"a", "gnd", "b", "gnd"}},
      {'r', "l", {200}, {"b", "gnd"}},
      {'c', "l", {10e-12}, {"b", "gnd"}}},
     'u', {"in"}, {"a", "b"}, true, 1e5, 1e9, 10},
    {"lossy_line",
     {{'r', "s", {50}, {"in", "a"}},
      {'o', "1", {3, 75, 67e-12, 2.0}, {"a", "gnd", "b", "gnd"}},
      {'r', "l", {75}, {"b", "gnd"}}},
     'u', {"in"}, {"a", "b"}, true, 1e4, 1e9, 10},
    {"long_lossy_cable",
     // Attenuation up to Re(gl) = 20 at the top: the stamp for strongly
     // attenuating lines.
     {{'r', "s", {50}, {"in", "a"}},
      {'o', "1", {100, 50, 100e-12, 20.0}, {"a", "gnd", "b", "gnd"}},
      {'r', "l", {50}, {"b", "gnd"}}},
     'u', {"in"}, {"a", "b"}, true, 1e3, 1e9, 10},
    {"current_into_parallel_rlc",
     {{'r', "p", {1e3}, {"in", "gnd"}},
      {'l', "p", {1e-3}, {"in", "gnd"}},
      {'c', "p", {1e-9}, {"in", "gnd"}},
      {'r', "s", {100}, {"in", "out"}},
      {'c', "s", {1e-9}, {"out", "gnd"}}},
     'i', {"in"}, {"in", "out"}, true, 1e3, 1e7, 20},
    {"floating_input_bridge",
     {{'r', "1", {1e3}, {"p", "a"}},
      {'r', "2", {2.2e3}, {"a", "n"}},
      {'c', "1", {47e-9}, {"p", "b"}},
      {'r', "3", {3.3e3}, {"b", "n"}},
      {'r', "4", {10e3}, {"a", "b"}},
      {'r', "g", {1e6}, {"n", "gnd"}}},
     'f', {"p", "n"}, {"a", "b"}, true, 10, 1e6, 10},
    {"opamp_inverting_amplifier",
     {{'r', "1", {1e3}, {"in", "m"}},
      {'r', "2", {10e3}, {"m", "out"}},
      {'c', "2", {1e-9}, {"m", "out"}},
      {'a', "1", {}, {"gnd", "m", "out"}},
      {'r', "l", {2e3}, {"out", "gnd"}}},
     'u', {"in"}, {"out", "m"}, true, 10, 1e7, 10},
    {"opamp_sallen_key_lowpass",
     {{'r', "1", {10e3}, {"in", "a"}},
      {'r', "2", {10e3}, {"a", "b"}},
      {'c', "1", {22e-9}, {"a", "out"}},
      {'c', "2", {10e-9}, {"b", "gnd"}},
      {'a', "1", {}, {"b", "out", "out"}}},
     'u', {"in"}, {"out"}, false, 10, 1e6, 10},
    {"opamp_noninverting_with_current_input",
     {{'r', "s", {10e3}, {"in", "gnd"}},
      {'r', "f", {9e3}, {"out", "m"}},
      {'r', "g", {1e3}, {"m", "gnd"}},
      {'a', "1", {}, {"in", "m", "out"}}},
     'i', {"in"}, {"out"}, true, 10, 1e6, 10},
};

std::string case_name(const ::testing::TestParamInfo<Description> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Circuits, NgspiceDiff, ::testing::ValuesIn(kCircuits), case_name);

}  // namespace
