/*
 * Checks how derive_file_names turns command-line arguments into input, output and plot file names
 * and sets opt.basename.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/options.h"
#include "run/run.h"
#include "test_support.h"

namespace {

struct NameCase {
    std::vector<std::string> args;
    const char *in, *out, *gnu, *base;
};

TEST(FileNames, EveryRowOfTheTable)
{
    // With one argument the stem ends at the first lower-case ".kes", so "A.KES.kes" keeps
    // "A.KES". With more, the first dot ends it, so "./a.kes" gives an empty base.
    const NameCase cases[] = {
        {{"rc"}, "rc.kes", "rc.out", "rc.gnu", "rc"},
        {{"rc.kes"}, "rc.kes", "rc.out", "rc.gnu", "rc"},
        {{"rc.KES"}, "rc.KES", "rc.out", "rc.gnu", "rc"},
        {{"my.kes.x"}, "my.kes.x", "my.out", "my.gnu", "my"},
        {{"dir.kes/amp.kes"}, "dir.kes/amp.kes", "dir.out", "dir.gnu", "dir"},
        {{"A.KES.kes"}, "A.KES.kes", "A.KES.out", "A.KES.gnu", "A.KES"},
        {{"a.kes", "b.dat"}, "a.kes", "b.dat", "a.gnu", "a"},
        {{"./a.kes", "b.dat"}, "./a.kes", "b.dat", ".gnu", ""},
        {{"a.kes", "b.dat", "c.plt"}, "a.kes", "b.dat", "c.plt", "a"},
    };
    for (const NameCase &c : cases) {
        std::string in, out, gnu;
        // Shows up a base name that was left unwritten, also where an empty one is expected.
        opt.basename = "unset";
        derive_file_names(c.args, in, out, gnu);
        EXPECT_EQ(in, c.in) << c.args[0];
        EXPECT_EQ(out, c.out) << c.args[0];
        EXPECT_EQ(gnu, c.gnu) << c.args[0];
        EXPECT_EQ(opt.basename, c.base) << c.args[0];
    }
}

TEST(FileNames, LongNamesAreKeptWhole)
{
    std::string stem(400, 'x');
    std::string in, out, gnu;
    derive_file_names({stem}, in, out, gnu);
    EXPECT_EQ(in, stem + ".kes");
    EXPECT_EQ(out, stem + ".out");
}

}  // namespace
