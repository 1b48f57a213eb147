/*
 * Checks that a file name placed in a command template reaches the shell as one literal word. One
 * test compares the built text, the other runs quoted names through the system's shell.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/shell_command.h"

namespace {

TEST(ShellCommand, TheFileNameCannotChangeTheCommand)
{
    // Only the first %s takes the name; %% becomes %, and a later %s or %d stays.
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
        // Exit status 0 means both copies match; $(...) strips trailing newlines, so no name here
        // may end in one.
        std::string cmd = "test \"$(printf '%s' " + shell_quote(name) + ")\" = " + shell_quote(name);
        EXPECT_EQ(system(cmd.c_str()), 0) << name;
    }
}

}  // namespace
