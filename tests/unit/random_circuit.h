// Random linear circuits for testing the solver: resistors, capacitors,
// 0805 chip capacitors, coils with couplings, lossless lines and op-amps,
// with values spread over many decades, driven by a grounded, floating or
// current input.  Each circuit is written as a kes input (all node voltages
// as real and imaginary columns) and as an ngspice netlist that solves the
// same circuit one frequency at a time.
#pragma once

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ngspice_support.h"

namespace random_circuit {

using ngspice_support::num;
using ngspice_support::spice_node;

// Op-amps of the test library: single-pole models from a slow, low-gain
// one to near-ideal ones with a gain of 1e9, where the rows of the matrix
// hold entries nine decades apart.
struct OpAmpType {
    const char *name;
    double a0, gbw;
};
inline const OpAmpType kOpAmps[] = {
    {"slow", 1.2e4, 1.5e6},
    {"plain", 1e5, 1e6},
    {"fast", 1.8e6, 8e6},
    {"ideal", 1e9, 1e15},
    // Only in circuits with near-ideal op-amps (Generator's near_ideal).
    {"ideal12", 1e12, 1e18},
    {"ideal15", 1e15, 1e21},
};
// The types a plain generator picks from: the first four.
constexpr int kPlainTypes = 4;

inline std::string library()
{
    std::ostringstream s;
    for (const OpAmpType &o : kOpAmps)
        s << "name = " << o.name << "\na0 = " << num(o.a0) << "\ngbw = " << num(o.gbw)
          << "\nun = 3n\nuc = 3\nin = 0.4p\nic = 100\numax = 12\nimax = 20m\nsr = 1M\n";
    return s.str();
}

struct Element {
    char kind;  // r c k (0805 capacitor) l m (coupling) t (lossless line) a (op-amp)
    std::string name;
    std::vector<double> v;           // value; m: k; t: len z0 c
    std::vector<std::string> nodes;  // m: the names of the two coils; a: + - out
    int type = 0;                    // a: index into kOpAmps
};

struct Circuit {
    std::vector<Element> elements;
    std::vector<std::string> nodes;  // every node but ground
    char input = 'u';                // u grounded voltage, f floating voltage, i current
    std::vector<std::string> in;
    double fmin = 1, fmax = 1e6;
    int steps = 20;

    // The sweep frequencies as kes computes them: log-spaced from fmin.
    std::vector<double> frequencies() const
    {
        std::vector<double> f;
        double step = (std::log(fmax) - std::log(fmin)) / steps, x = std::log(fmin);
        for (int i = 0; i <= steps; i++, x += step)
            f.push_back(std::exp(x));
        return f;
    }
};

// Values of the 0805 capacitor model: series resistance
// exp(ra ln C + rb), extra capacitance c, series inductance l.
struct C0805 {
    double ra, rb, c, l;
};

class Generator {
public:
    // With `near_ideal`, op-amps also have gains of 1e12 and 1e15, and
    // half of them are followers (the output on the - input), whose row
    // holds 1/A + 1 in one entry; the circuits of a seed differ then.
    explicit Generator(unsigned seed, bool near_ideal = false)
        : rng_(seed), near_ideal_(near_ideal)
    {
    }

