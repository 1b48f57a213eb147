// Entries of the nodal matrix that several stamps share: the solution is
// that of the circuit, the exact sum of the stamps, not that of the
// matrix's rounded sum, against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "circuit/frequency_solver.h"
#include "exact_circuit.h"
#include "random_circuit.h"
#include "sweep_harness.h"

namespace {

using cd = std::complex<double>;

// A follower op1 (output n2 on its - input) and op2 amplifying the
// follower's input difference V(n1) - V(n2) = V(in)/(1 + A1):
//   V(n4) = A2 V(in) / (1 + A1),  opdiff(op1) = V(in) / (1 + A1).
// The follower's row holds 1/A + 1 in one entry; rounded, it moves the
// difference by a rounding error of V(in), which is A times its own size.
const char *const kTwoStage =
    "r r1 1k in n1\nr r2 1k n2 gnd\nr r3 1k n4 gnd\n"
    "op op1 hi n1 n2 n2\nop op2 hi n1 n2 n4\n"
    "uinput in\nfreq log 1 1k 6\nuoutput n4:re:im\nopdiff op1:re:im\n";

// The library op-amp of gain a0 with its pole at 10 Hz.
std::string library(double a0)
{
    char text[256];
    snprintf(text, sizeof text,
             "name = hi\na0 = %.17g\ngbw = %.17g\nun = 0\nuc = 0\nin = 0\nic = 0\n"
             "umax = 10\nimax = 10m\nsr = 1M\n",
             a0, 10 * a0);
    return text;
}

// Ten digits are printed; the solution is asked to be right to 1e-9 of its
// size, or a note to state its accuracy truly.
constexpr double kExact = 1e-9;

TEST(SharedStamps, TwoStageFollowerMatchesItsClosedFormAtEveryGain)
{
    for (double a0 : {1e6, 1e9, 1e12, 1e15, 1e16}) {
        SCOPED_TRACE(a0);
        SweepOutcome s = sweep_text(kTwoStage, library(a0));
        ASSERT_EQ(s.fatal, "");
        for (int i = 0; i < res_rows(); i++) {
            const double f = s.cell(i, 0);
            const cd a = a0 / cd(1, f / 10);
            const cd want4 = a / (1.0 + a), wantd = 1.0 / (1.0 + a);
            const cd got4(s.cell(i, 1), s.cell(i, 2)), gotd(s.cell(i, 3), s.cell(i, 4));
            const double note = exact_circuit::noted_accuracy(s.table, f);
            EXPECT_LE(std::abs(got4 - want4) / std::abs(want4), std::max(kExact, 10 * note))
                << "V(n4) at " << f << " Hz";
            EXPECT_LE(std::abs(gotd - wantd) / std::abs(wantd), std::max(kExact, 10 * note))
                << "opdiff at " << f << " Hz";
        }
    }
}

// Blocks of frequencies solve only where the rounding of shared entries
// cannot move the result; the tables of circuits with near-ideal followers
// are those of single solves to the last digit, transfer functions and
// noise alike.
TEST(SharedStamps, NearIdealCircuitsGiveTheTablesOfSingleSolvesInBlocks)
{
    struct Restore {
        ~Restore() { FrequencySolver::set_solve_ahead(true); }
    } restore;
    const std::string library = random_circuit::library();
    random_circuit::Generator generator(77, true);
    const FrequencySolver::AheadCounts before = FrequencySolver::ahead_counts();
    int compared = 0;
    for (int c = 0; c < 60; c++) {
        random_circuit::Circuit circuit = generator.next();
        circuit.steps = 47;
        const std::string tf = random_circuit::kes_input(circuit);
        const std::string noise = tf.substr(0, tf.find("uoutput all:re:im")) + "noisy allr\nnoise " +
                                  circuit.nodes[0] + " sum\n";
        for (const std::string &input : {tf, noise}) {
            SCOPED_TRACE("circuit " + std::to_string(c) + ":\n" + input);
            FrequencySolver::set_solve_ahead(false);
            const SweepOutcome single = sweep_text(input, library);
            FrequencySolver::set_solve_ahead(true);
            const SweepOutcome ahead = sweep_text(input, library);
            EXPECT_EQ(ahead.fatal, single.fatal);
            EXPECT_EQ(ahead.table, single.table);
            compared++;
        }
    }
    // Blocks served some of them.
    EXPECT_GT(FrequencySolver::ahead_counts().taken - before.taken, 10L * compared);
}

}  // namespace
