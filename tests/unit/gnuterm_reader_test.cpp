// The gnuterm instruction.
#include <gtest/gtest.h>

#include "circuit/circuit.h"
#include "common/settings.h"
#include "input/gnuterm_reader.h"
#include "reader_harness.h"
#include "root/root_record.h"

namespace {

// Feeds short input texts to the reader and compares the terminals it records in the global circ,
// together with their plot and margin file names, with what is expected. Each input starts from a
// fresh reset_with_terminals, since the reader's results stay in globals and would otherwise add
// up. The tests cover selection and warnings, the neighbouring reader state that must stay as it
// was, and the fatal errors, including the limit on the number of terminals.
struct Selected {
    int term;
    const char *file, *mfile;
};

// The context is the input text, so that a failure names its table row.
void expect_selection(const std::vector<Selected> &want, const std::string &context)
{
    // Both counts must hold before the loop indexes circ.gnuterm. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(circ.ngnuterm, static_cast<int>(want.size())) << context;
    ASSERT_EQ(circ.gnuterm.size(), want.size()) << context;
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(circ.gnuterm[i], want[i].term) << context;
        EXPECT_EQ(circ.gnufile.at(i), want[i].file) << context;
        EXPECT_EQ(circ.gnumfile.at(i), want[i].mfile) << context;
    }
}

TEST(Gnuterm, SelectionAndPlotFileNames)
{
    // The quoted lines in the warnings end in a blank where the input had its newline. Surplus
    // words after png come in one warning ('b c'), after x11 in one warning per word.
    struct Case {
        const char *input;
        std::vector<Selected> selected;
        std::vector<std::string> warnings;
    } cases[] = {
        {"gnuterm png\n", {{0, "flt.png", "flt-margin.png"}}, {}},
        {"GNUTERM\tSvG\n", {{1, "flt.svg", "flt-margin.svg"}}, {}},
        // A PostScript terminal without a suffix line writes .ps files.
        {"gnuterm eps\n", {{2, "flt.ps", "flt-margin.ps"}}, {}},
        {"gnuterm eps out.eps\n", {{2, "out.eps", "flt-margin.ps"}}, {}},
        {"gnuterm x11\n", {{3, "", ""}}, {}},
        {"gnuterm png a.png\ngnuterm x11\n", {{0, "a.png", "flt-margin.png"}, {3, "", ""}}, {}},
        {"gnuterm x11 plot.png\n",
         {{3, "", ""}},
         {"line 'gnuterm x11 plot.png ': text 'plot.png' ignored."}},
        {"gnuterm png a.png b c\n",
         {{0, "a.png", "flt-margin.png"}},
         {"line 'gnuterm png a.png b c ': text 'b c' ignored."}},
        {"gnuterm x11 a b\n",
         {{3, "", ""}},
         {"line 'gnuterm x11 a b ': text 'a' ignored.",
          "line 'gnuterm x11 a b ': text 'b' ignored."}},
        {"gnuterm wxt\ngnuterm png\n",
         {{0, "flt.png", "flt-margin.png"}},
         {"Line 'gnuterm wxt ':\nGNUPLOT Terminal 'wxt' not found in kes.ini"}},
        // A word longer than a terminal name can be names no terminal.
        {"gnuterm pngpngpngpngpngx\n",
         {},
         {"Line 'gnuterm pngpngpngpngpngx ':\nGNUPLOT Terminal 'pngpngpngpngpngx' not found in "
          "kes.ini"}},
    };
    for (const Case &c : cases) {
        reset_with_terminals("flt");
        ReadOutcome r = read_text(c.input);
        ASSERT_EQ(r.fatal, "") << c.input;
        expect_selection(c.selected, c.input);
        // Warnings that begin with "Path to" are dropped; the rest must match in number and order.
        std::vector<std::string> warnings;
        for (const std::string &w : r.warnings)
            if (w.rfind("Path to", 0) != 0)
                warnings.push_back(w);
        EXPECT_EQ(warnings, c.warnings) << c.input;
    }
}

TEST(Gnuterm, AllowedInBothModesWithoutTouchingTheOutputState)
{
    reset_with_terminals("flt");
    ASSERT_EQ(read_text("pole 1k\ngnuterm png\n").fatal, "");
    EXPECT_EQ(circ.cmode, 0);
    EXPECT_EQ(circ.ngnuterm, 1);

    reset_with_terminals("flt");
    ASSERT_EQ(read_text("gnuterm png\nr r1 1k a gnd\nuinput a\n").fatal, "");
    EXPECT_EQ(root.rmode, 0);
    EXPECT_EQ(circ.cmode, 1);
    EXPECT_EQ(endcomp, 0);  // components and inputs may still follow

    // Called directly, with the trailing blank that stands for the newline. The nonzero start
    // values would reveal a reset of either variable.
    reset_with_terminals("flt");
    lastparam = 3;
    endcomp = 1;
    read_gnuterm("gnuterm svg ");
    EXPECT_EQ(lastparam, 3);
    EXPECT_EQ(endcomp, 1);
    EXPECT_EQ(circ.ngnuterm, 1);
}

TEST(Gnuterm, Errors)
{
    // The last input has eleven gnuterm lines: nine png, one x11 and one svg. The eleventh exceeds
    // the limit, whichever terminals are named.
    struct Case {
        const char *input;
        const char *fatal;
    } cases[] = {
        {"gnuterm\n", "input line 'gnuterm ':\n expected 'terminal [filename]'"},
        {"gnuterm  \t \n", "input line 'gnuterm  \t  ':\n expected 'terminal [filename]'"},
        {"gnutermx png\n", "line 'gnutermx png ': keyword 'gnuterm' was found but seems too long"},
        {"gnuterm png\ngnuterm png\ngnuterm png\ngnuterm png\ngnuterm png\n"
         "gnuterm png\ngnuterm png\ngnuterm png\ngnuterm png\ngnuterm x11\ngnuterm svg\n",
         "circ.ngnuterm < MAXGNUTERM"},
    };
    for (const Case &c : cases) {
        reset_with_terminals("flt");
        EXPECT_EQ(read_text(c.input).fatal, c.fatal) << c.input;
    }
    // Ten are allowed.
    reset_with_terminals("flt");
    std::string ten;
    // The same terminal repeated fills the list, so duplicates count separately.
    for (int i = 0; i < MAXGNUTERM; i++)
        ten += "gnuterm svg\n";
    EXPECT_EQ(read_text(ten).fatal, "");
    EXPECT_EQ(circ.ngnuterm, MAXGNUTERM);
}

}  // namespace