    Circuit next()
    {
        Circuit c;
        coils_ = 0;
        const int nnodes = 3 + pick(10);
        for (int i = 0; i < nnodes; i++)
            c.nodes.push_back("n" + std::to_string(i + 1));
        auto node = [&](bool ground_ok) {
            int k = pick(nnodes + (ground_ok ? 1 : 0));
            return k == nnodes ? std::string("gnd") : c.nodes[k];
        };
        // A tree of two-terminal elements first, so that every node is
        // reached, then any elements between random nodes.
        std::vector<std::string> reached = {"gnd"};
        for (const std::string &n : c.nodes) {
            two_terminal(c, n, reached[pick(static_cast<int>(reached.size()))]);
            reached.push_back(n);
        }
        const int extra = pick(2 * nnodes + 1);
        for (int i = 0; i < extra; i++) {
            double u = uniform();
            std::string a = node(true), b = node(true);
            if (a == b)
                continue;
            std::string d = node(true), e = node(true);
            if (u < 0.1 && d != e)
                line(c, a, b, d, e);
            else
                two_terminal(c, a, b);
        }
        double u = uniform();
        if (u < 0.6) {
            c.input = 'u';
            c.in = {c.nodes[pick(nnodes)]};
        } else if (u < 0.8) {
            c.input = 'f';
            int a = pick(nnodes), b = (a + 1 + pick(nnodes - 1)) % nnodes;
            c.in = {c.nodes[a], c.nodes[b]};
        } else {
            c.input = 'i';
            c.in = {c.nodes[pick(nnodes)]};
        }
        // Op-amps, each driving a node of its own that no voltage input
        // holds already.
        std::vector<std::string> outputs;
        for (const std::string &n : c.nodes)
            if (c.input == 'i' || std::find(c.in.begin(), c.in.end(), n) == c.in.end())
                outputs.push_back(n);
        std::shuffle(outputs.begin(), outputs.end(), rng_);
        const int nop = std::min(pick(4), static_cast<int>(outputs.size()));
        for (int i = 0; i < nop; i++) {
            Element e{'a', std::to_string(++count_), {}, {node(true), node(true), outputs[i]}};
            e.type = pick(near_ideal_ ? static_cast<int>(std::size(kOpAmps)) : kPlainTypes);
            if (near_ideal_ && uniform() < 0.5)
                e.nodes[1] = e.nodes[2];
            c.elements.push_back(e);
        }
        // Couplings between pairs of coils.
        std::vector<std::string> coils;
        for (const Element &e : c.elements)
            if (e.kind == 'l')
                coils.push_back(e.name);
        for (size_t i = 0; i + 1 < coils.size() && uniform() < 0.5; i += 2)
            c.elements.push_back({'m', std::to_string(++count_), {0.1 + 0.89 * uniform()},
                                  {coils[i], coils[i + 1]}});

        c.fmin = std::pow(10.0, -1 + 4 * uniform());
        c.fmax = c.fmin * std::pow(10.0, 1 + 4 * uniform());
        c.steps = 12 + pick(12);
        return c;
    }

private:
    double uniform() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // Log-uniform between lo and hi, with a full set of digits.
    double decades(double lo, double hi) { return lo * std::pow(hi / lo, uniform()); }

    void two_terminal(Circuit &c, const std::string &a, const std::string &b)
    {
        double u = uniform();
        Element e;
        e.name = std::to_string(++count_);
        e.nodes = {a, b};
        if (u < 0.4) {
            e.kind = 'r';
            e.v = {decades(1, 1e7)};
        } else if (u < 0.6) {
            e.kind = 'c';
            e.v = {decades(1e-12, 1e-4)};
        } else if (u < 0.75) {
            e.kind = 'k';
            e.v = {decades(1e-12, 1e-5)};
        } else if (coils_ < 10) {
            e.kind = 'l';
            e.v = {decades(1e-6, 1)};
            coils_++;
        } else {
            e.kind = 'r';
            e.v = {decades(1, 1e7)};
        }
        c.elements.push_back(e);
    }

    void line(Circuit &c, const std::string &a, const std::string &b, const std::string &d,
              const std::string &e)
    {
        c.elements.push_back({'t', std::to_string(++count_),
                              {decades(0.01, 10), decades(20, 200), decades(50e-12, 150e-12)},
                              {a, b, d, e}});
    }

