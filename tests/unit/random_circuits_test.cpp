// Random circuits swept by kes, checked against ngspice solving every
// frequency by itself with careful pivoting, and against the exact solution
// of kes's own matrix wherever the two programs differ: the solver must
// never write a wrong digit without a note, nor stop on a matrix that it
// could solve.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "circuit/evaluators.h"
#include "circuit/nodal_matrix.h"
#include "circuit/opamp_model.h"
#include "circuit/refinement.h"
#include "common/settings.h"
#include "exact_circuit.h"
#include "ngspice_support.h"
#include "random_circuit.h"
#include "sweep_harness.h"

namespace {

using namespace ngspice_support;
using cd = std::complex<double>;

constexpr int kCircuits = 300;

// kes and ngspice agree on a node voltage when they differ by at most this
// share of it (of a millionth of the largest node voltage for the smaller
// ones): both solve the same equations in double precision.
constexpr double kAgree = 1e-8;

// Where they do not, kes must give the exact solution of its own matrix to
// this share of every node voltage at least kNegligibleUnknown of the
// largest unknown (the solver's promise is kAcceptedError), or note the
// frequency with an estimate that covers its error.
constexpr double kExact = 1e-9;

// ngspice's rows: the frequency, then the real and imaginary part of the
// voltage of each node of the circuit, in its order.
std::vector<std::vector<double>> read_rows(const std::string &path)
{
    std::vector<std::vector<double>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::vector<double> row;
        for (double x; s >> x;)
            row.push_back(x);
        if (!row.empty())
            rows.push_back(row);
    }
    return rows;
}

