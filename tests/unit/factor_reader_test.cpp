// The factor instruction in circuit mode and before a mode is chosen.
#include <gtest/gtest.h>

#include "circuit/circuit.h"
#include "reader_harness.h"

namespace {

// The r line comes first because it selects circuit mode; a factor line read before any mode is
// chosen is fatal, as the Errors cases show.
TEST(FactorReader, CircuitFactorKeepsMagnitudeAndSign)
{
    struct Case {
        const char *value;
        double factor;
        int sign;
    } cases[] = {{"2", 2, 1}, {"-2", 2, -1}, {"0", 0, 1}, {"1.5k", 1500, 1}, {"-10m", 0.01, -1}};
    for (const auto &c : cases) {
        reset_run();
        ReadOutcome r = read_text(std::string("r r1 1k a b\nfactor ") + c.value + "\n");
        ASSERT_EQ(r.fatal, "") << c.value;
        EXPECT_TRUE(r.warnings.empty()) << c.value;
        // Magnitude and sign are stored apart: "-10m" must give factor 0.01 with factorsign -1,
        // and zero counts as positive.
        EXPECT_DOUBLE_EQ(circ.factor, c.factor) << c.value;
        EXPECT_EQ(circ.factorsign, c.sign) << c.value;
        EXPECT_EQ(circ.factorset, 1);
    }
}

TEST(FactorReader, LaterFactorReplacesValueAndSign)
{
    reset_run();
    ReadOutcome r = read_text("r r1 1k a b\nfactor -2\nfactor 3 x\n");
    ASSERT_EQ(r.fatal, "");
    // Both complaints are warnings, so the line still takes effect: 3 replaces 2, and the sign
    // must return to 1 instead of keeping the -1 of the first factor.
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"line 'factor 3 x ': factor already set",
                                                    "line 'factor 3 x ': text 'x' ignored."}));
    EXPECT_EQ(circ.factor, 3);
    EXPECT_EQ(circ.factorsign, 1);
}

TEST(FactorReader, Errors)
{
    // In the first two inputs no mode is selected yet, and a freq line does not select one. In the
    // last two the r line does, so the missing or non-numeric value is what fails.
    struct Case {
        const char *text, *error;
    } cases[] = {
        {"factor 2\n",
         "'factor' ambiguous before circuit mode or root mode is selected\n"
         "Move 'factor' to a later input line.\n"},
        {"freq log 1 2 3\nfactor 2\n",
         "'factor' ambiguous before circuit mode or root mode is selected\n"
         "Move 'factor' to a later input line.\n"},
        {"r r1 1k a b\nfactor\n", "input line 'factor ':\n expected 'factor'"},
        {"r r1 1k a b\nfactor x\n", "input line 'factor x ':\n expected 'factor'"},
    };
    for (const auto &c : cases) {
        reset_run();
        EXPECT_EQ(read_text(c.text).fatal, c.error) << c.text;
    }
}

}  // namespace