    std::mt19937 rng_;
    bool near_ideal_ = false;
    int count_ = 0;
    int coils_ = 0;  // in the circuit being made: kes takes ten at most
};

// Component names: the kind letter and the number ("r12"; op-amps "op3").
inline std::string kes_name(const Element &e)
{
    switch (e.kind) {
    case 'a': return "op" + e.name;
    case 'k': return "c" + e.name;
    case 't': return "tr" + e.name;
    default: return std::string(1, e.kind) + e.name;
    }
}

// The kes input: every node voltage as real and imaginary part.
inline std::string kes_input(const Circuit &c)
{
    std::ostringstream s;
    for (const Element &e : c.elements) {
        switch (e.kind) {
        case 'r':
        case 'c':
        case 'l':
            s << e.kind << " " << kes_name(e) << " " << num(e.v[0]) << " " << e.nodes[0] << " "
              << e.nodes[1] << "\n";
            break;
        case 'k':
            s << "c0805 " << kes_name(e) << " " << num(e.v[0]) << " " << e.nodes[0] << " "
              << e.nodes[1] << "\n";
            break;
        case 'm':
            s << "m m" << e.name << " " << num(e.v[0]) << " l" << e.nodes[0] << " l"
              << e.nodes[1] << "\n";
            break;
        case 't':
            s << "tr " << kes_name(e) << " " << num(e.v[0]) << " " << num(e.v[1]) << " "
              << num(e.v[2]) << " 0 0 1 " << e.nodes[0] << " " << e.nodes[1] << " " << e.nodes[2]
              << " " << e.nodes[3] << "\n";
            break;
        case 'a':
            s << "op " << kes_name(e) << " " << kOpAmps[e.type].name << " " << e.nodes[0] << " "
              << e.nodes[1] << " " << e.nodes[2] << "\n";
            break;
        }
    }
    if (c.input == 'i')
        s << "iinput " << c.in[0] << "\n";
    else if (c.input == 'f')
        s << "uinput " << c.in[0] << " " << c.in[1] << " 50\n";
    else
        s << "uinput " << c.in[0] << " 50\n";
    s << "freq log " << num(c.fmin) << " " << num(c.fmax) << " " << c.steps << "\n";
    s << "uoutput all:re:im\n";
    return s.str();
}

// The ngspice netlist: the same elements (an 0805 capacitor as its series
// R, L and C; an op-amp as a transconductance into its pole and a buffer),
// solved at each frequency of `freqs` by an analysis of its own, with a
// pivot tolerance that makes ngspice choose pivots as carefully as partial
// pivoting.  The node voltages (real, imaginary) of every frequency are
// appended to "spice.txt", one row per frequency.
inline std::string spice_netlist(const Circuit &c, const std::vector<double> &freqs,
                                 const C0805 &m)
{
    const double kPi = 3.14159265358979323846;
    std::ostringstream s;
    s << "random circuit\n";
    for (const Element &e : c.elements) {
        auto n = [&](int i) { return spice_node(e.nodes[i]); };
        std::string name = kes_name(e);
        switch (e.kind) {
        case 'r':
        case 'c':
        case 'l':
            s << static_cast<char>(toupper(e.kind)) << name << " " << n(0) << " " << n(1) << " "
              << num(e.v[0]) << "\n";
            break;
        case 'k':
            s << "R" << name << " " << n(0) << " x1_" << name << " "
              << num(std::exp(m.ra * std::log(e.v[0]) + m.rb)) << "\n";
            s << "L" << name << " x1_" << name << " x2_" << name << " " << num(m.l) << "\n";
            s << "C" << name << " x2_" << name << " " << n(1) << " " << num(e.v[0] + m.c) << "\n";
            break;
        case 'm':
            s << "Km" << e.name << " Ll" << e.nodes[0] << " Ll" << e.nodes[1] << " "
              << num(e.v[0]) << "\n";
            break;
        case 't':
            s << "T" << name << " " << n(0) << " " << n(1) << " " << n(2) << " " << n(3)
              << " Z0=" << num(e.v[1]) << " TD=" << num(e.v[0] * e.v[1] * e.v[2]) << "\n";
            break;
        case 'a': {
            const OpAmpType &o = kOpAmps[e.type];
            s << "G" << name << " 0 x_" << name << " " << n(0) << " " << n(1) << " 1\n";
            s << "R" << name << " x_" << name << " 0 " << num(o.a0) << "\n";
            s << "C" << name << " x_" << name << " 0 " << num(1 / (2 * kPi * o.gbw)) << "\n";
            s << "E" << name << " " << n(2) << " 0 x_" << name << " 0 1\n";
            break;
        }
        }
    }
    if (c.input == 'i')
        s << "Iin 0 " << spice_node(c.in[0]) << " DC 0 AC 1\n";
    else
        s << "Vin " << spice_node(c.in[0]) << " "
          << spice_node(c.input == 'f' ? c.in[1] : "gnd") << " DC 0 AC 1\n";
    s << ".options pivrel=0.5 pivtol=1e-30 noopac\n";
    s << ".control\nset wr_singlescale\nset appendwrite\noption numdgt=17\n";
    for (double f : freqs) {
        s << "ac lin 1 " << num(f) << " " << num(f) << "\nwrdata spice.txt";
        for (const std::string &node : c.nodes)
            s << " vr(" << node << ") vi(" << node << ")";
        s << "\ndestroy all\n";
    }
    s << "quit\n.endc\n.end\n";
    return s.str();
}

}  // namespace random_circuit
