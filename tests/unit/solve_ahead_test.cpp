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
#include "common/output_types.h"
#include "circuit/replay_batch.h"
#include "circuit/sweep.h"
#include "circuit_fixture.h"
#include "common/format.h"
#include "common/options.h"
#include "common/settings.h"
#include "fit/fit_record.h"
#include "fit/fit_setup.h"
#include "fit/ssq.h"
#include "random_circuit.h"
#include "run/setup_count.h"
#include "scratch_dir.h"
#include "sweep_harness.h"

namespace {

constexpr int kCircuits = 120;

// Turns solving ahead back on, at the widest vectors, however a test ends.
struct AheadDefaults {
    ~AheadDefaults()
    {
        FrequencySolver::set_solve_ahead(true);
        ReplayBatch::limit_vector_width(512);
    }
};

// The input with its outputs replaced by `outputs`: the noise of every
// resistor at a node, which the sweep solves transposed (referred to the
// input: with a sweep of the input's transfer before), or an op-amp's loop
// gain, a matrix of another kind.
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
    const ReplayBatch::SplitCounts splits_before = ReplayBatch::split_counts();
    int compared = 0, loop_gains = 0, noises = 0, referred = 0;
    for (int c = 0; c < kCircuits; c++) {
        random_circuit::Circuit circuit = generator.next();
        circuit.steps = 47;
        const std::string tf = random_circuit::kes_input(circuit);
        std::vector<std::string> inputs = {
            tf, with_outputs(tf, "noisy allr\nnoise " + circuit.nodes[0] + " sum\n"),
            with_outputs(tf, "noisy allr\ninputnoise " + circuit.nodes[0] + " sum\n")};
        for (const random_circuit::Element &e : circuit.elements)
            if (e.kind == 'a') {
                inputs.push_back(
                    with_outputs(tf, "opstab " + random_circuit::kes_name(e) + ":re:im\n"));
                break;
            }
        for (const std::string &input : inputs) {
            SCOPED_TRACE("circuit " + std::to_string(c) + ":\n" + input);
            FrequencySolver::set_solve_ahead(false);
            const SweepOutcome single = sweep_text(input, library);
            FrequencySolver::set_solve_ahead(true);
            if (single.fatal.empty()) {
                loop_gains += input.find("opstab") != std::string::npos;
                noises += input.find("\nnoise ") != std::string::npos;
                referred += input.find("inputnoise") != std::string::npos;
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
    EXPECT_GT(referred, 10);
    EXPECT_GT(after.taken - before.taken, 20L * compared);
    EXPECT_GT(after.cut - before.cut, 0L);
    // And where blocks factored only what varies from block to block.
    const ReplayBatch::SplitCounts splits = ReplayBatch::split_counts();
    EXPECT_GT(splits.made - splits_before.made, kCircuits);
    EXPECT_GT(splits.held - splits_before.held, 2L * compared);
}

// A ladder of 40 resistors with a capacitor at every fourth node: most of
// its elimination does not vary with frequency, and blocks factor that part
// once.  The first block's lanes are all at one frequency, so that every
// value looks fixed to it, and the next blocks must see that the
// capacitors' values vary; after a resistor changes, the blocks must see
// that too.  Every solution is the single solve's, to the bit, at every
// vector width.
TEST(SolveAhead, BlocksThatKeepTheFixedPartOfTheEliminationSeeEveryValueThatVaries)
{
    AheadDefaults restore;
    fixture::start();
    fixture::uinput("n0");
    std::vector<std::string> names;
    for (int i = 0; i <= 40; i++)
        names.push_back("n" + std::to_string(i));
    for (int i = 1; i <= 40; i++) {
        fixture::r("r" + std::to_string(i), 1e3 * (1 + 0.01 * i), names[i - 1].c_str(),
                   names[i].c_str());
        if (i % 4 == 0)
            fixture::c("c" + std::to_string(i), 1e-7, names[i].c_str(), "gnd");
    }
    fixture::freq(2, 100, 101, 10);
    fixture::uout("n40", {OT_DB});
    setup_count();
    std::vector<double> freqs;
    for (int i = 0; i < 64; i++)
        freqs.push_back(100 * std::pow(1.001, i < 8 ? 0 : i));
    for (int bits : {128, 256, 512}) {
        if (ReplayBatch::limit_vector_width(bits) != bits)
            continue;
        SCOPED_TRACE(std::to_string(bits) + "-bit vectors");
        for (double r5 : {1.05e3, 2.2e3, 2.2e3, 47.0}) {
            circ.rlist[4].value = r5;
            std::vector<std::vector<cplx>> ahead, alone;
            const ReplayBatch::SplitCounts before = ReplayBatch::split_counts();
            FrequencySolver::set_solve_ahead(true);
            FrequencySolver solver(SPA_TF_VOLTAGE);
            solver.solve(freqs[0] / 1.0005);
            SolveAhead blocks(solver, freqs);
            for (size_t i = 0; i < freqs.size(); i++) {
                blocks.at(static_cast<int>(i));
                ahead.push_back(solver.solve(freqs[i]));
            }
            const ReplayBatch::SplitCounts after = ReplayBatch::split_counts();
            FrequencySolver::set_solve_ahead(false);
            FrequencySolver single(SPA_TF_VOLTAGE);
            for (double f : freqs)
                alone.push_back(single.solve(f));
            for (size_t i = 0; i < freqs.size(); i++)
                EXPECT_TRUE(ahead[i] == alone[i]) << "R5 " << r5 << ", f " << freqs[i];
            EXPECT_GE(after.held - before.held, 4L) << "R5 " << r5;
            EXPECT_GE(after.made - before.made, 2L) << "R5 " << r5;
        }
    }
}

// |H| = 1 / |1 + j w R C| of fixture::rc_lowpass with C = 1 uF.
double rc_gain(double f, double r_ohm)
{
    const double wrc = 2 * 3.14159265358979323846 * f * r_ohm * 1e-6;
    return 1 / std::sqrt(1 + wrc * wrc);
}

TEST(SolveAhead, SolutionsAreTakenOnlyAtTheirFrequenciesInOrderAndBeforeAnyOtherCall)
{
    AheadDefaults restore;
    fixture::rc_lowpass(1e3, 1e-6);
    setup_count();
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

// The objective of a fit, and its derivatives, at points around the
// start: the same bits with and without solving ahead.  The objective
// solves ahead where the fitted function's solver is the only one to solve
// between data points (not with mininput, whose input limit needs other
// solves); the derivatives, blocks of parameter steps at one frequency,
// wherever that solver is the only one solving for the fitted function
// (not for input-referred noise).
TEST(SolveAhead, FitObjectivesAndDerivativesAreTheSameBits)
{
    AheadDefaults restore;
    // Data of a second-order low-pass at 2 kHz, Q 0.8, gain 20, as real
    // and imaginary parts, or magnitudes.
    auto data = [](bool complex) {
        std::string s;
        for (int i = 0; i < 90; i++) {
            const double f = 10 * std::pow(1e4, i / 89.0), x = f / 2000;
            const std::complex<double> h = 20.0 / std::complex<double>(1 - x * x, x / 0.8);
            s += complex ? strf("%.17g %.17g %.17g\n", f, h.real(), h.imag())
                         : strf("%.17g %.17g\n", f, 1e-8 * std::abs(h));
        }
        return s;
    };
    const std::string stages =
        "r r3 1k in n1\nc c1 100n n1 gnd\nop op1 OP27 n1 m out\nr r2 10k out m\nr r1 1k m gnd\n"
        "r r4 4.7k out m2\nr r5 10k m2 o2\nc c2 1n m2 o2\nop op2 TL071 gnd m2 o2\nuinput in\n";
    struct Case {
        std::string input;
        bool complex;
        long ahead;  // solutions taken ahead at least, over the three evaluations
    };
    const Case cases[] = {
        {stages + "uoutput o2:re:im\nparam r2 100 1M\nparam c2 100p 10n\n", true, 200},
        {stages + "uoutput o2:re:im\nparam r2 100 1M\nparam c2 100p 10n\nparam c1 1n 10u\n"
                  "param r4 100 1M\nparam r5 100 1M\n",
         true, 200},
        {stages + "noise o2 op1\nparam r2 100 1M\nparam c2 100p 10n\n", false, 200},
        {stages + "uoutput o2:re:im\nminmargin all 60\nparam r2 100 1M\n", true, 200},
        {stages + "uoutput o2:re:im\nmininput 10 1k 1\nparam r2 100 1M\n", true, 100},
        {stages + "inputnoise o2 sum\nnoisy all\nparam r2 100 1M\n", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        std::vector<double> results[2];
        long taken = 0;
        for (int on = 0; on < 2; on++) {
            FrequencySolver::set_solve_ahead(on == 1);
            ScratchDir dir;
            testing::internal::CaptureStderr();
            testing::internal::CaptureStdout();
            reset_run();
            in.oplibname = std::string(KES_SOURCE_DIR) + "/data/opamp.lib";
            opt.noprogress = 1;
            dir.write("m.dat", data(c.complex));
            readfile_text(c.input + "fit " + dir.file("m.dat") + (c.complex ? " reim" : " abs") +
                          " rel\n");
            setup_count();
            fit_setup();
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
            FitPoint p;
            for (int i = 0; i < ke.nparam; i++)
                p.x[i] = std::log(*ke.param[i].p);
            const long before = FrequencySolver::ahead_counts().taken;
            for (double step : {0.0, 0.03, -0.4}) {
                FitPoint q = p;
                for (int i = 0; i < ke.nparam; i++)
                    q.x[i] += step;
                ssq(q, 0);
                results[on].push_back(q.f);
                results[on].push_back(q.chi2);
                double alpha[MAXPARAM * (MAXPARAM + 1) / 2], beta[MAXPARAM];
                derivs2(q, alpha, beta);
                const int n = ke.nparam;
                results[on].insert(results[on].end(), alpha, alpha + n * (n + 1) / 2);
                results[on].insert(results[on].end(), beta, beta + n);
            }
            taken = FrequencySolver::ahead_counts().taken - before;
        }
        ASSERT_EQ(results[0].size(), results[1].size());
        for (size_t k = 0; k < results[0].size(); k++)
            EXPECT_EQ(results[0][k], results[1][k]) << "value " << k;
        if (c.ahead > 0)
            EXPECT_GE(taken, c.ahead);
        else
            EXPECT_EQ(taken, 0);
    }
}

}  // namespace
