// Reading lines of text files and comparing file identities.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/file_access.h"
#include "common/messages.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;

// The lines read_whole_line gives for `text` (pieces of at most `most`
// bytes), or the fatal message it ends with as the last element.
std::vector<std::string> lines_of(const std::string &text, size_t most = std::string::npos)
{
    std::vector<std::string> lines;
    FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    long number = 0;
    const std::string error = fatal_text([&] {
        std::string line;
        while (read_whole_line(fp, line, "t.txt", number, most))
            lines.push_back(std::to_string(number) + ":" + line);
    });
    fclose(fp);
    if (!error.empty())
        lines.push_back(error);
    return lines;
}

TEST(ReadWholeLine, LinesCountedPiecesAndNulBytes)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(lines_of("a\nbb\r\n\nc"), (V{"1:a\n", "2:bb\r\n", "3:\n", "4:c"}));
    EXPECT_EQ(lines_of("abcde\nf\n", 2), (V{"1:ab", "2:cd", "3:e\n", "4:f\n"}));
    EXPECT_EQ(lines_of("r r2 1k\0junk out gnd\n"s),
              (V{"line 1 of 't.txt' holds a NUL byte: not a text file"}));
    EXPECT_EQ(lines_of("a\nb\n\0"s),
              (V{"1:a\n", "2:b\n", "line 3 of 't.txt' holds a NUL byte: not a text file"}));
}

// A NUL byte in any file a run reads stops the run with a message naming
// the file and the line, before anything is computed; none of the files
// changes.
TEST(NulBytes, EveryFileARunReadsRefusesALineWithANul)
{
    const std::string nul(1, '\0');
    const std::string data = std::string(KES_SOURCE_DIR) + "/data";
    struct Case {
        const char *file;  // the file that gets the NUL byte in its line `line`
        int line;
    } cases[] = {{"in.kes", 2}, {"kes.ini", 2}, {"opamp.lib", 3}, {"meas.dat", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ScratchDir dir;
        std::string files[][2] = {
            {"in.kes", "r r1 1k in p\nr r2 1k out n\nop op1 fuzzamp p n out\nuinput in\n"
                       "uoutput out\nparam r2 100 10k\nfit meas.dat db abs\n"},
            {"kes.ini", "gnucommand true %s\noplibname opamp.lib\n"},
            {"opamp.lib", "name = fuzzamp\na0 = 1e5\ngbw = 1meg\n"},
            {"meas.dat", "100 6\n1000 6\n10000 5.9\n"},
        };
        for (auto &f : files)
            if (f[0] == c.file) {
                size_t at = 0;
                for (int k = 1; k < c.line; k++)
                    at = f[1].find('\n', at) + 1;
                f[1].insert(f[1].find(' ', at), nul);
            }
        for (auto &f : files)
            dir.write(f[0], f[1]);
        const std::string cmd = "ZEMLO_DIR=. '"s + KES_BINARY +
                                "' --noprogress -n in.kes > stdout 2> stderr";
        ASSERT_EQ(dir.run(cmd), 1) << dir.read("stderr");
        EXPECT_NE(dir.read("stderr").find("line " + std::to_string(c.line) + " of '" + c.file +
                                          "' holds a NUL byte: not a text file"),
                  std::string::npos)
            << dir.read("stderr");
        for (auto &f : files)
            EXPECT_EQ(dir.read(f[0]), f[1]) << f[0];
    }
}

TEST(SameFile, ExistingAndNewFiles)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir("sub", 0755), 0);
    dir.write("a", "a");
    dir.write("b", "b");
    ASSERT_EQ(link("a", "hard"), 0);
    ASSERT_EQ(symlink("a", "soft"), 0);
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"a", "a", true},
        {"a", "sub/../a", true},
        {"a", dir.file("a"), true},
        {"a", "hard", true},
        {"soft", "a", true},
        {"a", "b", false},
        // Neither exists: the same name in the same real folder.
        {"new", "sub/../new", true},
        {"new", dir.file("new"), true},
        {"new", "sub/new", false},
        // Only one exists.
        {"a", "new", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(same_file(c.a, c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(same_file(c.b, c.a), c.same) << c.b << " " << c.a;
    }
}

}  // namespace
