// sens.
#include <gtest/gtest.h>

#include "circuit/circuit.h"
#include "reader_harness.h"

namespace {

TEST(SensReader, WordsSetTheRequest)
{
    // Each row holds the expected allop, sameop and sort order, then the warnings in the order
    // they are raised. Of two order words the later one wins: 'relmax real' warns and still ends
    // at 5, the value for real.
    struct Case {
        const char *lines;
        int allop, sameop, rel;
        std::vector<std::string> warnings;
    } cases[] = {
        {"sens rel allop", 1, 0, 3, {}},
        {"sens", 0, 0, 1, {"line 'sens ': sorting order missing, set to 'abs'"}},
        {"sens SAMEOP relmax real", 0, 1, 5, {"line 'sens SAMEOP relmax real ': sorting order already set"}},
        {"sens absmax foo", 0, 0, 2, {"line 'sens absmax foo ': text 'foo' ignored"}},
        {"sens allop abs\nsens allop", 1, 0, 1,
         {"line 'sens allop ': 'sens' already set", "line 'sens allop ': 'allop' already set",
          "line 'sens allop ': sorting order missing, set to 'abs'"}},
    };
    for (const Case &c : cases) {
        // Without a reset, the previous row's request would add 'already set' warnings to this
        // one.
        reset_run();
        ReadOutcome r = read_text(std::string("r r1 1k a gnd\n") + c.lines + "\n");
        ASSERT_EQ(r.fatal, "") << c.lines;
        EXPECT_EQ(circ.sens, 1);
        EXPECT_EQ(circ.sensallop, c.allop) << c.lines;
        EXPECT_EQ(circ.senssameop, c.sameop) << c.lines;
        EXPECT_EQ(circ.sensrel, c.rel) << c.lines;
        EXPECT_EQ(r.warnings, c.warnings) << c.lines;
        EXPECT_EQ(endcomp, 1);
    }
}

TEST(SensReader, Errors)
{
    reset_run();
    // Four words after the keyword are fatal, while the three in 'sens SAMEOP relmax real' above
    // only warn.
    EXPECT_EQ(read_text("sens abs allop sameop rel\n").fatal,
              "too many items in line 'sens abs allop sameop rel '");
    reset_run();
    // Set directly after the reset, so the conflict arises without a fit line.
    circ.fit = 1;
    EXPECT_EQ(read_text("sens\n").fatal, "'fit' and 'sens' not allowed together.");
    reset_run();
    EXPECT_EQ(read_text("sensx\n").fatal, "line 'sensx ': keyword 'sens' was found but seems too long");
}

}  // namespace
