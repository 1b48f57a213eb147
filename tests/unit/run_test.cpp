#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "run/run.h"
#include "test_support.h"

namespace {

struct NameCase {
    std::vector<std::string> args;
    const char *in, *out, *gnu, *base;
};

TEST(FileNames, EveryRowOfTheTable)
{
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
        circ.basename = "unset";
        derive_file_names(c.args, in, out, gnu);
        EXPECT_EQ(in, c.in) << c.args[0];
        EXPECT_EQ(out, c.out) << c.args[0];
        EXPECT_EQ(gnu, c.gnu) << c.args[0];
        EXPECT_EQ(circ.basename, c.base) << c.args[0];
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

std::string read_all(FILE *fp)
{
    std::string s;
    rewind(fp);
    int c;
    while ((c = getc(fp)) != EOF)
        s += static_cast<char>(c);
    return s;
}

TEST(CopyReport, EveryLineBecomesAComment)
{
    FILE *src = tmpfile();
    FILE *dst = tmpfile();
    fputs("first\nsecond\n", src);
    copytfile(src, dst);
    EXPECT_EQ(read_all(dst), "#first\n#second\n#");
    // The report stays at its end, so that writing to it can go on.
    fputs("third\n", src);
    EXPECT_EQ(read_all(src), "first\nsecond\nthird\n");
    fclose(src);
    fclose(dst);
}

TEST(CopyReport, UnterminatedLastLineGetsNoExtraMark)
{
    FILE *src = tmpfile();
    FILE *dst = tmpfile();
    fputs("a\nb", src);
    copytfile(src, dst);
    EXPECT_EQ(read_all(dst), "#a\n#b");
    fclose(src);
    fclose(dst);
}

TEST(Timing, SecondsBetweenTwoTimes)
{
    timeval t0{10, 900000};
    timeval t1{12, 100000};
    EXPECT_DOUBLE_EQ(timeval_subtract(t0, t1), 1.2);
    EXPECT_DOUBLE_EQ(timeval_subtract(t1, t1), 0);
}

TEST(ShellCommand, TheFileNameCannotChangeTheCommand)
{
    struct Case {
        const char *templ, *file, *want;
    } cases[] = {
        {"gnuplot %s", "rc.gnu", "gnuplot 'rc.gnu'"},
        {"gnuplot -persist %s", "a b.gnu", "gnuplot -persist 'a b.gnu'"},
        {"gnuplot %s", "x;rm -rf ~.gnu", "gnuplot 'x;rm -rf ~.gnu'"},
        {"gnuplot %s", "it's.gnu", "gnuplot 'it'\\''s.gnu'"},
        {"gnuplot %s", "$(touch x)`y`.gnu", "gnuplot '$(touch x)`y`.gnu'"},
        {"echo 100%% %s %s %d", "f", "echo 100% 'f' %s %d"},
        {"gnuplot", "f", "gnuplot"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(command_with_file(c.templ, c.file), c.want) << c.file;
}

TEST(ShellCommand, QuotedNamesSurviveTheShell)
{
    // The shell must hand the name back unchanged, whatever it holds.
    const std::string names[] = {"plain", "a b", "x;echo bad", "it's", "$HOME", "`id`", "a\"b"};
    for (const std::string &name : names) {
        std::string cmd = "test \"$(printf '%s' " + shell_quote(name) + ")\" = " + shell_quote(name);
        EXPECT_EQ(system(cmd.c_str()), 0) << name;
    }
}

}  // namespace