TEST(RandomCircuits, SweepsAgreeWithNgspiceOrWithTheExactSolution)
{
    if (!have_ngspice())
        FAIL() << "ngspice is not installed (scripts/setup.sh installs it)";
    char tmpl[] = "/tmp/kes_random_circuits_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string library = random_circuit::library();
    int points = 0, agreed = 0, exact_checks = 0, ngspice_off = 0, noted = 0, singular = 0;
    // Half the circuits with near-ideal op-amps (gains up to 1e15) and
    // followers, whose input differences are checked too.
    random_circuit::Generator generator(2024), near_ideal(2025, true);
    int opdiff_checks = 0;
    for (int c = 0; c < kCircuits; c++) {
        const random_circuit::Circuit circuit = c % 2 ? near_ideal.next() : generator.next();
        std::string input = random_circuit::kes_input(circuit);
        bool high_gain = false;
        for (const random_circuit::Element &e : circuit.elements)
            high_gain |= e.kind == 'a' && random_circuit::kOpAmps[e.type].a0 >= 1e9;
        if (high_gain)
            input += "opdiff all:re:im\n";
        SCOPED_TRACE("circuit " + std::to_string(c) + ":\n" + input);
        SweepOutcome s = sweep_text(input, library);
        if (!s.fatal.empty()) {
            // Only a matrix singular to working precision may stop the run.
            ASSERT_NE(s.fatal.find("the circuit matrix is singular at"), std::string::npos)
                << s.fatal;
            EXPECT_GE(exact_circuit::skeel_condition(spa.ffill), 1e15) << s.fatal;
            singular++;
            continue;
        }
        std::vector<double> freqs;
        for (int i = 0; i < res_rows(); i++)
            freqs.push_back(s.cell(i, 0));
        const random_circuit::C0805 model{in.c0805_ra, in.c0805_rb, in.c0805_c, in.c0805_l};
        write_file(dir + "/c.cir", random_circuit::spice_netlist(circuit, freqs, model));
        remove((dir + "/spice.txt").c_str());
        run(dir, "ngspice -b c.cir > spice.log 2>&1");
        const auto rows = read_rows(dir + "/spice.txt");
        ASSERT_EQ(rows.size(), freqs.size()) << ngspice_support::read_text(dir + "/spice.log");
        // ngspice writes the nodes in the circuit's order, kes in its node
        // table's.
        std::map<std::string, int> spice_column;
        for (size_t k = 0; k < circuit.nodes.size(); k++)
            spice_column[circuit.nodes[k]] = static_cast<int>(1 + 2 * k);
        const double m = circ.factorsign * circ.factor * circ.ufactor;  // output per unknown
        for (size_t i = 0; i < freqs.size(); i++) {
            const double f = freqs[i];
            ASSERT_NEAR(rows[i][0] / f, 1, 1e-12);
            std::vector<cd> kes(circ.nnodes), spice(circ.nnodes);
            double largest = 0;
            for (int k = 0; k < circ.nnodes; k++) {
                kes[k] = cd(s.cell(i, 1 + 2 * k), s.cell(i, 2 + 2 * k));
                const int col = spice_column.at(circ.nodelist[k].name);
                spice[k] = cd(rows[i][col], rows[i][col + 1]);
                largest = std::max(largest, std::abs(spice[k]));
            }
            points++;
            if (high_gain) {
                // The input difference of every op-amp, against the exact
                // solution's V(out)/A.
                const std::vector<cd> x = exact_circuit::solution(f);
                ASSERT_FALSE(x.empty());
                const double note = exact_circuit::noted_accuracy(s.table, f);
                double xmax = 0;
                for (const cd &v : x)
                    xmax = std::max(xmax, std::abs(v));
                int col = 1 + 2 * circ.nnodes;
                for (int k = 0; k < circ.nop; k++, col += 2) {
                    const cd want = opdiff_value(f, x, k);
                    const cd got(s.cell(i, col), s.cell(i, col + 1));
                    // Differences below kNegligibleUnknown of the largest
                    // unknown over A are zero in all but rounding.
                    const double size =
                        std::max(std::abs(want), kNegligibleUnknown * circ.ufactor * xmax *
                                                     std::abs(opigain(k, f)));
                    EXPECT_TRUE(std::abs(got - want) <= std::max(kExact, 10 * note) * size)
                        << "opdiff " << circ.oplist[k].name << " at " << f << " Hz: kes " << got
                        << ", exact " << want;
                    opdiff_checks++;
                }
            }
            bool agree = true;
            for (int k = 0; k < circ.nnodes; k++)
                agree &= std::abs(kes[k] - spice[k]) <=
                         kAgree * std::max(std::abs(spice[k]), 1e-6 * largest);
            if (agree) {
                agreed++;
                continue;
            }
            // The exact solution decides.
            exact_checks++;
            const std::vector<cd> x = exact_circuit::solution(f);
            ASSERT_FALSE(x.empty()) << "the matrix at " << f << " Hz is singular";
            double xmax = 0;
            for (const cd &v : x)
                xmax = std::max(xmax, std::abs(v));
            const double note = exact_circuit::noted_accuracy(s.table, f);
            noted += note > 0;
            bool spice_right = true;
            for (int k = 0; k < circ.nnodes; k++) {
                const cd want = m * x[circ.ncomp + k];
                const double size = std::max(std::abs(want), kNegligibleUnknown * std::abs(m) * xmax);
                const double error = std::abs(kes[k] - want) / size;
                EXPECT_TRUE(error <= kExact || error <= 10 * note)
                    << "node " << circ.nodelist[k].name << " at " << f << " Hz: kes " << kes[k]
                    << ", exact " << want << ", ngspice " << spice[k] << ", noted accuracy "
                    << note;
                spice_right &= std::abs(spice[k] - want) <= kAgree * size;
            }
            ngspice_off += !spice_right;
        }
    }
    printf("%d circuits (%d singular), %d frequencies: %d agree with ngspice; %d checked "
           "exactly, where ngspice was off at %d; %d noted; %d input differences checked\n",
           kCircuits, singular, points, agreed, exact_checks, ngspice_off, noted, opdiff_checks);
    // The netlists model the same circuits: ngspice agrees almost always.
    EXPECT_GE(agreed, 0.9 * points);
    run(dir, "rm -f c.cir spice.txt spice.log");
    rmdir(tmpl);
}

}  // namespace
