// Sweeps that solve blocks of frequencies at once write the tables of
// sweeps that solve every frequency alone, to the last digit, with every
// build of the vector loops the processor can run; and a solution solved
// ahead is never taken for another frequency or after a change.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "circuit/frequency_solver.h"
#include "circuit/nodal_matrix.h"
#include "circuit/replay_batch.h"
#include "circuit/sweep.h"
#include "circuit_fixture.h"
#include "random_circuit.h"
#include "run/setup_count.h"
#include "sweep_harness.h"

namespace {

constexpr int kCircuits = 120;

// Turns solving ahead back on, at the widest vectors, however a test ends.
struct AheadDefaults {
    ~AheadDefaults()
    {
        set_solve_ahead(true);
        ReplayBatch::limit_vector_width(512);
    }
};

// The input with its outputs replaced by `outputs`: the noise of every
// resistor at a node, which the sweep solves transposed, or an op-amp's
// loop gain, a matrix of another kind.
std::string with_outputs(const std::string &input, const std::string &outputs)
{
    return input.substr(0, input.find("uoutput all:re:im")) + outputs;
}

TEST(SolveAhead, RandomCircuitsGiveTheTablesOfSingleSolvesAtEveryVectorWidth)
{
    AheadDefaults restore;
    const std::string library = random_circuit::library();
    random_circuit::Generator generator(31);
    const FrequencySolver::AheadCounts before = FrequencySolver::ahead_counts();
    int compared = 0, loop_gains = 0, noises = 0;
    for (int c = 0; c < kCircuits; c++) {
        random_circuit::Circuit circuit = generator.next();
        circuit.steps = 47;
        const std::string tf = random_circuit::kes_input(circuit);
        std::vector<std::string> inputs = {
            tf, with_outputs(tf, "noisy allr\nnoise " + circuit.nodes[0] + " sum\n")};
        for (const random_circuit::Element &e : circuit.elements)
            if (e.kind == 'a') {
                inputs.push_back(
                    with_outputs(tf, "opstab " + random_circuit::kes_name(e) + ":re:im\n"));
                break;
            }
        for (const std::string &input : inputs) {
            SCOPED_TRACE("circuit " + std::to_string(c) + ":\n" + input);
            set_solve_ahead(false);
            const SweepOutcome single = sweep_text(input, library);
            set_solve_ahead(true);
            if (single.fatal.empty()) {
                loop_gains += input.find("opstab") != std::string::npos;
                noises += input.find("noisy") != std::string::npos;
            }
            for (int bits : {128, 256, 512}) {
                const int width = ReplayBatch::limit_vector_width(bits);
                if (width != bits)
                    continue;  // this processor lacks them
                const SweepOutcome ahead = sweep_text(input, library);
                EXPECT_EQ(ahead.fatal, single.fatal) << bits << "-bit vectors";
                EXPECT_EQ(ahead.table, single.table) << bits << "-bit vectors";
                compared++;
            }
        }
    }
    // The comparison means something only where blocks were solved ahead,
    // and where some were cut short by a frequency the block could not
    // serve.
    const FrequencySolver::AheadCounts after = FrequencySolver::ahead_counts();
    EXPECT_GT(compared, kCircuits);
    EXPECT_GT(loop_gains, 10);
    EXPECT_GT(noises, 10);
    EXPECT_GT(after.taken - before.taken, 20L * compared);
    EXPECT_GT(after.cut - before.cut, 0L);
}

// R from in to out, C from out to ground: |H| = 1 / |1 + j w R C|.
void rc_lowpass()
{
    using namespace fixture;
    start();
    uinput("in");
    r("r1", 1e3, "in", "out");
    c("c1", 1e-6, "out", "gnd");
    freq(2, 1, 1e6, 100);
    uout("out", {OT_DB});
    setup_count();
}

double rc_gain(double f, double r_ohm)
{
    const double wrc = 2 * 3.14159265358979323846 * f * r_ohm * 1e-6;
    return 1 / std::sqrt(1 + wrc * wrc);
}

TEST(SolveAhead, SolutionsAreTakenOnlyAtTheirFrequenciesInOrderAndBeforeAnyOtherCall)
{
    AheadDefaults restore;
    rc_lowpass();
    const int out = fixture::vidx("out");
    FrequencySolver solver(SPA_TF_VOLTAGE);
    const double f[4] = {100, 110, 121, 133.1};
    // Nothing ordered yet: not even tried.
    EXPECT_EQ(solver.solve_ahead(f, 4), -1);
    solver.solve(90);  // orders, and estimates the condition
    ASSERT_EQ(solver.solve_ahead(f, 4), 4);
    long taken = FrequencySolver::ahead_counts().taken;
    EXPECT_NEAR(std::abs(solver.solve(100)[out]), rc_gain(100, 1e3), 1e-12);
    EXPECT_EQ(FrequencySolver::ahead_counts().taken, taken + 1);
    // Another frequency drops the rest: 121 is solved anew after a change
    // of R, and gives the new value.
    EXPECT_NEAR(std::abs(solver.solve(105)[out]), rc_gain(105, 1e3), 1e-12);
    circ.rlist[0].value = 2e3;
    EXPECT_NEAR(std::abs(solver.solve(121)[out]), rc_gain(121, 2e3), 1e-12);
    EXPECT_EQ(FrequencySolver::ahead_counts().taken, taken + 1);
    // The transposed direction does not take a direct solution.
    ASSERT_EQ(solver.solve_ahead(f, 2), 2);
    taken = FrequencySolver::ahead_counts().taken;
    solver.solve_transposed(100);
    EXPECT_EQ(FrequencySolver::ahead_counts().taken, taken);
    // A frequency beyond the reorder window ends the block before it.
    const double far[3] = {140, 150, 1e5};
    EXPECT_EQ(solver.solve_ahead(far, 3), 2);
    EXPECT_NEAR(std::abs(solver.solve(140)[out]), rc_gain(140, 2e3), 1e-12);
    EXPECT_NEAR(std::abs(solver.solve(150)[out]), rc_gain(150, 2e3), 1e-12);
    EXPECT_NEAR(std::abs(solver.solve(1e5)[out]), rc_gain(1e5, 2e3), 1e-12);
}

}  // namespace
